/*
 * Lists one store's comments in a single-section table that asks this controller for row counts,
 * cells and heights. Each appearance sends a new request and tags it with a counter, so only the
 * newest answer replaces m_commentData, reloads the table and ends the loading indicator. The
 * write button opens the comment form for a logged-in member, or else the login screen. A
 * successful login calls back into this controller, which presses the button again.
 */
#include "CommentListCtrl.h"

#include "Dates.h"
#include "LoginCtrl.h"
#include "MyCommentCtrl.h"
#include "NavigationController.h"
#include "NumberRule.h"
#include "OuterRequest.h"
#include "PartialDynamicContentBox.h"
#include "PartialPointCardPoint.h"
#include "Texts.h"
#include "UserMgr.h"
#include "Views.h"

CommentListCtrl::CommentListCtrl(QObject *parent) : MainCtrl(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void CommentListCtrl::viewDidLoad()
{
    MainCtrl::viewDidLoad();
    setTitle(Texts::get(u"comment"_qs));
    m_writeButton = setRightBarButton(u"writeCommentButton"_qs, u"comment"_qs, u"editMemberComment"_qs);
    connect(m_writeButton, &PhoneButton::clicked, this, &CommentListCtrl::rightBtnClick);
    m_tView = new TableView(view());
    m_tView->setObjectName(u"tView"_qs);
    Views::fillParent(m_tView);
    m_tView->setDataSource(this);
    m_tView->show();
}

void CommentListCtrl::viewDidAppear(bool animated)
{
    MainCtrl::viewDidAppear(animated);
    showLoading();
    // Each appearance asks again; only the newest answer is shown, and the
    // indicator ends with it.
    const int request = ++m_listRequest;
    QPointer<CommentListCtrl> self(this);
    OuterRequest::getStoreCommentList(m_storeId, [self, request](bool ok, std::optional<QList<Comment>> comments) {
        // A screen that has closed leaves self null, and a newer request raises m_listRequest; in
        // either case this answer is dropped.
        if (!self || request != self->m_listRequest)
            return;
        // A failed request keeps the previous list, so the table reloads with what it already had.
        if (ok && comments)
            self->m_commentData = *comments;
        if (self->m_tView)
            self->m_tView->reloadData();
        self->hideLoading();
        if (self->m_commentData.isEmpty())
            self->showToast(Texts::get(u"noCommentYet"_qs));
        Q_EMIT self->listLoaded();
    });
}

int CommentListCtrl::starsOf(const Comment &comment)
{
    // The sum is taken in 64 bits so four large ratings cannot overflow. Ratings 5, 4, 4, 3 sum to
    // 16 and give 4 stars; ratings 5, 4, 3, 3 sum to 15 and give 3 after the cut.
    const qint64 sum = qint64(comment.serviceRate.toInt()) + comment.qualityRate.toInt()
        + comment.enviromentRate.toInt() + comment.cpRate.toInt();
    return int(sum / 4);
}

void CommentListCtrl::rightBtnClick()
{
    NavigationController *nav = navigationController();
    if (!nav)
        return;
    const QString member = UserMgr::getOutMemberId();
    // The id counts only when it reads as a positive integer; an empty or zero id leads to the
    // login screen.
    if (!member.isEmpty() && NumberRule::readInteger(member) > 0) {
        auto *form = new MyCommentCtrl;
        form->setStoreId(m_storeId);
        nav->pushViewController(form, true);
        return;
    }
    auto *login = new LoginCtrl;
    // The login screen reports back through responFinsihed on this controller.
    login->setDelegate(this);
    nav->pushViewController(login, true);
}

void CommentListCtrl::responFinsihed(bool success)
{
    // After a successful login the button press runs again and now reaches the form.
    if (success)
        rightBtnClick();
}

int CommentListCtrl::numberOfSections(TableView *)
{
    return 1;
}

int CommentListCtrl::numberOfRows(TableView *, int)
{
    return int(m_commentData.size());
}

TableViewCell *CommentListCtrl::cellForRow(TableView *, const IndexPath &indexPath)
{
    auto *cell = new TableViewCell;
    // A row out of range gets an empty cell instead of reading past the list.
    if (indexPath.row < 0 || indexPath.row >= m_commentData.size())
        return cell;
    const Comment &comment = m_commentData.at(indexPath.row);
    const QString date = Dates::getDuration(comment.recordTime, Field());
    auto *holder = new QWidget(cell);
    auto *box = new PartialDynamicContentBox(comment.memberNickname.text(), starsOf(comment), comment.comment.text(),
                                             date, holder);
    // The holder is placed at BoxX, BoxY and takes the box's size, so the cell shows the box at
    // that offset.
    holder->setGeometry(BoxX, BoxY, box->width(), box->height());
    cell->setAccessibleName(comment.memberNickname.text() + u", "_qs
                            + PartialPointCardPoint::formatInteger(Texts::get(u"starRating"_qs), starsOf(comment))
                            + u", "_qs + comment.comment.text());
    return cell;
}

int CommentListCtrl::heightForRow(TableView *, const IndexPath &indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= m_commentData.size())
        return 0;
    const QSizeF text = PartialDynamicContentBox::getSize(m_commentData.at(indexPath.row).comment.text(),
                                                          TextFontSize, TextWidth);
    // A wrapped comment 47.2 high is rounded up to 48, then 82 is added for the fixed parts,
    // giving a row 130 high.
    return int(std::ceil(text.height())) + RowExtraHeight;
}
