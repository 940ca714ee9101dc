#pragma once

#include <cstddef>
#include <vector>

// The stores nearest a position, a page at a time, without measuring every
// store: a k-d tree over the points on the unit sphere, whose straight-line
// distances order them as the distances along the surface do. Answers are
// exactly those of measuring every point with Values::distanceKm and sorting
// stably: nearest first, equal distances in the order the points were given.
class NearestIndex
{
public:
    struct Point
    {
        double lat;
        double lon;
    };

    explicit NearestIndex(const std::vector<Point> &points);

    // Positions (into the given points) of the `count` nearest to lat/lon.
    std::vector<std::size_t> nearest(double lat, double lon, std::size_t count) const;

    std::size_t size() const { return m_points.size(); }

private:
    struct Node
    {
        double low[3];
        double high[3];
        std::size_t begin; // range in m_order
        std::size_t end;
        int left = -1; // children; none for a leaf
        int right = -1;
    };
    struct Candidate
    {
        double km;
        std::size_t position;
        bool operator<(const Candidate &other) const
        {
            return km < other.km || (km == other.km && position < other.position);
        }
    };

    int build(std::size_t begin, std::size_t end);
    void search(int node, const double q[3], double lat, double lon, std::size_t count,
                std::vector<Candidate> &heap) const;

    std::vector<Point> m_points;
    std::vector<double> m_xyz; // three per point
    std::vector<std::size_t> m_order;
    std::vector<Node> m_nodes;
    bool m_finite = true;
};
