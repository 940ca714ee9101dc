/*
 * Screen helpers built on the project's widgets: a message handler for Tools that shows an alert,
 * a dark accessory bar with a done button, QR code images drawn from a ZXing bit matrix, and
 * word-wrapped labels sized from the top. The functions share no state. generateQRImage only sizes
 * the output of qrImage to a view and hands it over.
 */
#include "ScreenTools.h"

#include "MyAlertView.h"
#include "PhoneButton.h"
#include "PhoneImageView.h"
#include "PhoneLabel.h"
#include "Texts.h"
#include "Tools.h"

#include <QPainter>
#include <QPointer>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

void ScreenTools::installMessageHandler()
{
    // Each message creates a new alert. Its single button's callback does nothing more.
    Tools::setMessageHandler([](const QString &title, const QString &message) {
        auto *alert = new MyAlertView(title, message);
        alert->addButtonWithTitle(Texts::get(u"ok"_qs), [](MyAlertView *, int) {});
        alert->show();
    });
}

QWidget *ScreenTools::createAccessoryView(QObject *context, std::function<void()> action)
{
    // The bar is returned without a parent, so the caller must parent it or delete it.
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("accessoryBar"));
    bar->resize(320, 40);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    bar->setPalette(palette);
    auto *done = new PhoneButton(bar);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setGeometry(260, 7, 50, 30);
    done->setTitle(Texts::get(u"done"_qs));
    done->setTitleColor(Qt::white);
    done->setBackgroundImage({Images::named(u"btn_black.png"_qs), 6, 0});
    // The slot's context is context when one is given, else the bar. Qt drops the connection when
    // that object is destroyed, so action never runs after context is gone.
    QObject::connect(done, &PhoneButton::clicked, context ? context : bar,
                     [action = std::move(action)] {
                         // An empty std::function is allowed, and the button then does nothing.
                         if (action)
                             action();
                     });
    return bar;
}

QImage ScreenTools::qrImage(const QString &text, int side)
{
    // A side of zero or less gives a null image before any encoding is tried.
    if (side <= 0)
        return {};
    try {
        // zxing reports bad input by throwing; the screens get a null image.
        ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
        // With margin 0 the code fills the whole square, and no quiet zone is drawn inside the
        // image.
        writer.setEccLevel(1).setMargin(0);
        const ZXing::BitMatrix matrix = writer.encode(text.toStdWString(), 0, 0);
        // The matrix width is used for both axes, so the matrix is treated as square.
        const int modules = matrix.width();
        if (modules <= 0)
            return {};
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // Cells are fractional so the code spans exactly side pixels. For example, side 200 with
        // 21 modules gives cells of about 9.52 pixels and leaves no blank strip.
        const qreal cell = qreal(side) / modules;
        for (int y = 0; y < modules; ++y) {
            for (int x = 0; x < modules; ++x) {
                if (matrix.get(x, y))
                    painter.fillRect(QRectF(x * cell, y * cell, cell, cell), Qt::black);
            }
        }
        return image;
    } catch (...) {
        return {};
    }
}

void ScreenTools::generateQRImage(const QString &text, PhoneImageView *imageView)
{
    if (!imageView)
        return;
    // The view's current width sets the side, so the view must already be laid out. A zero-width
    // view gets a null image and so an empty pixmap.
    const QImage image = qrImage(text, imageView->width());
    imageView->setImage(QPixmap::fromImage(image));
}

void ScreenTools::alignLabelWithTop(QLabel *label)
{
    if (!label)
        return;
    // Font shrinking is turned off first, because the height below is measured with the label's
    // current font.
    if (auto *phoneLabel = qobject_cast<PhoneLabel *>(label))
        phoneLabel->setAdjustsFontSizeToFitWidth(false);
    label->setWordWrap(true);
    // The horizontal alignment is kept, and only the vertical part is replaced with top.
    label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    // 999 bounds the measuring rectangle's height, and the result is capped at it too, so very
    // long text gets at most 999 pixels.
    const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 999),
                                                           Qt::TextWordWrap, label->text());
    label->resize(label->width(), std::min(999, needed.height()));
}
