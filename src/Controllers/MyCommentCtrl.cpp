/*
 * Edits the member's comment on one store: a text of at most MaxCommentLength UTF-16 code units
 * and four star ratings, each a box of five star buttons. viewDidLoad wires the boxes and the text
 * field, then asks for the saved comment; commentAnswered merges it without undoing what the
 * member already typed or rated. starClick and refreshStar keep the star pictures and
 * m_myComment's rating fields in step. submitBtnClick sends text and ratings, guarded by m_saving
 * until one of its two callbacks runs.
 */
#include "MyCommentCtrl.h"

#include "Images.h"
#include "KeyboardAvoidance.h"
#include "MyAlertView.h"
#include "NavigationController.h"
#include "OuterRequest.h"
#include "PartialPointCardPoint.h"
#include "Texts.h"
#include "UILabelStyle.h"
#include "UserMgr.h"
#include "Views.h"

#include <QEvent>
#include <QKeyEvent>

namespace {

// Ties a rating box's view tag to its caption key and to the Comment field its stars set.
struct Group
{
    int tag;
    const char16_t *captionKey;
    Field Comment::*rating;
};

constexpr Group Groups[] = {
    {MyCommentCtrl::ServiceGroup, u"serviceRate", &Comment::serviceRate},
    {MyCommentCtrl::QualityGroup, u"qualityRate", &Comment::qualityRate},
    {MyCommentCtrl::EnvironmentGroup, u"enviromentRate", &Comment::enviromentRate},
    {MyCommentCtrl::ValueGroup, u"cpRate", &Comment::cpRate},
};

std::optional<double> ratingOf(const Field &field)
{
    // An unset rating is sent as no value, a set one as its whole number, e.g. a field of 4 gives
    // 4.0.
    return field.isSet() ? std::optional<double>(field.toInt()) : std::nullopt;
}

} // namespace

MyCommentCtrl::MyCommentCtrl(QObject *parent) : MainCtrl(parent)
{
    setLayoutName(u"MyCommentCtrl"_qs);
    setHidesBottomBarWhenPushed(true);
}

QWidget *MyCommentCtrl::ratingGroup(int tag)
{
    // Before the view is loaded there are no boxes to find.
    return isViewLoaded() ? Views::withTag<QWidget>(view(), tag) : nullptr;
}

PhoneButton *MyCommentCtrl::star(int groupTag, int star)
{
    QWidget *group = ratingGroup(groupTag);
    // Star buttons carry tags 1 to 5 inside their box.
    return group ? Views::withTag<PhoneButton>(group, star) : nullptr;
}

void MyCommentCtrl::viewDidLoad()
{
    MainCtrl::viewDidLoad();
    setTitle(Texts::get(u"comment"_qs));
    if (auto *label = view()->findChild<PhoneLabel *>(u"contentLabel"_qs))
        UILabelStyle::LabelByForm(label, Texts::get(u"comment"_qs));
    m_contentText = view()->findChild<QPlainTextEdit *>(u"contentText"_qs);
    if (m_contentText) {
        m_contentText->setAccessibleName(Texts::get(u"comment"_qs));
        m_contentText->installEventFilter(this);
        connect(m_contentText, &QPlainTextEdit::textChanged, this, [this] {
            // characterCount also counts the document's closing paragraph separator, hence the
            // minus one.
            if (m_contentText->document()->characterCount() - 1 <= MaxCommentLength)
                return;
            const QString text = m_contentText->toPlainText();
            // Never half of a character outside the basic plane.
            const qsizetype cut = text.at(MaxCommentLength - 1).isHighSurrogate() ? MaxCommentLength - 1 : MaxCommentLength;
            // Setting the text fires this handler again, which then returns because the length
            // fits.
            m_contentText->setPlainText(text.left(cut));
            // Marked modified so commentAnswered, which skips a modified text, does not replace
            // the cut text with the saved comment.
            m_contentText->document()->setModified(true);
            m_contentText->moveCursor(QTextCursor::End);
        });
    }
    for (const Group &group : Groups) {
        QWidget *box = ratingGroup(group.tag);
        if (!box)
            continue;
        const QString caption = Texts::get(QString::fromUtf16(group.captionKey));
        // Tag 0 in a box is its caption label; the star buttons use 1 to 5.
        if (auto *label = Views::withTag<PhoneLabel>(box, 0))
            UILabelStyle::LabelByForm(label, caption);
        for (int n = 1; n <= 5; ++n) {
            PhoneButton *button = star(group.tag, n);
            if (!button)
                continue;
            // Each star is named by the group caption followed by the starRating text formatted
            // with its number.
            button->setAccessibleName(caption + u' '
                                      + PartialPointCardPoint::formatInteger(Texts::get(u"starRating"_qs), n));
            connect(button, &PhoneButton::clicked, this, [this, button] { starClick(button); });
        }
        // Before a rating the stars are off; an untouched group saves as 3.
        for (PhoneButton *button : box->findChildren<PhoneButton *>(Qt::FindDirectChildrenOnly))
            button->setImage(Images::named(u"star_off.png"_qs), PhoneButton::Normal);
    }
    KeyboardAvoidance::follow(view());
    m_commentBtn = view()->findChild<PhoneButton *>(u"commentBtn"_qs);
    if (m_commentBtn) {
        UILabelStyle::ButtonText(m_commentBtn, Texts::get(u"commentSubmit"_qs));
        connect(m_commentBtn, &PhoneButton::clicked, this, &MyCommentCtrl::submitBtnClick);
    }

    QPointer<MyCommentCtrl> self(this);
    // Asked for once the form is wired, so an answer finds the boxes and the text field in place;
    // a failed request counts as no comment.
    OuterRequest::getMemberComment(Field(UserMgr::getOutMemberId()), m_storeId,
                                   [self](bool ok, std::optional<Comment> comment) {
                                       if (self)
                                           self->commentAnswered(ok ? std::move(comment) : std::nullopt);
                                   });
}

void MyCommentCtrl::commentAnswered(std::optional<Comment> comment)
{
    // What the member typed or rated before the answer came stays.
    if (comment) {
        Comment mine = *comment;
        for (const Group &group : Groups) {
            // Groups the member already rated keep the member's value over the saved one.
            if (m_ratedGroups.contains(group.tag))
                mine.*group.rating = m_myComment.*group.rating;
        }
        m_myComment = mine;
        // Typed text (a modified document) wins over the saved text.
        if (m_contentText && !m_contentText->document()->isModified())
            m_contentText->setPlainText(comment->comment.text());
        for (const Group &group : Groups) {
            if (!m_ratedGroups.contains(group.tag))
                refreshStar(ratingGroup(group.tag), (comment.value().*group.rating).toInt());
        }
    }
    // Emitted whether or not a comment came.
    Q_EMIT commentLoaded();
}

// The comment is several lines: Return starts a new one, Ctrl+Return sends.
bool MyCommentCtrl::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == m_contentText) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Plain Return falls through to the text edit as a new line.
        if (enter && (key->modifiers() & Qt::ControlModifier)) {
            submitBtnClick();
            return true;
        }
    }
    return MainCtrl::eventFilter(watched, event);
}

void MyCommentCtrl::starClick(PhoneButton *star)
{
    if (!star)
        return;
    // The box is marked rated before refreshStar, so a later commentAnswered keeps this choice.
    m_ratedGroups.insert(Views::tag(star->parentWidget()));
    refreshStar(star->parentWidget(), Views::tag(star));
}

void MyCommentCtrl::refreshStar(QWidget *group, int selectedStarTag)
{
    if (!group)
        return;
    for (PhoneButton *button : group->findChildren<PhoneButton *>(Qt::FindDirectChildrenOnly)) {
        // E.g. a click on star 3 lights tags 1 to 3 and darkens 4 and 5.
        const bool on = Views::tag(button) <= selectedStarTag;
        button->setImage(Images::named(on ? u"star_on.png"_qs : u"star_off.png"_qs), PhoneButton::Normal);
    }
    const int tag = Views::tag(group);
    // A box whose tag is not in Groups gets new pictures but stores no rating.
    for (const Group &known : Groups) {
        if (known.tag == tag)
            m_myComment.*known.rating = Field(selectedStarTag);
    }
}

void MyCommentCtrl::backgroundTap()
{
    if (m_contentText)
        m_contentText->clearFocus();
}

void MyCommentCtrl::submitBtnClick()
{
    // A second press while a save runs does nothing.
    if (m_saving)
        return;
    // Focus leaves the text field before it is read.
    backgroundTap();
    const QString text = m_contentText ? m_contentText->toPlainText() : QString();
    // The text goes into m_myComment even when empty, before the check below.
    m_myComment.comment = Field(text);
    if (text.isEmpty()) {
        QPointer<QPlainTextEdit> field = m_contentText;
        auto *alert = new MyAlertView(Texts::get(u"warningTitle"_qs), Texts::get(u"inputCommentMiss"_qs));
        // OK puts focus back in the field, if it still exists.
        alert->addButtonWithTitle(Texts::get(u"ok"_qs), [field](MyAlertView *, int) {
            if (field)
                field->setFocus(Qt::OtherFocusReason);
        });
        alert->show();
        return;
    }
    // Set before the request; each callback clears it, whether an answer came or not.
    m_saving = true;
    showLoading(Texts::get(u"saving"_qs));
    QPointer<MyCommentCtrl> self(this);
    // Unrated groups travel as no value through ratingOf; the first callback takes an answer, the
    // second runs when none comes.
    OuterRequest::editMemberComment(
        Field(UserMgr::getOutMemberId()), m_storeId, text, ratingOf(m_myComment.serviceRate),
        ratingOf(m_myComment.qualityRate), ratingOf(m_myComment.enviromentRate), ratingOf(m_myComment.cpRate),
        [self](bool ok, std::optional<QString> answer) {
            if (!self)
                return;
            self->m_saving = false;
            self->hideLoading();
            // A failed request is silent: the form stays for another try.
            if (ok)
                self->saved(answer);
        },
        [self] {
            if (!self)
                return;
            // No answer at all: nothing is known to be saved; the form stays.
            self->m_saving = false;
            self->hideLoading();
            auto *alert = new MyAlertView(Texts::get(u"warningTitle"_qs), Texts::get(u"saveCommentFail"_qs));
            alert->addButtonWithTitle(Texts::get(u"ok"_qs), [](MyAlertView *, int) {});
            alert->show();
        });
}

void MyCommentCtrl::saved(const std::optional<QString> &answer)
{
    // Only an answer of exactly "1" counts as saved; anything else, or none, shows the failure
    // text.
    const bool done = answer && *answer == u"1"_qs;
    auto *alert = new MyAlertView(Texts::get(u"warningTitle"_qs),
                                  Texts::get(done ? u"saveCommentDone"_qs : u"saveCommentFail"_qs));
    QPointer<MyCommentCtrl> self(this);
    alert->addButtonWithTitle(Texts::get(u"ok"_qs), [self](MyAlertView *, int) {
        if (!self)
            return;
        // Pops only if this screen is still on top, so an OK pressed after the member left pops no
        // other screen.
        if (NavigationController *nav = self->navigationController(); nav && nav->topViewController() == self)
            nav->popViewControllerAnimated(true);
    });
    alert->show();
}
