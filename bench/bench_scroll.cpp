// Per-frame work of the nearby list scrolled end to end offscreen: 1,000
// store rows with pictures, fed page by page through the screen's own data
// path (a scripted catalogue answering the page requests), their pictures
// already in the image cache. A frame is one scroll step of the list plus
// drawing it whole (grab). The baseline is a plain QListWidget of the same
// size with the same rows (icon and texts), scrolled by the same steps in
// the same run, interleaved.
//
//   bench_scroll [step-pixels]      (16 by default)
#include "Animations.h"
#include "AppPaths.h"
#include "CellNearBy.h"
#include "EditionConfig.h"
#include "LoadImageRequest.h"
#include "MainNearByCtrl.h"
#include "MyUIImageView.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "ScriptedHttpServer.h"
#include "Store.h"
#include "Strings.h"
#include "StyledViews.h"
#include "Texts.h"
#include "UserMgr.h"
#include "Views.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kStores = 1000;
constexpr double kBaseLat = 31.0;
constexpr double kBaseLon = 121.0;

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// A store photo as the services hand them out: 160 x 120, a JPEG with some
// detail, a different one per store.
QByteArray storePicture(int id)
{
    QImage image(160, 120, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 160, 120);
    sky.setColorAt(0, QColor::fromHsv(id * 37 % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((id * 37 + 90) % 360, 200, 120));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 12; ++i) {
        p.setBrush(QColor::fromHsv((id * 13 + i * 29) % 360, 160, 200, 160));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF((id * 7 + i * 23) % 160, (id * 11 + i * 17) % 120), 6 + i, 4 + i);
    }
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return jpeg;
}

QString pictureUrl(const QString &base, int id)
{
    return base + QStringLiteral("img/store-%1.jpg").arg(id);
}

QJsonObject storeRecord(const QString &base, int id)
{
    // Every store a little farther north: distances from 50 m to about 55 km.
    return QJsonObject{{QStringLiteral("storeID"), id},
                       {QStringLiteral("storeName"), QStringLiteral("Store %1 Noodle House").arg(id)},
                       {QStringLiteral("lat"), kBaseLat + id * 0.0005},
                       {QStringLiteral("lon"), kBaseLon},
                       {QStringLiteral("rate"), id % 6},
                       {QStringLiteral("cost"), QStringLiteral("%1 CNY").arg(30 + id % 70)},
                       {QStringLiteral("storePicUrl"), pictureUrl(base, id)}};
}

// The catalogue's categories and pages of the 1,000 stores by the page window asked for.
ScriptedAnswer catalogueAnswer(const QString &base, const RecordedRequest &request)
{
    if (request.target.contains("getStoreMainCategoryList"))
        return {200, R"([{"mainCategoryID":1,"mainCategoryName":"Dining","subCategories":[]}])", "application/json",
                false};
    if (!request.target.contains("getEventStoreListByMainCategory"))
        return {404, {}, {}, false};
    const QUrlQuery form(QString::fromUtf8(request.body));
    const int start = form.queryItemValue(QStringLiteral("startIndex")).toInt();
    const int end = std::min(form.queryItemValue(QStringLiteral("endIndex")).toInt(), kStores - 1);
    QJsonArray page;
    for (int i = start; i <= end; ++i)
        page.append(storeRecord(base, i + 1));
    return {200, QJsonDocument(page).toJson(QJsonDocument::Compact), "application/json", false};
}

bool waitFor(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Rows in sight that do not show their own store's picture (wrong or none).
int rowsWithoutTheirPicture(TableView *table, const QList<Store> &stores)
{
    int count = 0;
    for (const IndexPath &path : table->indexPathsForVisibleRows()) {
        auto *picture = dynamic_cast<MyUIImageView *>(Views::withTag(table->cellForRow(path), 1));
        count += picture && picture->image() && picture->imageUrl() == stores.at(path.row).storePicUrl.text() ? 0 : 1;
    }
    return count;
}

int liveNearbyCells()
{
    int count = 0;
    for (QWidget *widget : QApplication::allWidgets())
        count += qobject_cast<CellNearBy *>(widget) ? 1 : 0;
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int step = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 16;
    QTemporaryDir dir;
    AppPaths::setDataDir(dir.path());
    Animations::setEnabled(false);
    StyledViews::registerLayoutClasses();
    Strings::install();
    UserMgr::saveCurLocation(kBaseLon, kBaseLat);

    ScriptedHttpServer catalogue;
    const QString base = catalogue.baseUrl();
    catalogue.setHandler([base](const RecordedRequest &request) { return catalogueAnswer(base, request); });
    EditionConfig::set(QStringLiteral("THIRD_PARTY_HOST"), base);
    // The pictures are in the cache already: scrolling draws, it does not fetch.
    for (int id = 1; id <= kStores; ++id) {
        if (!LoadImageRequest::getInstance().saveImageInLocal(pictureUrl(base, id), storePicture(id))) {
            std::fprintf(stderr, "bench_scroll: the image cache cannot be written\n");
            return 1;
        }
    }

    PhoneWindow window;
    auto *nearby = new MainNearByCtrl;
    window.setRootViewController(new NavigationController(nearby));
    window.show();
    // Page by page as the screen asks for them when its end comes into sight.
    int pagesAsked = 0;
    QObject::connect(nearby, &MainNearByCtrl::pageAnswered, nearby, [&] { ++pagesAsked; });
    if (!waitFor([&] { return pagesAsked > 0; }))
        return 1;
    while (nearby->canLoadMore()) {
        const int before = pagesAsked;
        nearby->addItemsOnBottom();
        if (!waitFor([&] { return pagesAsked > before; }))
            return 1;
    }
    TableView *table = nearby->tableView();
    if (!table || nearby->storeData().size() != kStores || table->numberOfRows(0) != kStores) {
        std::fprintf(stderr, "bench_scroll: the list holds %d rows, not %d\n", int(nearby->storeData().size()), kStores);
        return 1;
    }
    const int rowHeight = table->rectForRow({0, 0}).height();
    const int screenRows = (table->height() + rowHeight - 1) / rowHeight;

    // The baseline: the same rows in a plain list widget of the table's size.
    QListWidget plain;
    plain.resize(table->size());
    plain.setIconSize(QSize(76, 64));
    plain.setUniformItemSizes(true);
    plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    plain.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const Store &store : nearby->storeData()) {
        const std::optional<QImage> picture = LoadImageRequest::getInstance().LoadImageFromLocal(store.storePicUrl.text());
        auto *item = new QListWidgetItem(
            picture ? QIcon(QPixmap::fromImage(*picture)) : QIcon(),
            store.storeName.text() + u'\n' + Texts::get(QStringLiteral("averageCost")) + store.cost.text() + u'\n'
                + Store::transDistance(store.distance2.toReal()));
        item->setSizeHint(QSize(table->width(), rowHeight));
        plain.addItem(item);
    }
    plain.show();

    table->scrollToTop(false);
    const double end = table->maximumOffset().y();
    std::vector<double> nearbyFrames;
    std::vector<double> plainFrames;
    int peakCells = liveNearbyCells();
    int peakInSight = 0;
    int withoutPicture = 0;
    QElapsedTimer timer;
    // Interleaved, so that both see the same machine load.
    for (double y = 0; y <= end + step; y += step) {
        const double at = std::min(y, end);
        timer.start();
        table->setContentOffset(QPointF(0, at));
        const QPixmap nearbyFrame = table->grab();
        nearbyFrames.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        plain.verticalScrollBar()->setValue(int(at));
        const QPixmap plainFrame = plain.grab();
        plainFrames.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Outside the frame: cells let go of (deleteLater) are counted until they are gone.
        QCoreApplication::processEvents();
        peakCells = std::max(peakCells, liveNearbyCells());
        peakInSight = std::max(peakInSight, int(table->visibleCells().size()));
        withoutPicture += rowsWithoutTheirPicture(table, nearby->storeData());
        if (at >= end)
            break;
    }
    const bool reachedEnd = table->indexPathsForVisibleRows().contains(IndexPath{0, kStores - 1});

    const double p50 = percentile(nearbyFrames, 0.5);
    const double p99 = percentile(nearbyFrames, 0.99);
    const double base50 = percentile(plainFrames, 0.5);
    const double base99 = percentile(plainFrames, 0.99);
    std::printf("scroll_rows: %d\n", kStores);
    std::printf("scroll_view_size: %dx%d\n", table->width(), table->height());
    std::printf("scroll_row_height: %d\n", rowHeight);
    std::printf("scroll_step_px: %d\n", step);
    std::printf("scroll_frames: %d\n", int(nearbyFrames.size()));
    std::printf("scroll_reached_last_row: %d\n", reachedEnd ? 1 : 0);
    std::printf("scroll_rows_drawn_without_their_picture: %d\n", withoutPicture);
    std::printf("scroll_frame_p50_ms: %.3f\n", p50);
    std::printf("scroll_frame_p99_ms: %.3f\n", p99);
    std::printf("scroll_baseline_qlistwidget_p50_ms: %.3f\n", base50);
    std::printf("scroll_baseline_qlistwidget_p99_ms: %.3f\n", base99);
    std::printf("scroll_ratio_p50: %.2f\n", p50 / base50);
    std::printf("scroll_ratio_p99: %.2f\n", p99 / base99);
    std::printf("scroll_rows_a_screen_holds: %d\n", screenRows);
    std::printf("scroll_peak_rows_in_sight: %d\n", peakInSight);
    std::printf("scroll_peak_live_cells: %d\n", peakCells);
    std::printf("scroll_p99_under_8ms: %d\n", p99 < 8.0 ? 1 : 0);
    std::printf("scroll_cells_within_screen_rows_plus_2: %d\n", peakCells <= screenRows + 2 ? 1 : 0);
    UserMgr::clearCurLocation();
    AppPaths::setDataDir(QString());
    return 0;
}
