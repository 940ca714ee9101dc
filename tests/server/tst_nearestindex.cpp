// The nearest-first index against measuring every point and sorting stably,
// for clustered, spread, duplicated and pole-side points.
#include "NearestIndex.h"
#include "Values.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <numeric>

namespace {

// Reference order: measures every point, then sorts by distance. stable_sort keeps the lower index
// first among equal distances, and the index has to break ties the same way. The result is cut to
// min(count, size), so asking for 5000 of 3000 points gives all 3000, and no points give an empty
// list.
std::vector<std::size_t> measuredOrder(const std::vector<NearestIndex::Point> &points, double lat, double lon,
                                       std::size_t count)
{
    std::vector<std::size_t> order(points.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::vector<double> km(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        km[i] = Values::distanceKm(lat, lon, points[i].lat, points[i].lon);
    // A plain sort could swap equal distances and fail the comparison on the shared-positions
    // rows.
    std::stable_sort(order.begin(), order.end(), [&km](std::size_t a, std::size_t b) { return km[a] < km[b]; });
    order.resize(std::min(count, order.size()));
    return order;
}

} // namespace

class TestNearestIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameOrderAsMeasuringAll_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("points");
        QTest::newRow("one city") << u"city"_qs << 3000;
        QTest::newRow("one city, few stores") << u"city"_qs << 40;
        QTest::newRow("the whole globe") << u"globe"_qs << 3000;
        // Many stores in one building and on one street: equal distances.
        QTest::newRow("shared positions") << u"grid"_qs << 2000;
        // With no points, every query must return an empty list for every count.
        QTest::newRow("empty") << u"city"_qs << 0;
    }
    void sameOrderAsMeasuringAll()
    {
        QFETCH(QString, layout);
        QFETCH(int, points);
        // A fixed seed gives the same points on every run, so a failing row can be reproduced.
        QRandomGenerator random(20261213);
        std::vector<NearestIndex::Point> stores;
        for (int i = 0; i < points; ++i) {
            // "city" spreads points over a 0.2° square, "globe" over all latitudes and longitudes,
            // and anything else over an 8 by 8 grid 0.001° apart. The grid puts 2000 points on 64
            // spots, so many distances tie exactly.
            if (layout == u"city")
                stores.push_back({31.2 + random.bounded(0.2), 121.4 + random.bounded(0.2)});
            else if (layout == u"globe")
                stores.push_back({-90 + random.bounded(180.0), -180 + random.bounded(360.0)});
            else
                stores.push_back({31.2 + 0.001 * random.bounded(8), 121.4 + 0.001 * random.bounded(8)});
        }
        // Built once and queried many times below; the queries must not change it.
        const NearestIndex index(stores);
        // Query positions: points inside and at the corners of the city square, far from it, the
        // origin, near each pole, and on both sides of the 180° meridian, where longitudes that
        // differ by almost 360° lie close together.
        const std::pair<double, double> positions[] = {
            {31.2304, 121.4737}, {31.3, 121.5}, {31.2, 121.4}, {31.203, 121.404}, {0, 0},
            {89.99, 10}, {-89.99, -170}, {12.5, 179.999}, {12.5, -179.999}, {-33.9, 151.2},
        };
        for (const auto &[lat, lon] : positions) {
            // 5000 is above every row's point count, so that count compares the full order.
            for (std::size_t count : {std::size_t(1), std::size_t(16), std::size_t(116), std::size_t(5000)}) {
                const auto expected = measuredOrder(stores, lat, lon, count);
                const auto found = index.nearest(lat, lon, count);
                // Whole index vectors are compared, so both the order and the tie-breaking must
                // match.
                QVERIFY2(found == expected, qPrintable(u"at %1, %2, first %3"_qs.arg(lat).arg(lon).arg(count)));
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestNearestIndex)
#include "tst_nearestindex.moc"
