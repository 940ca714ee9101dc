#include "QrDecoder.h"

#include <QImageReader>
#include <QPainter>

// text() as UTF-8 rather than the older wide string.
#define ZX_USE_UTF8
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <optional>
#include <vector>

namespace {

// A large photo is tried first at this longest side (or just under), then at
// full size: a phone photo's code is often too large, blurred or noisy at full
// size for the detector's finder pattern search, and the small picture costs
// a fraction of the full one.
constexpr int WorkingSide = 1400;
constexpr int MaxReadSide = 4096;

ZXing::DecodeHints qrHints()
{
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setTryDownscale(true);
    hints.setMaxNumberOfSymbols(1);
    return hints;
}

// A view of the image's own pixels when the library reads its layout.
std::optional<ZXing::ImageView> viewOf(const QImage &image)
{
    using ZXing::ImageFormat;
    ImageFormat format = ImageFormat::None;
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        format = ImageFormat::Lum;
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ImageFormat::BGRX : ImageFormat::XRGB;
        break;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        format = ImageFormat::RGBX;
        break;
    case QImage::Format_RGB888:
        format = ImageFormat::RGB;
        break;
    case QImage::Format_BGR888:
        format = ImageFormat::BGR;
        break;
    default:
        return std::nullopt;
    }
    return ZXing::ImageView(image.constBits(), image.width(), image.height(), format,
                            static_cast<int>(image.bytesPerLine()));
}

QrDecoder::Result read(const ZXing::ImageView &view, const ZXing::DecodeHints &hints, const QString &attempt)
{
    const ZXing::Result r = ZXing::ReadBarcode(view, hints);
    QrDecoder::Result result;
    if (r.isValid()) {
        result.outcome = QrDecoder::Outcome::Decoded;
        result.text = QString::fromStdString(r.text());
        result.attempt = attempt;
    }
    return result;
}

// Grey, with transparent parts of screenshots laid on white (a transparent
// black would otherwise read as a black background).
QImage greyOf(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

QImage scaledTo(const QImage &grey, int longestSide)
{
    return grey.width() >= grey.height()
               ? grey.scaledToWidth(longestSide, Qt::SmoothTransformation)
               : grey.scaledToHeight(longestSide, Qt::SmoothTransformation);
}

// Grey, each pixel the average of a factor x factor block of an opaque 32-bit
// or grey image: a photo's downscale in one pass, far cheaper than a smooth
// scale of the whole picture.
QImage shrunk(const QImage &image, int factor)
{
    const int width = image.width() / factor;
    const int height = image.height() / factor;
    QImage out(width, height, QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    const bool grey = image.format() == QImage::Format_Grayscale8;
    const int area = factor * factor;
    std::vector<quint32> sums(std::size_t(width), 0);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < factor; ++dy) {
            const uchar *line = image.constScanLine(y * factor + dy);
            const auto *pixels = reinterpret_cast<const QRgb *>(line);
            for (int x = 0, from = 0; x < width; ++x) {
                quint32 sum = 0;
                for (int i = 0; i < factor; ++i, ++from)
                    sum += grey ? line[from] : quint32(qGray(pixels[from]));
                sums[std::size_t(x)] += sum;
            }
        }
        uchar *target = out.scanLine(y);
        for (int x = 0; x < width; ++x)
            target[x] = uchar(sums[std::size_t(x)] / quint32(area));
    }
    return out;
}

// The pictures a still's attempts read, each made when an attempt first
// needs it and kept for the later ones.
class StillSources
{
public:
    explicit StillSources(const QImage &image)
        : m_image(image), m_side(qMax(image.width(), image.height())),
          m_opaque(!image.hasAlphaChannel() && viewOf(image).has_value())
    {
    }

    int side() const { return m_side; }

    // The picture's own pixels when the library reads them as they are.
    ZXing::ImageView full()
    {
        return m_opaque ? *viewOf(m_image) : *viewOf(grey());
    }
    const QImage &grey()
    {
        if (m_grey.isNull())
            m_grey = greyOf(m_image);
        return m_grey;
    }
    // About WorkingSide; a large photo only.
    const QImage &downscaled()
    {
        if (m_downscaled.isNull()) {
            const bool direct =
                m_image.format() == QImage::Format_Grayscale8 || m_image.format() == QImage::Format_RGB32;
            const int factor = (m_side + WorkingSide - 1) / WorkingSide;
            m_downscaled = shrunk(direct ? m_image : grey(), factor);
        }
        return m_downscaled;
    }
    const QImage &downscaledMore()
    {
        if (m_downscaledMore.isNull())
            m_downscaledMore = shrunk(downscaled(), 2);
        return m_downscaledMore;
    }
    // Half size for a picture up to WorkingSide: averaging neighbours smooths
    // out sensor noise and JPEG blocks.
    const QImage &smoothed()
    {
        if (m_smoothed.isNull())
            m_smoothed = scaledTo(grey(), m_side / 2);
        return m_smoothed;
    }
    // Thumbnails: give each module a few pixels.
    const QImage &enlarged()
    {
        if (m_enlarged.isNull())
            m_enlarged = grey().scaled(grey().size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        return m_enlarged;
    }

private:
    const QImage &m_image;
    const int m_side;
    const bool m_opaque;
    QImage m_grey;
    QImage m_downscaled;
    QImage m_downscaledMore;
    QImage m_smoothed;
    QImage m_enlarged;
};

QImage invertedOf(QImage grey)
{
    grey.invertPixels();
    return grey;
}

} // namespace

QrDecoder::Result QrDecoder::decodeFrame(const QImage &frame)
{
    if (frame.isNull())
        return {};
    static const ZXing::DecodeHints hints = qrHints();
    if (auto view = viewOf(frame))
        return read(*view, hints, QStringLiteral("frame"));
    const QImage grey = frame.convertToFormat(QImage::Format_Grayscale8);
    return read(*viewOf(grey), hints, QStringLiteral("frame"));
}

QrDecoder::Result QrDecoder::decodeStill(const QImage &image)
{
    if (image.isNull())
        return {};
    const ZXing::DecodeHints hints = qrHints();
    ZXing::DecodeHints global = hints;
    global.setBinarizer(ZXing::Binarizer::GlobalHistogram);
    StillSources sources(image);
    const auto grey = [](const QImage &picture) { return *viewOf(picture); };

    // The order and the passes follow what found codes in test photos (12 MP:
    // large, small, turned, tilted, blurred, unevenly lit and light on dark):
    // the downscaled picture finds most, full size the small codes, the
    // inverted downscale light codes on dark. Turning the picture never helped
    // (the detector finds a code in any orientation), nor did a global
    // threshold or an inversion at full size in a large photo, which cost as
    // much as the full-size pass.
    if (sources.side() > WorkingSide) {
        if (Result r = read(grey(sources.downscaled()), hints, QStringLiteral("downscaled")); r.found())
            return r;
        if (Result r = read(sources.full(), hints, QStringLiteral("full size")); r.found())
            return r;
        if (Result r = read(grey(sources.downscaledMore()), hints, QStringLiteral("downscaled more")); r.found())
            return r;
        const QImage light = invertedOf(sources.downscaled());
        if (Result r = read(grey(light), hints, QStringLiteral("inverted, downscaled")); r.found())
            return r;
        const QImage lightSmaller = invertedOf(sources.downscaledMore());
        if (Result r = read(grey(lightSmaller), hints, QStringLiteral("inverted, downscaled more")); r.found())
            return r;
        return read(grey(sources.downscaled()), global, QStringLiteral("global threshold, downscaled"));
    }

    // Small pictures (screenshots, thumbnails) cost little: every pass.
    if (Result r = read(sources.full(), hints, QStringLiteral("full size")); r.found())
        return r;
    const bool smoothed = sources.side() >= 200;
    const bool enlarged = sources.side() < 300;
    if (smoothed) {
        if (Result r = read(grey(sources.smoothed()), hints, QStringLiteral("smoothed")); r.found())
            return r;
    }
    if (enlarged) {
        if (Result r = read(grey(sources.enlarged()), hints, QStringLiteral("enlarged")); r.found())
            return r;
    }
    // Light code on a dark ground (dark-mode screenshots, negative prints).
    const QImage light = invertedOf(sources.grey());
    if (Result r = read(grey(light), hints, QStringLiteral("inverted, full size")); r.found())
        return r;
    if (smoothed) {
        const QImage lightSmoothed = invertedOf(sources.smoothed());
        if (Result r = read(grey(lightSmoothed), hints, QStringLiteral("inverted, smoothed")); r.found())
            return r;
    }
    if (enlarged) {
        const QImage lightEnlarged = invertedOf(sources.enlarged());
        if (Result r = read(grey(lightEnlarged), hints, QStringLiteral("inverted, enlarged")); r.found())
            return r;
    }
    // A global threshold, for uneven light that fools the local one.
    if (Result r = read(grey(sources.grey()), global, QStringLiteral("global threshold, full size")); r.found())
        return r;
    if (smoothed)
        return read(grey(sources.smoothed()), global, QStringLiteral("global threshold, smoothed"));
    return {};
}

QrDecoder::Result QrDecoder::decodeFile(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Photos of 40 megapixels and more exceed Qt's allocation limit; read
    // them at a size that still leaves a small code several pixels a module.
    const QSize size = reader.size();
    if (size.isValid() && qMax(size.width(), size.height()) > MaxReadSide)
        reader.setScaledSize(size.scaled(MaxReadSide, MaxReadSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull()) {
        Result result;
        result.outcome = Outcome::Unreadable;
        return result;
    }
    return decodeStill(image);
}
