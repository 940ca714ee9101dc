#pragma once

#include "Comment.h"
#include "MainCtrl.h"
#include "PhoneButton.h"
#include "PhoneLabel.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>

// The member's own comment on a store: a text and four ratings of one to
// five stars, loaded from the service when there is one, saved through it.
class MyCommentCtrl : public MainCtrl
{
    Q_OBJECT
public:
    // The rating groups' tags, in the order of their fields.
    static constexpr int ServiceGroup = 100;
    static constexpr int QualityGroup = 101;
    static constexpr int EnvironmentGroup = 102;
    static constexpr int ValueGroup = 103;
    // Longer texts are cut as they are typed or pasted: a comment must fit
    // the service's form body even in Chinese, percent-encoded.
    static constexpr int MaxCommentLength = 500;

    explicit MyCommentCtrl(QObject *parent = nullptr);

    Field storeId() const { return m_storeId; }
    void setStoreId(const Field &storeId) { m_storeId = storeId; }
    const Comment &myComment() const { return m_myComment; }

    void starClick(PhoneButton *star);
    void refreshStar(QWidget *group, int selectedStarTag);
    void submitBtnClick();
    void backgroundTap();

    // Made with the view.
    QPlainTextEdit *contentText() const { return m_contentText; }
    PhoneButton *commentBtn() const { return m_commentBtn; }
    QWidget *ratingGroup(int tag);
    PhoneButton *star(int groupTag, int star);

Q_SIGNALS:
    // The member's own comment was asked for and the form filled (or left empty).
    void commentLoaded();

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void saved(const std::optional<QString> &answer);
    void commentAnswered(std::optional<Comment> comment);

    Field m_storeId;
    Comment m_myComment;
    // The rating groups the member has touched (by tag).
    QSet<int> m_ratedGroups;
    bool m_saving = false;
    QPointer<QPlainTextEdit> m_contentText;
    QPointer<PhoneButton> m_commentBtn;
};
