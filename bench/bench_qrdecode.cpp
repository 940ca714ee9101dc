// Decoding one camera frame through the scanning view's decode path, against
// a bare zxing-cpp call with the same hints on the same frame; then a 12 MP
// photo (a JPEG's pixels) with and without a store's code, made by the
// merchant tool, through the still-picture path against one bare call on the
// same pixels.
//
//   bench_qrdecode [path of loyalty-merchant]
#include "QrDecoder.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#define ZX_USE_UTF8
#include <ZXing/BitMatrix.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The text put into the camera frame's code. Both decoders pass only if they return exactly this
// text.
const QString Payload = QStringLiteral("kT3v9QmZ0xLr8bWc2YhN6pJfUa1sEoG4dKiV7yHqXe5Bw+Rl/MnCtSgAzPjD0uF8==");

// Encodes the text as a QR code with a 4-module quiet zone. Set bits become black (0) and clear
// bits become white (255) in an 8-bit grayscale image the size of the bit matrix.
QImage qrCode(const QString &text)
{
    const ZXing::BitMatrix bits =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(text.toStdString(), 0, 0);
    QImage image(bits.width(), bits.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < bits.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < bits.width(); ++x)
            line[x] = bits.get(x, y) ? 0 : 255;
    }
    return image;
}

// A code held up to a 640x480 camera: lit unevenly, a little turned, blurred
// by scaling, with sensor noise, in the 32-bit format camera frames arrive in.
QImage cameraFrame()
{
    QImage frame(640, 480, QImage::Format_RGB32);
    QPainter p(&frame);
    QLinearGradient light(0, 0, 640, 480);
    light.setColorAt(0, QColor(200, 185, 160));
    light.setColorAt(1, QColor(80, 75, 70));
    p.fillRect(frame.rect(), light);
    // Seed 42 means the shapes and the noise are the same on every run, so timings from different
    // runs see the same frame.
    QRandomGenerator random(42);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 25; ++i) {
        p.setBrush(QColor(random.bounded(256), random.bounded(256), random.bounded(256)));
        p.drawEllipse(random.bounded(640), random.bounded(480), random.bounded(90) + 10, random.bounded(60) + 10);
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moves the origin to (330, 235) and turns it 7 degrees. The code is then scaled into a 250 px
    // square centred there, and smooth scaling softens its module edges.
    p.translate(330, 235);
    p.rotate(7);
    p.drawImage(QRectF(-125, -125, 250, 250), qrCode(Payload));
    p.end();
    for (int y = 0; y < frame.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            // bounded(29) gives 0 to 28, so d is between -14 and 14. The same offset goes on all
            // three channels, clamped to 0 to 255, which shifts brightness without changing the
            // tint.
            const int d = random.bounded(29) - 14;
            auto c = [d](int v) { return qBound(0, v + d, 255); };
            line[x] = qRgb(c(qRed(line[x])), c(qGreen(line[x])), c(qBlue(line[x])));
        }
    }
    return frame;
}

// Sorts a copy and takes the element at size / 2, which is the upper middle for an even count.
// With 15 rounds this is index 7, and with 5 runs index 2.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The app's own hints, written out here: the baseline is the library as
// anyone would call it, not a piece of the decoder it is measured against.
ZXing::DecodeHints stillHints()
{
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setTryDownscale(true);
    // Only one result is asked for, matching how the frame path in main is set up.
    hints.setMaxNumberOfSymbols(1);
    return hints;
}

// The code a store's counter shows, as the merchant tool writes it; its
// "code:" line is what the picture holds.
struct MerchantCode
{
    QImage picture;
    QString text;
};

// Runs the tool with fixed arguments and waits up to 30 s. On a timeout or a non-zero exit it
// returns an empty MerchantCode, which main treats as a failure. The PNG is read before the
// temporary dir goes away on return. If several lines begin with "code:", the last one wins.
MerchantCode merchantCode(const QString &tool)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("add.png"));
    QProcess process;
    process.start(tool, {QStringLiteral("add"), QStringLiteral("--merchant-id"), QStringLiteral("1001"),
                         QStringLiteral("--points"), QStringLiteral("2"), QStringLiteral("--staff-id"),
                         QStringLiteral("42"), QStringLiteral("--staff-name"), QStringLiteral("Alice"),
                         QStringLiteral("--store-id"), QStringLiteral("1"), QStringLiteral("--store-name"),
                         QStringLiteral("Bund Noodle House"), QStringLiteral("--time-ms"),
                         QStringLiteral("1765600000000"), QStringLiteral("--png"), png});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    MerchantCode code;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("code:"))
            code.text = QString::fromUtf8(line.mid(5).trimmed());
    }
    code.picture = QImage(png);
    return code;
}

// A 4000 x 3000 phone photo of a counter: uneven light, shapes, the code (when
// given) a quarter of the height and a little turned, sensor noise, stored as
// a JPEG and read back as the app reads it.
QImage counterPhoto(const QImage &code)
{
    constexpr int Width = 4000;
    constexpr int Height = 3000;
    QImage photo(Width, Height, QImage::Format_RGB32);
    QPainter p(&photo);
    QLinearGradient light(0, 0, Width, Height);
    light.setColorAt(0, QColor(210, 200, 180));
    light.setColorAt(1, QColor(120, 110, 100));
    p.fillRect(photo.rect(), light);
    // Seed 7 keeps the photo the same across runs. The same photo with and without the code
    // differs only where the code is drawn.
    QRandomGenerator random(7);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        p.setBrush(QColor(random.bounded(256), random.bounded(256), random.bounded(256)));
        p.drawEllipse(random.bounded(Width), random.bounded(Height), random.bounded(600) + 50, random.bounded(400) + 50);
    }
    if (!code.isNull()) {
        // The side is 750 px, a quarter of 3000. The code is centred at (2200, 1500) and turned 5
        // degrees.
        const double side = Height * 0.25;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(Width * 0.55, Height * 0.5);
        p.rotate(5);
        p.drawImage(QRectF(-side / 2, -side / 2, side, side), code);
    }
    p.end();
    for (int y = 0; y < Height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < Width; ++x) {
            // Gives noise between -10 and 10 on every channel, milder than the camera frame's
            // range of 14.
            const int d = int(random.bounded(21)) - 10;
            auto c = [d](int v) { return qBound(0, v + d, 255); };
            line[x] = qRgb(c(qRed(line[x])), c(qGreen(line[x])), c(qBlue(line[x])));
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // A round trip through JPEG at quality 85 adds compression artefacts. The conversion to RGB32
    // afterwards matches the pixel layout that timeStill's ImageView describes.
    photo.save(&buffer, "JPEG", 85);
    QImage read;
    read.loadFromData(jpeg, "JPEG");
    return read.convertToFormat(QImage::Format_RGB32);
}

// The found flags hold the last run's outcome. The times are medians over the runs, and the ratio
// is the median of the runs' own ratios of ours to bare.
struct StillFigures
{
    bool oursFound = false;
    bool bareFound = false;
    double oursMs = 0;
    double bareMs = 0;
    double ratio = 0;
};

// Interleaved pairs, the order turning each time; the median of the pairs' ratios.
StillFigures timeStill(const QImage &photo, const QString &text, int runs)
{
    const ZXing::DecodeHints hints = stillHints();
    // An RGB32 pixel is a 0xffRRGGBB word. In memory that reads B, G, R, X on little-endian
    // machines and X, R, G, B on big-endian ones, so the view's format follows the byte order.
    const ZXing::ImageView view(photo.constBits(), photo.width(), photo.height(),
                                Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ZXing::ImageFormat::BGRX : ZXing::ImageFormat::XRGB,
                                static_cast<int>(photo.bytesPerLine()));
    StillFigures figures;
    std::vector<double> ours, bare, ratios;
    QElapsedTimer timer;
    for (int run = 0; run < runs; ++run) {
        double oursMs = 0, bareMs = 0;
        for (int side = 0; side < 2; ++side) {
            // In even runs ours goes first; in odd runs the bare call goes first. Neither side
            // always gets the warmer caches.
            const bool oursNow = (side == 0) == (run % 2 == 0);
            timer.start();
            if (oursNow) {
                const QrDecoder::Result result = QrDecoder::decodeStill(photo);
                oursMs = double(timer.nsecsElapsed()) / 1e6;
                // Counts as found only if the decoded text equals the expected one. Each run
                // overwrites the flag.
                figures.oursFound = result.found() && result.text == text;
            } else {
                const ZXing::Result result = ZXing::ReadBarcode(view, hints);
                bareMs = double(timer.nsecsElapsed()) / 1e6;
                figures.bareFound = result.isValid() && QString::fromStdString(result.text()) == text;
            }
        }
        ours.push_back(oursMs);
        bare.push_back(bareMs);
        // Above 1 means the app's path took longer than the bare call in that run.
        ratios.push_back(oursMs / bareMs);
    }
    figures.oursMs = median(ours);
    figures.bareMs = median(bare);
    figures.ratio = median(ratios);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QImage frame = cameraFrame();

    // The same settings as stillHints(), written out again for the frame comparison.
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setTryDownscale(true);
    hints.setMaxNumberOfSymbols(1);
    const ZXing::ImageView view(frame.constBits(), frame.width(), frame.height(),
                                Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ZXing::ImageFormat::BGRX
                                                                : ZXing::ImageFormat::XRGB,
                                static_cast<int>(frame.bytesPerLine()));

    // Correctness is checked once, before timing. The app's path must return the payload, and so
    // must the bare call.
    const bool oursFound = QrDecoder::decodeFrame(frame).text == Payload;
    const bool bareFound = QString::fromStdString(ZXing::ReadBarcode(view, hints).text()) == Payload;

    // Interleaved rounds, so that both sides see the same machine load.
    const int rounds = 15;
    // 15 rounds of 10 decodes per side. Each round records the mean time per decode, and the
    // median of the 15 rounds is what is reported.
    const int perRound = 10;
    std::vector<double> ours;
    std::vector<double> bare;
    // Failed decodes from both sides go into this count, across all 300 timed attempts.
    int misses = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < perRound; ++i)
            misses += QrDecoder::decodeFrame(frame).found() ? 0 : 1;
        ours.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6 / perRound);
        timer.restart();
        for (int i = 0; i < perRound; ++i)
            misses += ZXing::ReadBarcode(view, hints).isValid() ? 0 : 1;
        bare.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6 / perRound);
    }
    const double oursMs = median(ours);
    const double bareMs = median(bare);
    std::printf("qrdecode_frame_size: %dx%d\n", frame.width(), frame.height());
    std::printf("qrdecode_view_decoded: %d\n", oursFound ? 1 : 0);
    std::printf("qrdecode_bare_decoded: %d\n", bareFound ? 1 : 0);
    std::printf("qrdecode_misses: %d\n", misses);
    std::printf("qrdecode_view_ms_per_frame: %.2f\n", oursMs);
    std::printf("qrdecode_bare_ms_per_frame: %.2f\n", bareMs);
    std::printf("qrdecode_view_to_bare_ratio: %.3f\n", oursMs / bareMs);

    // The tool path is the first argument if given, otherwise the LOYALTY_MERCHANT path built into
    // the program.
    const QString tool = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(LOYALTY_MERCHANT);
    const MerchantCode code = merchantCode(tool);
    if (code.picture.isNull() || code.text.isEmpty()) {
        std::fprintf(stderr, "bench_qrdecode: no code from %s\n", qPrintable(tool));
        return 1;
    }
    constexpr int StillRuns = 5;
    const QImage withCode = counterPhoto(code.picture);
    const StillFigures found = timeStill(withCode, code.text, StillRuns);
    // The photo without a code is still checked against the merchant text, so its found flags are
    // true only if that exact text were read.
    const StillFigures none = timeStill(counterPhoto(QImage()), code.text, StillRuns);
    std::printf("qrdecode_photo_size: %dx%d\n", withCode.width(), withCode.height());
    std::printf("qrdecode_photo_with_code_decoded: %d\n", found.oursFound ? 1 : 0);
    std::printf("qrdecode_photo_with_code_bare_decoded: %d\n", found.bareFound ? 1 : 0);
    std::printf("qrdecode_photo_with_code_ms: %.1f\n", found.oursMs);
    std::printf("qrdecode_photo_with_code_bare_ms: %.1f\n", found.bareMs);
    std::printf("qrdecode_photo_with_code_ratio: %.3f\n", found.ratio);
    std::printf("qrdecode_photo_without_code_ms: %.1f\n", none.oursMs);
    std::printf("qrdecode_photo_without_code_bare_ms: %.1f\n", none.bareMs);
    std::printf("qrdecode_photo_without_code_ratio: %.3f\n", none.ratio);
    // Returns 0 only when both decoders read the camera frame, the app's still path reads the
    // photo with the code, and it finds nothing in the photo without one. The bare still results
    // do not affect the exit code.
    return oursFound && bareFound && found.oursFound && !none.oursFound ? 0 : 1;
}
