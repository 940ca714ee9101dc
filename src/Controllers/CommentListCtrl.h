#pragma once

#include "Comment.h"
#include "LoginCtrlDelegate.h"
#include "MainCtrl.h"
#include "PhoneButton.h"
#include "TableView.h"

#include <QPointer>

// The comments members wrote about one store, reloaded each time the screen
// shows; the bar's button opens the member's own comment form (after a login
// when needed).
class CommentListCtrl : public MainCtrl, public TableViewDataSource, public LoginCtrlDelegate
{
    Q_OBJECT
public:
    static constexpr int BoxX = 6;
    static constexpr int BoxY = 10;
    static constexpr int TextWidth = 289;
    static constexpr qreal TextFontSize = 12;
    static constexpr int RowExtraHeight = 82; // head 36, date 21, foot 5, spacing 20

    explicit CommentListCtrl(QObject *parent = nullptr);

    Field storeId() const { return m_storeId; }
    void setStoreId(const Field &storeId) { m_storeId = storeId; }
    const QList<Comment> &commentData() const { return m_commentData; }

    void rightBtnClick();
    void responFinsihed(bool success) override;

    // Stars shown for a comment: the four ratings' sum / 4, cut down.
    static int starsOf(const Comment &comment);

    TableView *tView() const { return m_tView; }
    PhoneButton *writeButton() const { return m_writeButton; }

    int numberOfSections(TableView *table) override;
    int numberOfRows(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    int heightForRow(TableView *table, const IndexPath &indexPath) override;

Q_SIGNALS:
    // A list answer was applied.
    void listLoaded();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    Field m_storeId;
    QList<Comment> m_commentData;
    int m_listRequest = 0;
    QPointer<TableView> m_tView;
    QPointer<PhoneButton> m_writeButton;
};
