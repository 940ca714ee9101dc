// Per-frame work of the map view while panning over tiles it holds: move by
// a few pixels and draw the whole view (tiles, pin, bubble, buttons) into a
// frame, against drawing one plain picture of the same size into the frame.
#include "Animations.h"
#include "AppPaths.h"
#include "MapView.h"
#include "TileSource.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Every tile address answers a busy-looking 256-pixel picture.
class TileServer : public QTcpServer
{
public:
    // Renders one tile picture up front and keeps its PNG bytes in m_png. It listens on a port the
    // system picks on the loopback address, and every request gets those same bytes whatever path
    // it names.
    TileServer()
    {
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(QColor(0xF2, 0xEF, 0xE9));
        QPainter p(&tile);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xFC, 0xD2, 0x7A), 6));
        for (int i = 0; i < 8; ++i)
            p.drawLine(0, i * 37, 256, 256 - i * 29);
        p.end();
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        tile.save(&buffer, "PNG");
        // Port 0 lets the system choose a free port; main reads it back through serverPort() to
        // build the tile URL template.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the loop takes
            // them until nextPendingConnection() returns null.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The answer goes out only once a read holds the blank line that ends a
                    // request head. The request path is never looked at.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // Content-Length comes from the PNG size and the connection closes after each
                    // answer. The disconnected-to-deleteLater link above frees the socket once it
                    // has closed.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                                  + QByteArray::number(m_png.size()) + "\r\nConnection: close\r\n\r\n" + m_png);
                    socket->disconnectFromHost();
                });
            }
        });
    }

private:
    QByteArray m_png;
};

// Takes a copy, sorts it and indexes at share times the count, clamped to the last element. With
// 600 frames, 0.5 picks index 300 and 0.99 picks index 594.
double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// Runs a local event loop that checks every 5 ms whether the tile source has no fetches pending.
// The 20 s single shot ends the wait in any case, and the caller gets no sign of which one ended
// it.
void waitForTiles(MapView &map)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (map.tileSource()->pendingCount() == 0)
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is built, because the platform plugin is chosen during
    // construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setDataDir(dir.path());
    Animations::setEnabled(false);
    TileServer server;

    MapView map;
    map.resize(320, 504);
    map.setTileUrlTemplate(QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(server.serverPort()));
    const TileMath::LatLon centre{31.2334, 121.5222};
    map.setCenter(centre, 14);
    map.addAnnotation({centre, QStringLiteral("Bund Noodle House"), QStringLiteral("186 Fuxing Middle Rd")});
    map.selectAnnotation(0, false);
    map.show();
    // Every tile of the circle the frames pan along is fetched and decoded first.
    constexpr double Radius = 300;
    // i runs from 0 to 16, so there are 17 stops at 22.5 degree steps, and the last repeats the
    // first. Each stop resets to the centre and pans out by Radius, so every spot the frame loop
    // passes has its tiles loaded.
    constexpr int Steps = 16;
    for (int i = 0; i <= Steps; ++i) {
        const double a = 2 * M_PI * i / Steps;
        map.setCenter(centre, 14);
        map.panBy(QPointF(Radius * std::cos(a), Radius * std::sin(a)));
        waitForTiles(map);
    }
    // Puts the view at angle 0, which is where the frame loop's first step starts (b = 0 when i =
    // 1).
    map.setCenter(centre, 14);
    map.panBy(QPointF(Radius, 0));

    QImage frame(map.size(), QImage::Format_ARGB32_Premultiplied);
    QPixmap plain(map.size());
    plain.fill(QColor(0xEE, 0xEA, 0xE2));
    const int frames = 600;
    std::vector<double> panning;
    std::vector<double> baseline;
    int missing = 0;
    // Interleaved, so that both see the same machine load.
    for (int i = 1; i <= frames; ++i) {
        // Each step is the difference between two neighbouring points on the circle, so after
        // frame i the total pan is exactly the point at angle a. For i = 1, the step is about
        // (-0.016, 3.14) px.
        const double a = 2 * M_PI * i / frames;
        const double b = 2 * M_PI * (i - 1) / frames;
        const QPointF step(Radius * (std::cos(a) - std::cos(b)), Radius * (std::sin(a) - std::sin(b)));
        QElapsedTimer timer;
        timer.start();
        map.panBy(step);
        map.render(&frame);
        panning.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Adds up, over all frames, the tiles in sight that the last render did not draw.
        missing += int(map.visibleTiles().size()) - map.drawnTileCount();
        timer.restart();
        {
            // The painter is destroyed inside the block, so painting ends before the time is read
            // and before render uses the frame again.
            QPainter p(&frame);
            p.drawPixmap(0, 0, plain);
        }
        baseline.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double p50 = percentile(panning, 0.5);
    const double p99 = percentile(panning, 0.99);
    const double base50 = percentile(baseline, 0.5);
    const double base99 = percentile(baseline, 0.99);
    std::printf("mappan_view_size: %dx%d\n", map.width(), map.height());
    std::printf("mappan_frames: %d\n", frames);
    std::printf("mappan_tiles_missing_while_panning: %d\n", missing);
    std::printf("mappan_frame_p50_ms: %.3f\n", p50);
    std::printf("mappan_frame_p99_ms: %.3f\n", p99);
    std::printf("mappan_baseline_plain_pixmap_p50_ms: %.3f\n", base50);
    std::printf("mappan_baseline_plain_pixmap_p99_ms: %.3f\n", base99);
    // Shows how many times longer a full map frame takes than a plain pixmap draw, at the same
    // percentile.
    std::printf("mappan_ratio_p50: %.1f\n", p50 / base50);
    std::printf("mappan_ratio_p99: %.1f\n", p99 / base99);
    std::printf("mappan_p99_under_8ms: %d\n", p99 < 8.0 ? 1 : 0);
    // Clears the data dir setting before the temporary dir is removed at the end of main.
    AppPaths::setDataDir(QString());
    return 0;
}
