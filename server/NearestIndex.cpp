/*
 * Answers nearest-point queries with a k-d tree over unit-sphere coordinates. The constructor
 * converts each point with toUnit and, when all are finite, build splits m_order recursively into
 * boxed nodes. nearest either measures every point or calls search, which keeps the best count in
 * a max-heap and skips boxes whose lowerBoundKm exceeds the farthest kept. Both paths rank by
 * Values::distanceKm with ties broken by position, so they return the same order.
 */
#include "NearestIndex.h"

#include "Values.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr double kRadiusKm = 6371.0088; // as Values::distanceKm
constexpr double kToRad = 3.14159265358979323846 / 180.0;
constexpr std::size_t kLeafSize = 16;

void toUnit(double lat, double lon, double out[3])
{
    const double phi = lat * kToRad;
    const double lambda = lon * kToRad;
    out[0] = std::cos(phi) * std::cos(lambda);
    out[1] = std::cos(phi) * std::sin(lambda);
    out[2] = std::sin(phi);
}

// No point in the box is nearer along the surface than this.
double lowerBoundKm(const double q[3], const double low[3], const double high[3])
{
    double sum = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const double d = q[axis] < low[axis] ? low[axis] - q[axis] : (q[axis] > high[axis] ? q[axis] - high[axis] : 0.0);
        sum += d * d;
    }
    // The gap from q to the nearest point of the box bounds the chord to any point inside it. A
    // chord c spans 2·R·asin(c/2) along the surface, so c = 2 gives π·R; min keeps asin in range
    // when rounding pushes c/2 past 1.
    return 2 * kRadiusKm * std::asin(std::min(1.0, std::sqrt(sum) / 2));
}

} // namespace

NearestIndex::NearestIndex(const std::vector<Point> &points) : m_points(points), m_xyz(points.size() * 3)
{
    for (std::size_t i = 0; i < points.size(); ++i) {
        m_finite = m_finite && std::isfinite(points[i].lat) && std::isfinite(points[i].lon);
        toUnit(points[i].lat, points[i].lon, &m_xyz[i * 3]);
    }
    m_order.resize(points.size());
    std::iota(m_order.begin(), m_order.end(), std::size_t(0));
    // The tree is built only when every point is finite and there is at least one. Otherwise
    // m_nodes stays empty, and nearest always takes the measuring path.
    if (m_finite && !points.empty())
        build(0, points.size());
}

int NearestIndex::build(std::size_t begin, std::size_t end)
{
    Node node{};
    node.begin = begin;
    node.end = end;
    for (int axis = 0; axis < 3; ++axis) {
        node.low[axis] = INFINITY;
        node.high[axis] = -INFINITY;
    }
    for (std::size_t i = begin; i < end; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            node.low[axis] = std::min(node.low[axis], m_xyz[m_order[i] * 3 + axis]);
            node.high[axis] = std::max(node.high[axis], m_xyz[m_order[i] * 3 + axis]);
        }
    }
    const int index = static_cast<int>(m_nodes.size());
    m_nodes.push_back(node);
    if (end - begin <= kLeafSize)
        return index;
    // Splits on the axis of widest extent, at its median. 40 points become 20 and 20, then each 20
    // becomes two leaves of 10, since a range of up to kLeafSize stays a leaf.
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (node.high[a] - node.low[a] > node.high[axis] - node.low[axis])
            axis = a;
    const std::size_t middle = begin + (end - begin) / 2;
    std::nth_element(m_order.begin() + static_cast<std::ptrdiff_t>(begin),
                     m_order.begin() + static_cast<std::ptrdiff_t>(middle),
                     m_order.begin() + static_cast<std::ptrdiff_t>(end),
                     [this, axis](std::size_t a, std::size_t b) { return m_xyz[a * 3 + axis] < m_xyz[b * 3 + axis]; });
    const int left = build(begin, middle);
    const int right = build(middle, end);
    // Written through m_nodes[index] rather than the local node: the recursive builds push more
    // nodes, and the local copy is not the stored one.
    m_nodes[index].left = left;
    m_nodes[index].right = right;
    return index;
}

void NearestIndex::search(int index, const double q[3], double lat, double lon, std::size_t count,
                          std::vector<Candidate> &heap) const
{
    const Node &node = m_nodes[index];
    // heap is a max-heap under Candidate's order, so its front is the farthest kept point, or the
    // one with the larger position among equal distances. Pruning starts only once count points
    // are kept.
    if (heap.size() == count) {
        // The bound comes from another formula than the measure: a margin
        // keeps rounding from pruning a point that ties the farthest kept.
        const double worst = heap.front().km;
        if (lowerBoundKm(q, node.low, node.high) > worst + worst * 1e-9 + 1e-9)
            return;
    }
    if (node.left < 0) {
        for (std::size_t i = node.begin; i < node.end; ++i) {
            const std::size_t position = m_order[i];
            const Candidate candidate{Values::distanceKm(lat, lon, m_points[position].lat, m_points[position].lon),
                                      position};
            if (heap.size() < count) {
                heap.push_back(candidate);
                std::push_heap(heap.begin(), heap.end());
            } else if (candidate < heap.front()) {
                std::pop_heap(heap.begin(), heap.end());
                heap.back() = candidate;
                std::push_heap(heap.begin(), heap.end());
            }
        }
        return;
    }
    const Node &left = m_nodes[node.left];
    const Node &right = m_nodes[node.right];
    // The child whose box may hold nearer points goes first, so the heap fills with close points
    // early and prunes more of the other side.
    const bool leftFirst = lowerBoundKm(q, left.low, left.high) <= lowerBoundKm(q, right.low, right.high);
    search(leftFirst ? node.left : node.right, q, lat, lon, count, heap);
    search(leftFirst ? node.right : node.left, q, lat, lon, count, heap);
}

std::vector<std::size_t> NearestIndex::nearest(double lat, double lon, std::size_t count) const
{
    count = std::min(count, m_points.size());
    std::vector<Candidate> found;
    if (count == 0)
        return {};
    // With 100 points, a count of 25 measures them all while 24 uses the tree; non-finite points
    // or a non-finite query cannot be placed in the tree.
    if (!m_finite || !std::isfinite(lat) || !std::isfinite(lon) || count * 4 >= m_points.size()) {
        // A large share of the points, or ones the tree cannot place: measure all.
        found.reserve(m_points.size());
        for (std::size_t i = 0; i < m_points.size(); ++i)
            found.push_back({Values::distanceKm(lat, lon, m_points[i].lat, m_points[i].lon), i});
        std::stable_sort(found.begin(), found.end(),
                         [](const Candidate &a, const Candidate &b) { return a.km < b.km; });
        found.resize(count);
    } else {
        double q[3];
        toUnit(lat, lon, q);
        found.reserve(count);
        search(0, q, lat, lon, count, found);
        // Candidate's order breaks ties on position, so this gives the same order as the stable
        // sort of the other path.
        std::sort(found.begin(), found.end());
    }
    std::vector<std::size_t> positions;
    positions.reserve(found.size());
    for (const Candidate &c : found)
        positions.push_back(c.position);
    return positions;
}
