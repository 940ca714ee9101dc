/*
 * Tests for the QR scanning view. Pictures of a code are drawn in memory with ZXing and QPainter,
 * written into a temporary data folder, and sent through one of four routes: the view's
 * file-decoding path, its embedded file chooser, its camera-frame path, or a preset scan picture.
 * Signal spies then wait for decoded, imageFailed, cancelled or frameDecodeFinished. initTestCase
 * points AppPaths at the temporary folder, turns animations off and installs English strings
 * before any test runs, and init clears the static scan picture path before each one. Other tests
 * check the chooser's placement, remembered start folder, phone-width layout, language and text
 * contrast.
 */
#include "Animations.h"
#include "AppPaths.h"
#include "ImageChooser.h"
#include "PhoneButton.h"
#include "PhoneWindow.h"
#include "CameraFeed.h"
#include "QRScannerView.h"
#include "Strings.h"
#include "Texts.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QMediaDevices>

#define ZX_USE_UTF8
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cmath>
#include <functional>

// Declaring the metatype lets QFETCH and QVariant hold an Outcome, and the registration in
// initTestCase lets QSignalSpy record it as an imageFailed argument.
Q_DECLARE_METATYPE(QrDecoder::Outcome)

namespace {

// What a store's counter shows: base64 of an enciphered payload.
const QString Payload = u"kT3v9QmZ0xLr8bWc2YhN6pJfUa1sEoG4dKiV7yHqXe5Bw+Rl/MnCtSgAzPjD0uF8=="_qs;

// A QR code drawn black on white, modulePixels per module, with a quiet zone.
QImage qrCode(const QString &text, int modulePixels = 6)
{
    // A zero margin and a requested size of 0 by 0 give one matrix cell per module with no border,
    // so the quiet zone and pixel scale are added here instead.
    const ZXing::BitMatrix bits =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(0).encode(text.toStdString(), 0, 0);
    const int quiet = 4;
    // For example, a 25-module matrix with 4 quiet modules on each side at 6 pixels per module
    // gives (25 + 8) * 6 = 198 pixels a side.
    const int side = (bits.width() + 2 * quiet) * modulePixels;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter p(&image);
    for (int y = 0; y < bits.height(); ++y) {
        for (int x = 0; x < bits.width(); ++x) {
            // Each set cell becomes a solid black square, shifted by the quiet zone so a white
            // border of 4 modules remains.
            if (bits.get(x, y))
                p.fillRect((x + quiet) * modulePixels, (y + quiet) * modulePixels, modulePixels, modulePixels,
                           Qt::black);
        }
    }
    return image;
}

// Uneven light, a few shapes and sensor noise: a picture of a counter.
QImage photo(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    // The gradient runs from warm light at the top left to dark at the bottom right, so a placed
    // code sits under uneven light.
    QLinearGradient light(0, 0, size.width(), size.height());
    light.setColorAt(0, QColor(190, 170, 140));
    light.setColorAt(1, QColor(90, 80, 70));
    p.fillRect(image.rect(), light);
    // A fixed seed makes every run draw the same picture, so a failing row can be reproduced.
    QRandomGenerator random(seed);
    for (int i = 0; i < 40; ++i) {
        p.setBrush(QColor(random.bounded(256), random.bounded(256), random.bounded(256)));
        p.setPen(Qt::NoPen);
        // bounded(n) returns 0 to n-1, so widths run from 10 to a sixth of the width plus 9, and
        // each ellipse is two-thirds as tall as it is wide.
        const int w = random.bounded(size.width() / 6) + 10;
        p.drawEllipse(random.bounded(size.width()), random.bounded(size.height()), w, w * 2 / 3);
    }
    return image;
}

void addNoise(QImage &image, int amplitude, quint32 seed)
{
    // Converting to RGB32 lets each scan line be read as QRgb values, whatever format the image
    // came in.
    image = image.convertToFormat(QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The offset is uniform in [-amplitude, amplitude]; amplitude 60 gives bounded(121) -
            // 60, that is -60 to 60, applied equally to all three channels.
            const int d = random.bounded(2 * amplitude + 1) - amplitude;
            // Clamping keeps bright or dark pixels from wrapping: 250 + 60 becomes 255, not a dark
            // value.
            auto c = [d](int v) { return qBound(0, v + d, 255); };
            line[x] = qRgb(c(qRed(line[x])), c(qGreen(line[x])), c(qBlue(line[x])));
        }
    }
}

// code laid on background at centre, scaled to side pixels and turned by degrees.
QImage placed(QImage background, const QImage &code, int side, qreal degrees, QPointF centre)
{
    // The background arrives by value, so the caller's image stays unpainted.
    QPainter p(&background);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Translating and then rotating turns the code about its own centre, because the target
    // rectangle is centred on the origin.
    p.translate(centre);
    p.rotate(degrees);
    // With side 420 the rectangle is (-210, -210, 420, 420); smooth transform blends scaled module
    // edges instead of leaving blocky steps.
    p.drawImage(QRectF(-side / 2.0, -side / 2.0, side, side), code);
    return background;
}

QImage rotated(const QImage &image, int degrees)
{
    // For 90 and 180 degrees a square code stays square and keeps its module grid exact.
    return image.transformed(QTransform().rotate(degrees));
}

} // namespace

// m_dir is the data folder for the whole test case; files written by one test stay there for the
// rest.
class TestQrScanner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString save(const QImage &image, const QString &name)
    {
        // The image format follows the file suffix, so .jpg rows add lossy compression on top of
        // any drawn noise.
        const QString path = m_dir.filePath(name);
        // An empty path signals a failed save, and callers verify it is not empty before decoding.
        if (!image.save(path))
            return {};
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The settings file then lands under m_dir, as chooserStartsWhereTheMemberWas checks.
        AppPaths::setDataDir(m_dir.path());
        Animations::setEnabled(false);
        Strings::install(QLocale(QLocale::English));
        qRegisterMetaType<QrDecoder::Outcome>();
    }
    // Runs before every test function, so a scan picture set in one test cannot reach the next.
    void init() { QRScannerView::setScanImagePath(QString()); }
    // Undoes the global text lookup and data folder set for the test case before QTemporaryDir
    // removes that folder.
    void cleanupTestCase()
    {
        Texts::setLookup(nullptr);
        AppPaths::setDataDir(QString());
    }

    // Each picture goes through the same chooser path a member's file takes.
    void decodesPicturesOfTheCode_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QString>("fileName");
        const QImage code = qrCode(Payload);
        // invertPixels gives light modules on a dark ground.
        QImage inverted = code;
        inverted.invertPixels();
        // A 420-pixel code centred on a 900 by 900 photo, with noise of up to 60 per channel
        // before JPEG loss.
        QImage noisy = placed(photo({900, 900}, 3), code, 420, 0, {450, 450});
        addNoise(noisy, 60, 4);
        // Black modules on a transparent ground, as apps export codes.
        QImage transparent(code.size(), QImage::Format_ARGB32);
        transparent.fill(Qt::transparent);
        // Only pixels darker than 128 become opaque black; the white modules and quiet zone stay
        // fully transparent.
        for (int y = 0; y < code.height(); ++y)
            for (int x = 0; x < code.width(); ++x)
                if (qGray(code.pixel(x, y)) < 128)
                    transparent.setPixel(x, y, qRgba(0, 0, 0, 255));
        // A small 360-pixel code turned 8 degrees near the top right of a 4000 by 3000 photo.
        QImage bigPhoto = placed(photo({4000, 3000}, 5), code, 360, 8, {2900, 900});
        addNoise(bigPhoto, 12, 6);
        // An inverted 800-pixel code turned -6 degrees near the centre.
        QImage darkPhoto = placed(photo({4000, 3000}, 9), inverted, 800, -6, {1800, 1400});
        addNoise(darkPhoto, 12, 10);

        // Each row names its file, whose suffix picks PNG or JPEG when saving.
        QTest::newRow("screenshot") << code << u"plain.png"_qs;
        QTest::newRow("turned 90") << rotated(code, 90) << u"r90.png"_qs;
        QTest::newRow("turned 180") << rotated(code, 180) << u"r180.png"_qs;
        QTest::newRow("light on dark") << inverted << u"inverted.png"_qs;
        QTest::newRow("transparent ground") << transparent << u"transparent.png"_qs;
        QTest::newRow("noisy photo") << noisy << u"noisy.jpg"_qs;
        QTest::newRow("small in a 4000x3000 photo") << bigPhoto << u"big.jpg"_qs;
        // For the row below, 6400 by 5400 is about 34.6 million pixels, at 4 bytes each about 138
        // MB decoded.
        QTest::newRow("light on dark in a 4000x3000 photo") << darkPhoto << u"bigdark.jpg"_qs;
        // Larger than Qt reads in one piece by default (above 128 MB decoded).
        QTest::newRow("35-megapixel photo") << placed(photo({6400, 5400}, 14), code, 900, -5, {4800, 1600})
                                            << u"huge.jpg"_qs;
    }
    void decodesPicturesOfTheCode()
    {
        QFETCH(QImage, picture);
        QFETCH(QString, fileName);
        const QString path = save(picture, fileName);
        QVERIFY(!path.isEmpty());
        PhoneWindow window;
        // The window is the view's parent, so the view is deleted when the window leaves scope.
        auto *view = new QRScannerView(&window);
        QSignalSpy decoded(view, &QRScannerView::decoded);
        QSignalSpy failed(view, &QRScannerView::imageFailed);
        view->decodeImageFile(path);
        // Waiting for either signal means a failed decode shows up in the comparisons below rather
        // than as a bare timeout.
        QTRY_VERIFY_WITH_TIMEOUT(decoded.count() + failed.count() > 0, 60000);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(decoded.count(), 1);
        QCOMPARE(decoded.at(0).at(0).toString(), Payload);
        // A successful decode leaves no status message behind.
        QCOMPARE(view->statusText(), QString());
    }

    void pictureWithoutACodeSaysSo_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QrDecoder::Outcome>("outcome");
        QTest::addColumn<QString>("messageKey");
        // The photo is encoded to JPEG in memory; the inner scope ends the buffer before the bytes
        // go into a row.
        QByteArray photoBytes;
        {
            QBuffer buffer(&photoBytes);
            buffer.open(QIODevice::WriteOnly);
            QImage picture = photo({1200, 900}, 7);
            addNoise(picture, 20, 8);
            QVERIFY(picture.save(&buffer, "JPG"));
        }
        QTest::newRow("photo without code") << u"nocode.jpg"_qs << photoBytes << QrDecoder::Outcome::NoCode
                                            << u"scanNoCode"_qs;
        // Text under a .png name cannot be loaded as an image, so it is expected as Unreadable,
        // not NoCode.
        QTest::newRow("not a picture") << u"text.png"_qs << QByteArray("just some text\n")
                                       << QrDecoder::Outcome::Unreadable << u"scanImageUnreadable"_qs;
        // Empty bytes mean no file is written at all, so the path does not exist.
        QTest::newRow("missing file") << u"missing.png"_qs << QByteArray() << QrDecoder::Outcome::Unreadable
                                      << u"scanImageUnreadable"_qs;
    }
    void pictureWithoutACodeSaysSo()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(QrDecoder::Outcome, outcome);
        QFETCH(QString, messageKey);
        const QString path = m_dir.filePath(fileName);
        // Only non-empty rows create a file; an empty byte array always stands for a missing file.
        if (!bytes.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        PhoneWindow window;
        auto *view = new QRScannerView(&window);
        QSignalSpy decoded(view, &QRScannerView::decoded);
        QSignalSpy failed(view, &QRScannerView::imageFailed);
        view->decodeImageFile(path);
        // Checked right after the call: the button is expected to be disabled while decoding is
        // still under way.
        QVERIFY(!view->chooseImageButton()->isEnabled());
        QVERIFY(failed.wait(60000));
        QCOMPARE(failed.at(0).at(0).value<QrDecoder::Outcome>(), outcome);
        QCOMPARE(decoded.count(), 0);
        // Guards against a comparison that passes only because both the lookup and the status are
        // empty.
        QVERIFY(!Texts::get(messageKey).isEmpty());
        QCOMPARE(view->statusText(), Texts::get(messageKey));
        // The member can try another picture.
        QVERIFY(view->chooseImageButton()->isEnabled());
    }

    void chooserOpensInsideTheWindowAndDecodesTheChoice()
    {
        const QString path = save(qrCode(Payload), u"chosen.png"_qs);
        PhoneWindow window;
        window.show();
        // Created without a parent; present is expected to put it inside the window.
        auto *view = new QRScannerView();
        view->present(&window);
        QSignalSpy decoded(view, &QRScannerView::decoded);
        QTest::mouseClick(view->chooseImageButton(), Qt::LeftButton);
        auto *dialog = view->findChild<QFileDialog *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // The chooser must be a child widget inside the phone window, not a separate top-level
        // window.
        QVERIFY(!dialog->isWindow());
        QVERIFY(window.isAncestorOf(dialog));
        // A second tap does not stack another chooser.
        QTest::mouseClick(view->chooseImageButton(), Qt::LeftButton);
        // Still one chooser after the second click.
        QCOMPARE(view->findChildren<QFileDialog *>().size(), 1);
        dialog->selectFile(path);
        // QDialog::accept is public and virtual, so calling it through the base class runs
        // QFileDialog's own accept.
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides accept()
        QVERIFY(decoded.wait(30000));
        QCOMPARE(decoded.at(0).at(0).toString(), Payload);
    }

    void chooserStartsWhereTheMemberWas()
    {
        // A home of its own, so the pictures folder can come and go.
        QTemporaryDir home;
        // The old values are kept so the guard below can put them back.
        const QByteArray savedHome = qgetenv("HOME");
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(u".config"_qs)));
        // The guard restores the environment even when a QCOMPARE returns early; qgetenv gives a
        // null array for an unset variable, which is unset again.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", savedHome);
            if (savedConfig.isNull())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", savedConfig);
        });
        // Removes any remembered folder so the start folder depends only on the fake home.
        QFile::remove(AppPaths::settingsFile());

        // With no Pictures folder, the start folder falls back to home; creating one makes it the
        // start.
        QCOMPARE(ImageChooser::startFolder(), QDir::homePath());
        const QString pictures = home.filePath(u"Pictures"_qs);
        QVERIFY(QDir().mkpath(pictures));
        QCOMPARE(ImageChooser::startFolder(), pictures);

        // The folder the member was in when the chooser closed, kept in the data folder.
        const QString codes = m_dir.filePath(u"codes"_qs);
        QVERIFY(QDir().mkpath(codes));
        const QString path = QDir(codes).filePath(u"counter.png"_qs);
        QVERIFY(qrCode(Payload).save(path));
        {
            PhoneWindow window;
            window.show();
            auto *view = new QRScannerView();
            view->present(&window);
            view->chooseImage();
            auto *chooser = view->findChild<ImageChooser *>();
            QVERIFY(chooser);
            QCOMPARE(chooser->directory().absolutePath(), pictures);
            chooser->setDirectory(codes);
            chooser->selectFile(path);
            QSignalSpy decoded(view, &QRScannerView::decoded);
            static_cast<QDialog *>(chooser)->accept(); // QFileDialog hides accept()
            QVERIFY(decoded.wait(30000));
        }
        // The settings file belongs in the data folder under m_dir, not in the fake home.
        QVERIFY(QFileInfo(AppPaths::settingsFile()).absolutePath().startsWith(m_dir.path()));
        // After a chooser closes in codes, that folder becomes the start for the next chooser.
        QCOMPARE(ImageChooser::startFolder(), codes);
        // A remembered folder that is gone gives way to the pictures folder.
        QVERIFY(QDir(codes).removeRecursively());
        QCOMPARE(ImageChooser::startFolder(), pictures);
    }

    // On a phone's width: "Look in" shows the folder, an empty folder says so,
    // names complete in the field (no list window over the other controls),
    // and the folder of a typed path is where the next chooser opens.
    void chooserFitsThePhoneAndRemembersTypedPaths()
    {
        const QString empty = m_dir.filePath(u"empty"_qs);
        const QString typed = m_dir.filePath(u"typed"_qs);
        QVERIFY(QDir().mkpath(empty));
        QVERIFY(QDir().mkpath(typed));
        QVERIFY(qrCode(Payload).save(QDir(typed).filePath(u"counter.png"_qs)));
        // Makes the chooser open in the empty folder, as checked at the compare below.
        ImageChooser::rememberFolder(empty);

        PhoneWindow window;
        window.show();
        auto *view = new QRScannerView();
        view->present(&window);
        view->chooseImage();
        auto *chooser = view->findChild<ImageChooser *>();
        QVERIFY(chooser);
        QCOMPARE(chooser->directory().absolutePath(), empty);

        auto *lookIn = chooser->findChild<QComboBox *>(u"lookInCombo"_qs);
        QVERIFY(lookIn);
        // Room for a folder's name beside the icon and the arrow, not the icon alone.
        const int folderName = lookIn->fontMetrics().horizontalAdvance(u"Pictures"_qs);
        // The box must fit the word, the icon and 24 more pixels for the arrow and margins; on
        // failure the message prints the actual width.
        QVERIFY2(lookIn->width() >= folderName + lookIn->iconSize().width() + 24,
                 qPrintable(QString::number(lookIn->width())));
        // QTRY because the empty note follows the folder listing, which is read after the
        // directory changes.
        QTRY_VERIFY(chooser->showsEmptyNote());
        chooser->setDirectory(typed);
        QTRY_VERIFY(!chooser->showsEmptyNote());
        chooser->setDirectory(empty);
        QTRY_VERIFY(chooser->showsEmptyNote());

        // The member types the path of a picture in another folder.
        auto *name = chooser->findChild<QLineEdit *>(u"fileNameEdit"_qs);
        QVERIFY(name);
        name->setFocus();
        // Ending the path with a slash makes the completer list that folder's contents.
        QTest::keyClicks(name, typed + u'/');
        QVERIFY(name->completer());
        QTRY_VERIFY(name->completer()->completionCount() > 0); // the folder is read in the background
        QTest::keyClicks(name, u"coun"_qs);
        // The completion is filled in inline, so the field holds the full path of counter.png.
        QTRY_COMPARE(name->text(), QDir(typed).filePath(u"counter.png"_qs));
        const QWidget *completions = name->completer()->popup();
        // The popup may not exist at all, or may exist but be hidden; either passes.
        QVERIFY(!completions || !completions->isVisible());

        QSignalSpy decoded(view, &QRScannerView::decoded);
        // Return accepts the typed path; the start folder then follows the typed file's folder,
        // not the empty folder the chooser showed.
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(decoded.wait(30000));
        QCOMPARE(ImageChooser::startFolder(), typed);
    }

    // The chooser is the app's: opaque over the camera picture, its texts
    // readable, in the member's language down to Qt's own words.
    void chooserIsReadableAndLocalised_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("openButton");
        // English expects the mnemonic form "&Open"; the zh_CN row leaves the text empty, so it
        // only checks that the English word is absent.
        QTest::newRow("en") << u"en"_qs << u"&Open"_qs;
        QTest::newRow("zh_CN") << u"zh_CN"_qs << QString();
    }
    void chooserIsReadableAndLocalised()
    {
        QFETCH(QString, language);
        QFETCH(QString, openButton);
        Strings::install(QLocale(language));
        // Reinstalls English afterwards so later tests see English texts.
        const auto english = qScopeGuard([] { Strings::install(QLocale(QLocale::English)); });
        PhoneWindow window;
        window.show();
        auto *view = new QRScannerView();
        view->present(&window);
        view->chooseImage();
        auto *chooser = view->findChild<ImageChooser *>();
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), Texts::get(u"scanChooseImage"_qs));
        auto *buttons = chooser->findChild<QDialogButtonBox *>();
        QVERIFY(buttons && buttons->button(QDialogButtonBox::Open));
        const QString open = buttons->button(QDialogButtonBox::Open)->text();
        if (openButton.isEmpty())
            QVERIFY2(!open.contains(u"Open"_qs), qPrintable(open));
        else
            QCOMPARE(open, openButton);

        // The whole window is grabbed, so labels are measured over what is actually painted
        // beneath them.
        const QImage shot = window.grab().toImage();
        // Contrast ratio as WCAG defines it; the application's title bar, white
        // on teal, is its lowest at about 2.6.
        const auto luminance = [](const QColor &c) {
            // sRGB linearisation: mid grey 0.5 gives ((0.5 + 0.055) / 1.055)^2.4, about 0.214.
            const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
        };
        const auto contrast = [&](const QColor &a, const QColor &b) {
            const double first = luminance(a);
            const double second = luminance(b);
            // White on black gives (1 + 0.05) / (0 + 0.05) = 21; equal colours give 1.
            return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
        };
        int labels = 0;
        for (QLabel *label : chooser->findChildren<QLabel *>()) {
            // Hidden or empty labels are skipped, so only text a member can see is counted.
            if (!label->isVisibleTo(&window) || label->text().isEmpty())
                continue;
            ++labels;
            // What is around the text: the label's corner, where no glyph is drawn.
            const QPoint corner = label->mapTo(&window, QPoint(1, 1)) * shot.devicePixelRatio();
            const QColor ground = shot.pixelColor(corner);
            const QColor ink = label->palette().color(QPalette::WindowText);
            // A label passes if it is at least about as readable as the title bar.
            QVERIFY2(contrast(ground, ink) > 2.5,
                     qPrintable(label->text() + u" on "_qs + ground.name() + u" in "_qs + ink.name()));
        }
        // At least two labels must have been measured, so an empty loop cannot pass.
        QVERIFY(labels >= 2);
    }

    void coversTheWindowAndCancels()
    {
        PhoneWindow window;
        window.show();
        // QPointer turns null when the view is deleted, which the end of the test relies on.
        QPointer<QRScannerView> view = new QRScannerView();
        view->present(&window);
        QCOMPARE(view->parentWidget(), &window);
        // The view covers the window's full rectangle.
        QCOMPARE(view->geometry(), window.rect());
        QVERIFY(view->isVisible());
        QSignalSpy cancelled(view.data(), &QRScannerView::cancelled);
        QSignalSpy decoded(view.data(), &QRScannerView::decoded);
        QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
        QCOMPARE(cancelled.count(), 1);
        QVERIFY(!view->isCameraActive());
        // Nothing more is reported once cancelled: no second cancel, no late frame.
        QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
        view->feedFrame(qrCode(Payload));
        QCOMPARE(cancelled.count(), 1);
        // No frame starts decoding after cancel, even one fed directly.
        QCOMPARE(view->framesStarted(), 0);
        view->dismiss(false);
        QVERIFY(!view->isVisible());
        // Deletion is expected as a deferred delete; delivering posted DeferredDelete events lets
        // the QPointer turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(view.isNull());
        QCOMPARE(decoded.count(), 0);
    }

    void saysWhenThereIsNoCamera()
    {
        // A real camera would change the status text, so the test only runs without one.
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");
        PhoneWindow window;
        window.show();
        auto *view = new QRScannerView();
        view->present(&window);
        // No camera, although the feed that would read one is there.
        QVERIFY2(CameraFeeds::factory(), "the camera plugin was not loaded");
        QVERIFY(!view->hasCamera());
        QVERIFY(!view->isCameraActive());
        QVERIFY(!Texts::get(u"scanNoCamera"_qs).isEmpty());
        QCOMPARE(view->statusText(), Texts::get(u"scanNoCamera"_qs));
        // Choosing a picture stays available as the way to scan.
        QVERIFY(view->chooseImageButton()->isVisible());
        QVERIFY(view->chooseImageButton()->isEnabled());
    }

    // Frames arrive faster than they decode: only one is ever in decoding and
    // the rest are dropped, not queued.
    void decodesOneFrameAtATime()
    {
        PhoneWindow window;
        auto *view = new QRScannerView(&window);
        QSignalSpy finished(view, &QRScannerView::frameDecodeFinished);
        QSignalSpy decoded(view, &QRScannerView::decoded);

        QImage empty = photo({640, 480}, 9);
        // Fed synchronously, so the first frame is still decoding when the other nine arrive.
        for (int i = 0; i < 10; ++i)
            view->feedFrame(empty);
        QCOMPARE(view->framesStarted(), 1);
        QCOMPARE(view->framesDropped(), 9);
        QVERIFY(view->isFrameDecoding());
        QVERIFY(finished.wait(30000));
        // false reports a finished frame with no code in it.
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY(!view->isFrameDecoding());

        // The slot is free again: the next frame starts, those behind it drop.
        QImage frame = placed(photo({640, 480}, 10), qrCode(Payload, 3), 260, 6, {330, 250});
        addNoise(frame, 10, 11);
        for (int i = 0; i < 5; ++i)
            view->feedFrame(frame);
        QCOMPARE(view->framesStarted(), 2);
        // The counters add up: 9 dropped earlier plus 4 of these 5 gives 13.
        QCOMPARE(view->framesDropped(), 13);
        QVERIFY(decoded.wait(30000));
        QCOMPARE(decoded.at(0).at(0).toString(), Payload);

        // Reported once: later frames are not decoded.
        view->feedFrame(frame);
        // After a decode, further frames neither start nor count as another result.
        QCOMPARE(view->framesStarted(), 2);
        QCOMPARE(decoded.count(), 1);
    }

    // With a scan picture set, opening the view reads it instead of the camera.
    void presentDecodesTheScanImage()
    {
        const QString path = save(rotated(qrCode(Payload), 90), u"scan.png"_qs);
        // The path is static and set before the view exists; init clears it for other tests.
        QRScannerView::setScanImagePath(path);
        QCOMPARE(QRScannerView::scanImagePath(), path);
        PhoneWindow window;
        window.show();
        auto *view = new QRScannerView();
        QSignalSpy decoded(view, &QRScannerView::decoded);
        view->present(&window);
        // The camera is not started when a scan picture is set.
        QVERIFY(!view->isCameraActive());
        QVERIFY(decoded.wait(30000));
        QCOMPARE(decoded.at(0).at(0).toString(), Payload);
        // No camera frames were started, so the result came from the picture file.
        QCOMPARE(view->framesStarted(), 0);
    }
};

// QTEST_MAIN creates the application and runs the private slots in order; the moc include is
// needed because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestQrScanner)
#include "tst_qrscanner.moc"
