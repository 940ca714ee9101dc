/*
 * Builds one news item's page. viewDidLoad fills the title, period and text labels, moves the
 * period and text down by however much the title grew, sizes the text to its wrapped height,
 * stacks all three in the scroll view, and then asks for the picture. finishLoadImage runs when
 * the picture arrives or fails. It sizes the picture with fitPicture, slides the three labels down
 * by the frame's height, and adds the frame and picture at the top only once every move has ended.
 * QPointer checks keep late callbacks from touching a screen that is gone.
 */
#include "NewsDetailCtrl.h"

#include "Dates.h"
#include "LoadImageRequest.h"
#include "ScreenTools.h"
#include "Texts.h"
#include "UILabelStyle.h"
#include "Views.h"

#include <QFontMetrics>

namespace {

constexpr int FrameX = 6;
constexpr int FrameY = 20;
constexpr int FrameWidth = 310;
constexpr int FramePadding = 14;
constexpr int PictureY = 27;

} // namespace

NewsDetailCtrl::NewsDetailCtrl(QObject *parent) : MainCtrl(parent)
{
    setLayoutName(u"NewsDetailCtrl"_qs);
    setHidesBottomBarWhenPushed(true);
}

// Negative sizes count as 0. A width of 0 returns early, so there is no division by zero. For
// example, 592x400 becomes 296 by 400*296/592 = 200. The 64-bit product keeps h*296 from
// overflowing.
QSize NewsDetailCtrl::fitPicture(const QSize &picture)
{
    const int w = std::max(0, picture.width());
    const int h = std::max(0, picture.height());
    if (w <= PictureWidth)
        return QSize(w, h);
    return QSize(PictureWidth, int(qint64(h) * PictureWidth / w));
}

void NewsDetailCtrl::viewDidLoad()
{
    MainCtrl::viewDidLoad();
    setTitle(Texts::get(u"home"_qs));
    QWidget *root = view();
    m_sView = root->findChild<ScrollView *>(u"sView"_qs);
    m_titleTextLabel = root->findChild<PhoneLabel *>(u"titleTextLabel"_qs);
    m_dateTextlabel = root->findChild<PhoneLabel *>(u"dateTextlabel"_qs);
    m_contentText = root->findChild<PhoneLabel *>(u"contentText"_qs);
    m_bImgView = root->findChild<PhoneImageView *>(u"bImgView"_qs);
    // If any view is missing, the page stays unfilled and no picture is requested.
    if (!m_sView || !m_titleTextLabel || !m_dateTextlabel || !m_contentText || !m_bImgView)
        return;
    // Stays hidden until addPicture places it in the frame.
    m_bImgView->hide();
    m_bImgView->setContentMode(PhoneImageView::ContentMode::ScaleToFill);

    m_titleTextLabel->setText(m_news.title.text().left(MaxTitleChars));
    UILabelStyle::NewsDetailTitle(m_titleTextLabel);
    // A long title takes more lines; what follows moves down with it.
    const int titleHeight = m_titleTextLabel->height();
    ScreenTools::alignLabelWithTop(m_titleTextLabel);
    // Only growth counts: a title that got shorter leaves the period and text where they are.
    const int titleGrowth = std::max(0, m_titleTextLabel->height() - titleHeight);
    m_dateTextlabel->move(m_dateTextlabel->x(), m_dateTextlabel->y() + titleGrowth);
    m_dateTextlabel->setText(Dates::getDuration(m_news.startTime, m_news.endTime));
    UILabelStyle::CommStyleSmall(m_dateTextlabel);

    m_contentText->move(m_contentText->x(), m_contentText->y() + titleGrowth);
    m_contentText->setText(m_news.content.text().left(MaxContentChars));
    m_contentText->setAdjustsFontSizeToFitWidth(false);
    m_contentText->setWordWrap(true);
    m_contentText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont system = m_contentText->font();
    system.setPointSizeF(12);
    // Measured at 12 points in a box 2^20 tall, so the height is limited only by the wrapped text.
    const QRect needed = QFontMetrics(system).boundingRect(QRect(0, 0, m_contentText->width(), 1 << 20),
                                                           Qt::TextWordWrap, m_contentText->text());
    m_contentText->resize(m_contentText->width(), needed.height());
    UILabelStyle::CommStyleMiddle(m_contentText);

    Views::fillParent(m_sView);
    // Each label keeps its current geometry inside the scroll view's content.
    for (QWidget *label : {static_cast<QWidget *>(m_titleTextLabel), static_cast<QWidget *>(m_dateTextlabel),
                           static_cast<QWidget *>(m_contentText)})
        m_sView->addContentWidget(label, label->geometry());
    // QRect::bottom is top+height-1, so adding 1 makes the content end exactly at the text's last
    // row.
    m_sView->setContentSize(QSize(m_sView->width(), m_contentText->geometry().bottom() + 1));

    QPointer<NewsDetailCtrl> self(this);
    LoadImageRequest::getInstance().LoadImage(m_news.bImgUrl.text(), [self](std::optional<QImage> picture) {
        if (self)
            self->finishLoadImage(picture);
    });
}

void NewsDetailCtrl::finishLoadImage(const std::optional<QImage> &picture)
{
    // A set m_frameView means the picture was already placed, so a second call does nothing.
    if (!m_sView || !m_bImgView || m_frameView)
        return;
    // With no picture the size is 0x0, yet the frame is still drawn with its 14-point padding.
    const QSize fitted = fitPicture(picture ? picture->size() : QSize(0, 0));
    m_bImgView->setGeometry(QRect(QPoint(0, 0), fitted));
    m_bImgView->setImage(picture ? QPixmap::fromImage(*picture) : QPixmap());

    // Owned by the page at once: a screen popped during the move never places it.
    m_frameView = new PhoneImageView(m_sView);
    m_frameView->hide();
    m_frameView->setObjectName(u"frameView"_qs);
    m_frameView->setContentMode(PhoneImageView::ContentMode::ScaleToFill);
    m_frameView->setImageName(u"img_big_frame.png"_qs);
    // For a fitted height of 200 the frame is (6, 20, 310, 214), and everything below moves down
    // by 20+214 = 234.
    const QRect frame(FrameX, FrameY, FrameWidth, fitted.height() + FramePadding);
    // Centred horizontally: in a view 320 wide, a 296-wide picture starts at x = 12.
    const QRect pictureFrame((m_sView->width() - fitted.width()) / 2, PictureY, fitted.width(), fitted.height());
    const int shift = frame.y() + frame.height();
    m_sView->setContentSize(m_sView->contentSize() + QSize(0, shift));

    const QList<QWidget *> inside{m_titleTextLabel, m_dateTextlabel, m_contentText};
    int pending = 0;
    for (QWidget *view : inside)
        pending += view ? 1 : 0;
    // The counter is shared by every move's completion, so only the last move to finish adds the
    // picture.
    auto remaining = std::make_shared<int>(pending);
    QPointer<NewsDetailCtrl> self(this);
    const auto addPicture = [self, frame, pictureFrame] {
        // The moves end later, so the screen or its views may be gone by then.
        if (!self || !self->m_sView || !self->m_frameView || !self->m_bImgView)
            return;
        self->m_sView->addContentWidget(self->m_frameView, frame);
        self->m_sView->addContentWidget(self->m_bImgView, pictureFrame);
        self->m_frameView->show();
        self->m_bImgView->show();
        // Raised so the picture is drawn over the frame image behind it.
        self->m_bImgView->raise();
    };
    for (QWidget *view : inside) {
        if (!view)
            continue;
        // Each label slides down by shift over MoveMs (400 ms) from its current content geometry.
        m_sView->moveContentWidget(view, m_sView->contentGeometry(view).translated(0, shift), MoveMs,
                                   [remaining, addPicture] {
                                       if (--*remaining == 0)
                                           addPicture();
                                   });
    }
    // With no labels there is nothing to wait for.
    if (pending == 0)
        addPicture();
}
