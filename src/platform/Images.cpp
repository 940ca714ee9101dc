/*
 * Renders named SVG resources into pixmaps at twice their point size and caches each name's
 * result, a null pixmap included, so each name is read only once. StretchableImage draws a pixmap
 * as nine patches: fixed caps, one stretched column and row, and the remaining edges.
 */
#include "Images.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {
constexpr qreal RenderScale = 2.0;

QString svgPath(const QString &name)
{
    QString base = name;
    // Only ".png" and ".jpg" are dropped: "star_on.png" maps to ":/images/star_on.svg", while
    // "x.jpeg" maps to ":/images/x.jpeg.svg".
    if (base.endsWith(QLatin1String(".png")) || base.endsWith(QLatin1String(".jpg")))
        base.chop(4);
    return QStringLiteral(":/images/%1.svg").arg(base);
}
} // namespace

QPixmap Images::named(const QString &name)
{
    // Keyed by the name as given, so "a.png" and "a" are cached separately though they read the
    // same file.
    static QHash<QString, QPixmap> cache;
    if (auto it = cache.constFind(name); it != cache.constEnd())
        return *it;
    QPixmap pixmap;
    if (!QFile::exists(svgPath(name))) {
        cache.insert(name, pixmap);
        return pixmap;
    }
    QSvgRenderer renderer(svgPath(name));
    if (renderer.isValid()) {
        const QSize size = renderer.defaultSize();
        // A 40×20 SVG renders into an 80×40 image; the device pixel ratio set below makes it
        // report 40×20 points again.
        QImage image(size * RenderScale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(RenderScale);
    }
    cache.insert(name, pixmap);
    return pixmap;
}

bool Images::exists(const QString &name)
{
    return QFile::exists(svgPath(name));
}

QSize Images::pointSize(const QString &name)
{
    const QPixmap pixmap = named(name);
    return (pixmap.deviceIndependentSize()).toSize();
}

QPixmap Images::faded(const QPixmap &picture)
{
    if (picture.isNull())
        return picture;
    // size() is in pixels; copying the ratio keeps the faded copy at the same point size.
    QPixmap out(picture.size());
    out.setDevicePixelRatio(picture.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setOpacity(0.35);
    painter.drawPixmap(QPointF(0, 0), picture);
    return out;
}

int StretchableImage::height() const
{
    return int(pixmap.deviceIndependentSize().height());
}

void StretchableImage::draw(QPainter &painter, const QRectF &target) const
{
    if (pixmap.isNull())
        return;
    const qreal ratio = pixmap.devicePixelRatio();
    const QSizeF size = pixmap.deviceIndependentSize();
    // Source and target edges per axis: cap, one stretched unit, rest.
    auto cuts = [](qreal cap, qreal source, qreal dest, bool stretchAll) {
        struct Cuts { qreal s[4]; qreal d[4]; };
        if (stretchAll)
            return Cuts{{0, 0, source, source}, {0, 0, dest, dest}};
        // Width 30, cap 10, target 100: source edges 0,10,11,30 and target edges 0,10,81,100, so
        // column 10 stretches to 71 points. The cap is clamped so that one column is left to
        // stretch.
        const qreal c = std::min(cap, source - 1);
        const qreal rest = source - c - 1;
        // A target narrower than both caps gives the stretched column zero width and squeezes the
        // far cap into what remains.
        return Cuts{{0, c, c + 1, source}, {0, c, std::max(c, dest - rest), dest}};
    };
    const auto h = cuts(leftCap, size.width(), target.width(), leftCap <= 0);
    const auto v = cuts(topCap, size.height(), target.height(), topCap <= 0);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const QRectF d(target.x() + h.d[i], target.y() + v.d[j], h.d[i + 1] - h.d[i],
                           v.d[j + 1] - v.d[j]);
            // Edges are in points; the source rectangle needs pixels.
            const QRectF s(h.s[i] * ratio, v.s[j] * ratio, (h.s[i + 1] - h.s[i]) * ratio,
                           (v.s[j + 1] - v.s[j]) * ratio);
            if (d.width() > 0 && d.height() > 0 && s.width() > 0 && s.height() > 0)
                painter.drawPixmap(d, pixmap, s);
        }
    }
}
