/*
 * The scanning view builds its labels, buttons and a Viewfinder child, lays them out on resize,
 * and sends camera frames and chosen pictures to QrDecoder on the global thread pool through
 * run(). Camera frames go through onCameraFrame and then feedFrame, which keeps one frame decode
 * in flight at a time. A picture file goes through decodeImageFile instead. m_finished is the
 * shared gate: report() and cancel() set it once and stop the camera, and after that every later
 * frame, result, chooser or camera start is ignored. dismiss() slides the view below its parent
 * and deletes it.
 */
#include "QRScannerView.h"

#include "CameraFeed.h"

#include "Animations.h"
#include "AppPaths.h"
#include "ImageChooser.h"
#include "PhoneButton.h"
#include "PhoneWindow.h"
#include "Texts.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <optional>

namespace {

// The finder square's side and its top edge, in view pixels; it is centred across the width, so a
// 390-wide view puts it at x = (390 - 220) / 2 = 85.
constexpr int FinderSide = 220;
constexpr int FinderTop = 110;

// GStreamer, under Qt Multimedia, writes a registry of its plugins into the
// user's cache folder unless told where; with a data folder set it goes there.
void placeMediaRegistry()
{
    // The static local runs the lambda once per process. A GST_REGISTRY already set is kept, and
    // without a data folder nothing is set. The constructor calls this before it asks for the
    // camera factory.
    static const bool placed = [] {
        const QString dataDir = AppPaths::dataDir();
        if (!dataDir.isEmpty() && qEnvironmentVariableIsEmpty("GST_REGISTRY"))
            qputenv("GST_REGISTRY", QFile::encodeName(QDir(dataDir).filePath(u"gstreamer-registry.bin"_qs)));
        return true;
    }();
    Q_UNUSED(placed);
}

// An empty optional means "not set", so scanImagePath() falls back to the environment variable; a
// path set to an empty string still overrides it.
std::optional<QString> &scanImageOverride()
{
    static std::optional<QString> path;
    return path;
}

} // namespace

// The camera picture, filled to the view, darkened outside the square the
// member aims with.
class QRScannerView::Viewfinder : public QWidget
{
public:
    using QWidget::QWidget;

    void setPreview(const QImage &image)
    {
        m_preview = image;
        update();
    }
    QRect finder() const { return {(width() - FinderSide) / 2, FinderTop, FinderSide, FinderSide}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(20, 20, 20));
        if (!m_preview.isNull()) {
            // Expanding fills the whole view and crops the overflow around the centre: a 640x480
            // frame in a 390x844 view becomes 1125x844, drawn at x = (390 - 1125) / 2 = -367.
            const QSize size = m_preview.size().scaled(this->size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
            p.drawImage(target, m_preview);
        }
        const QRect square = finder();
        // The whole rect minus the square is filled, so only the outside is darkened.
        QPainterPath shade;
        shade.addRect(QRectF(rect()));
        QPainterPath hole;
        hole.addRect(QRectF(square));
        p.fillPath(shade.subtracted(hole), QColor(0, 0, 0, 150));
        p.setPen(QPen(QColor(255, 255, 255, 200), 1));
        // Shrunk by one pixel so the 1-pixel outline lies inside the square.
        p.drawRect(square.adjusted(0, 0, -1, -1));
        p.setPen(QPen(QColor(80, 200, 120), 4, Qt::SolidLine, Qt::SquareCap));
        const int arm = 22;
        // Each corner, inset 2 pixels, gets two 22-pixel arms; dx and dy point them inward along
        // the square's edges.
        const QRect c = square.adjusted(2, 2, -2, -2);
        for (const auto &[corner, dx, dy] :
             {std::tuple{c.topLeft(), 1, 1}, std::tuple{c.topRight(), -1, 1}, std::tuple{c.bottomLeft(), 1, -1},
              std::tuple{c.bottomRight(), -1, -1}}) {
            p.drawLine(corner, corner + QPoint(dx * arm, 0));
            p.drawLine(corner, corner + QPoint(0, dy * arm));
        }
    }

private:
    QImage m_preview;
};

QRScannerView::QRScannerView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QRScannerView { background: black; }"));
    m_viewfinder = new Viewfinder(this);

    auto makeLabel = [this](int pointSize) {
        auto *label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        QFont font = label->font();
        font.setPointSize(pointSize);
        label->setFont(font);
        return label;
    };
    m_title = makeLabel(16);
    m_title->setText(Texts::get(u"scanTitle"_qs));
    m_hint = makeLabel(12);
    m_hint->setText(Texts::get(u"scanHint"_qs));
    m_status = makeLabel(13);
    m_status->setStyleSheet(QStringLiteral("color: #ffd75e; background: transparent;"));

    auto makeButton = [this](const QString &name, const QString &title) {
        auto *button = new PhoneButton(this);
        button->setObjectName(name);
        button->setTitle(title);
        button->setTitleColor(Qt::white);
        button->setStyleSheet(QStringLiteral("background: rgba(255,255,255,40); border-radius: 6px;"));
        button->setAttribute(Qt::WA_StyledBackground);
        return button;
    };
    m_choose = makeButton(QStringLiteral("chooseImage"), Texts::get(u"scanChooseImage"_qs));
    m_cancel = makeButton(QStringLiteral("cancel"), Texts::get(u"cancel"_qs));
    connect(m_choose, &PhoneButton::clicked, this, &QRScannerView::chooseImage);
    connect(m_cancel, &PhoneButton::clicked, this, &QRScannerView::cancel);

    placeMediaRegistry();
    CameraFeedFactory *cameras = CameraFeeds::factory();
    // Decided once here: without a camera the status shows the no-camera text and present() never
    // starts the camera.
    m_hasCamera = cameras && cameras->hasCamera();
    if (!m_hasCamera)
        setStatus(QStringLiteral("scanNoCamera"));
    // A default size only; present() sets the geometry to its host's rect.
    resize(PhoneWindow::Width, PhoneWindow::Height);
}

QRScannerView::~QRScannerView()
{
    stopCamera();
}

void QRScannerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    m_viewfinder->setGeometry(rect());
    m_title->setGeometry(0, 40, w, 40);
    const QRect finder = m_viewfinder->finder();
    // The texts take the lines they need, the notice what is left above the buttons.
    // Measured as the label draws it: a fallback font for Chinese may need a
    // taller line. Centred lines of a fractional height round to one pixel
    // row more or less with the parity of the window's height: a pixel of
    // room keeps them whole on every screen.
    const int hintHeight = m_hint->fontMetrics()
                               .boundingRect(QRect(0, 0, w - 40, height()), int(m_hint->alignment()) | Qt::TextWordWrap,
                                             m_hint->text())
                               .height()
        + 1;
    m_hint->setGeometry(20, finder.bottom() + 12, w - 40, hintHeight);
    // The buttons hang from the bottom edge: cancel 64 pixels above it, choose 54 above cancel.
    // The status fills the gap from the hint's bottom to the choose button, and the gap is clamped
    // to zero height on a short window.
    m_choose->setGeometry((w - 200) / 2, height() - 118, 200, 44);
    m_cancel->setGeometry((w - 200) / 2, height() - 64, 200, 44);
    const int statusTop = m_hint->geometry().bottom() + 4;
    m_status->setGeometry(20, statusTop, w - 40, std::max(0, m_choose->y() - 4 - statusTop));
}

void QRScannerView::present(QWidget *over)
{
    // Without any host the view is shown where it is. A scan picture, when set, is decoded instead
    // of starting the camera.
    QWidget *host = over ? over : PhoneWindow::current();
    if (host) {
        setParent(host);
        setGeometry(host->rect());
    }
    show();
    raise();
    const QString image = scanImagePath();
    if (!image.isEmpty())
        decodeImageFile(image);
    else if (m_hasCamera)
        startCamera();
}

void QRScannerView::dismiss(bool animated)
{
    // Repeated calls do nothing. Setting m_finished here also keeps late decode results from being
    // reported.
    if (m_dismissing)
        return;
    m_dismissing = true;
    m_finished = true;
    stopCamera();
    // The slide ends just below the parent's bottom edge. The QPointer skips the hide and delete
    // if the view is already gone when the animation ends.
    const int below = parentWidget() ? parentWidget()->height() : height();
    Animations::animate(this, "pos", QPoint(x(), below), animated ? 300 : 0,
                        [self = QPointer<QRScannerView>(this)] {
                            if (self) {
                                self->hide();
                                self->deleteLater();
                            }
                        });
}

bool QRScannerView::isCameraActive() const
{
    return m_feed && m_feed->isActive();
}

QString QRScannerView::statusText() const
{
    return m_status->text();
}

// Callers pass text keys, not texts; an empty key clears the status.
void QRScannerView::setStatus(const QString &key)
{
    m_status->setText(key.isEmpty() ? QString() : Texts::get(key));
}

void QRScannerView::startCamera()
{
    CameraFeedFactory *cameras = CameraFeeds::factory();
    // Only one feed is ever created. A stopped feed stays in m_feed, so calling this again after a
    // stop does nothing.
    if (m_feed || m_finished || !cameras)
        return;
    m_feed = cameras->create();
    QPointer<QRScannerView> self(this);
    // Both callbacks hold a QPointer, so frames and failures arriving after the view is deleted
    // are dropped. On failure the status shows the camera error and the camera stops; the choose
    // button still works.
    m_feed->start(
        [self](const QImage &frame) {
            if (self)
                self->onCameraFrame(frame);
        },
        [self] {
            if (!self)
                return;
            self->setStatus(QStringLiteral("scanCameraFailed"));
            self->stopCamera();
        });
}

void QRScannerView::stopCamera()
{
    if (m_feed)
        m_feed->stop();
}

void QRScannerView::onCameraFrame(const QImage &frame)
{
    // The preview and the decoding stop together once the view has finished.
    if (m_finished || frame.isNull())
        return;
    m_viewfinder->setPreview(frame);
    feedFrame(frame);
}

void QRScannerView::feedFrame(const QImage &frame)
{
    if (m_finished)
        return;
    // A frame arriving while another is decoding is counted and thrown away, not queued.
    if (m_frameInFlight) {
        ++m_framesDropped;
        return;
    }
    m_frameInFlight = true;
    ++m_framesStarted;
    run([frame] { return QrDecoder::decodeFrame(frame); },
        [this](const QrDecoder::Result &result) {
            m_frameInFlight = false;
            // Emitted for every frame decode that completes, even one that ends after the view
            // finished; report() then ignores the text.
            Q_EMIT frameDecodeFinished(result.found());
            if (result.found())
                report(result.text);
        });
}

void QRScannerView::decodeImageFile(const QString &path)
{
    if (m_finished)
        return;
    setStatus(QStringLiteral("scanDecoding"));
    // Disabled so a second picture can't be decoded alongside the first. It is enabled again
    // before the finished check, so it is restored in either case.
    m_choose->setEnabled(false);
    run([path] { return QrDecoder::decodeFile(path); },
        [this](const QrDecoder::Result &result) {
            m_choose->setEnabled(true);
            if (m_finished)
                return;
            if (result.found()) {
                setStatus(QString());
                report(result.text);
                return;
            }
            // Outcomes other than Unreadable that found nothing show the no-code text.
            setStatus(result.outcome == QrDecoder::Outcome::Unreadable ? QStringLiteral("scanImageUnreadable")
                                                                      : QStringLiteral("scanNoCode"));
            Q_EMIT imageFailed(result.outcome);
        });
}

void QRScannerView::chooseImage()
{
    // An open chooser, found among the view's children, blocks a second one.
    if (m_finished || findChild<ImageChooser *>())
        return;
    auto *dialog = new ImageChooser(this);
    connect(dialog, &QFileDialog::fileSelected, this, &QRScannerView::decodeImageFile);
    dialog->show();
    dialog->raise();
}

void QRScannerView::report(const QString &text)
{
    if (m_finished)
        return;
    // report() and cancel() share this gate: whichever runs first is the only one signalled.
    m_finished = true;
    stopCamera();
    Q_EMIT decoded(text);
}

void QRScannerView::cancel()
{
    if (m_finished)
        return;
    m_finished = true;
    stopCamera();
    Q_EMIT cancelled();
}

void QRScannerView::run(std::function<QrDecoder::Result()> work,
                        std::function<void(const QrDecoder::Result &)> done)
{
    // The promise is shared by the pool task and this function. The watcher is connected and given
    // the future before the task starts, so a fast finish can't be missed.
    auto promise = std::make_shared<QPromise<QrDecoder::Result>>();
    // The watcher belongs to the view: when the view goes first, the answer
    // of a decode still running is simply never delivered.
    auto *watcher = new QFutureWatcher<QrDecoder::Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done = std::move(done)] {
        const QFuture<QrDecoder::Result> future = watcher->future();
        watcher->deleteLater();
        // A task that added no result gives done a default Result, which reports nothing found.
        done(future.resultCount() > 0 ? future.result() : QrDecoder::Result{});
    });
    watcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
}

void QRScannerView::setScanImagePath(const QString &path)
{
    scanImageOverride() = path;
}

QString QRScannerView::scanImagePath()
{
    // A set override wins, even an empty one.
    if (scanImageOverride())
        return *scanImageOverride();
    return qEnvironmentVariable("LOYALTY_SCAN_IMAGE");
}
