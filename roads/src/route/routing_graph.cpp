// SPDX-License-Identifier: GPL-3.0-or-later
// The graph's nodes, arcs and lines, and the parts and pieces read from them.
#include "route/routing_graph.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <span>

#include "route/graph_parts.h"

namespace pathwright::roads {
namespace {

using graph_parts::kAllBits;
using graph_parts::positionKey;
using graph_parts::reserveMore;
using graph_parts::roundedUnits;

// Spreads the bits of a 64-bit key over the whole word (splitmix64's finaliser).
uint64_t spreadBits(uint64_t x) {
    // Each step can be undone, so two different keys never give the same word. The node index
    // takes only the low bits of the result, which is why the high bits have to be folded down
    // into them.
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

}  // namespace

// Treats the ground between the points as flat, with the longitude difference shrunk by the cosine
// of the middle latitude: at 60 degrees a step east counts half a step north. The sums and
// differences are taken in 64 bits, as those of two 32-bit coordinates can overflow.
double flatMetres(MapPoint a, MapPoint b) {
    const int64_t mid = (int64_t{a.lat} + b.lat) / 2;
    const double c = std::cos(static_cast<double>(mid) * kUnitDegrees * M_PI / 180.0);
    const double dlat = static_cast<double>(int64_t{b.lat} - a.lat);
    const double dlon = c * static_cast<double>(int64_t{b.lon} - a.lon);
    return std::sqrt(dlat * dlat + dlon * dlon) * kUnitDegrees * kMetresPerDegree;
}

float classSpeed(uint8_t speedClass) {
    expect(speedClass <= 7, "a speed class above 7");
    return kClassSpeedsKmh[speedClass];
}

int32_t unitsOfDegrees(double degrees) { return roundedUnits(degrees / kUnitDegrees); }

void ArcTable::reserveNodes(size_t more) { reserveMore(runs_, more); }

// Gives node firstNode + k room for rooms[k] arcs. Nodes without room get neighbouring runs in one
// block at the pool's end: rooms {2, 0, 3} on a pool of 10 put runs at 10 and 12 and leave the
// pool at 15. The nodes must already have been added.
void ArcTable::addRuns(size_t firstNode, std::span<const uint32_t> rooms) {
    size_t total = 0;
    for (size_t k = 0; k < rooms.size(); ++k)
        if (runs_[firstNode + k].room == 0) total += rooms[k];
    expect(pool_.size() + total < kAllBits, "more arcs than a graph holds");
    size_t at = pool_.size();
    reserveMore(pool_, total);
    pool_.resize(at + total);
    for (size_t k = 0; k < rooms.size(); ++k) {
        Run& run = runs_[firstNode + k];
        if (rooms[k] == 0) continue;
        if (run.room != 0) {
            // The block for the new runs is already sized here, so a run that moves to the pool's
            // end lands after it and `at` stays right.
            reserveArcs(static_cast<uint32_t>(firstNode + k), rooms[k]);
            continue;
        }
        run.first = static_cast<uint32_t>(at);
        run.room = rooms[k];
        at += rooms[k];
    }
}

// Makes sure `more` arcs fit beyond those the node holds. With 3 arcs in a room of 4, asking for 2
// more makes the room 5. A run's place can change here, so a pointer or index into the pool must
// not be kept across the call.
void ArcTable::reserveArcs(uint32_t node, size_t more) {
    Run& run = runs_[node];
    if (run.room - run.size >= more) return;
    const size_t room = run.size + more;
    expect(room < kAllBits && pool_.size() + room < kAllBits, "more arcs than a graph holds");
    if (run.first + run.room == pool_.size()) {
        // The last run grows where it is.
        pool_.resize(run.first + room);
    } else {
        const auto first = static_cast<uint32_t>(pool_.size());
        reserveMore(pool_, room);
        pool_.resize(first + room);
        // Copied by index after the resize, which may have moved the whole pool. Only the arcs in
        // use are taken, not the spare room.
        std::copy_n(pool_.begin() + run.first, run.size, pool_.begin() + first);
        run.first = first;
    }
    run.room = static_cast<uint32_t>(room);
}

// Sizes the table to a power of two at least twice the node count, so a mask picks the slot and a
// probe always meets an empty one. 20 nodes and 20 more need 80 slots and get 128. A slot holds
// the node's number plus 1, as 0 means empty.
void RoutingGraph::reserveIndex(size_t more) {
    size_t want = 16;
    while (want < (positions.size() + more) * 2) want *= 2;
    if (want <= nodeSlots_.size()) return;
    std::vector<uint32_t> slots(want, 0);
    for (size_t n = 0; n < positions.size(); ++n) {
        size_t at = spreadBits(positionKey(positions[n].lat, positions[n].lon)) & (want - 1);
        while (slots[at] != 0) at = (at + 1) & (want - 1);
        slots[at] = static_cast<uint32_t>(n + 1);
    }
    nodeSlots_.swap(slots);
}

uint32_t RoutingGraph::node(int32_t lat, int32_t lon) {
    // Growing comes before probing, since it moves every entry. A ninth node finds 16 slots too
    // few (18 > 16) and the table doubles to 32.
    if ((positions.size() + 1) * 2 > nodeSlots_.size())
        reserveIndex(std::max<size_t>(1, positions.size()));
    const size_t mask = nodeSlots_.size() - 1;
    for (size_t at = spreadBits(positionKey(lat, lon)) & mask;; at = (at + 1) & mask) {
        const uint32_t held = nodeSlots_[at];
        if (held == 0) {
            expect(positions.size() < kAllBits - 1, "more nodes than a graph holds");
            const auto number = static_cast<uint32_t>(positions.size());
            nodeSlots_[at] = number + 1;
            // The number given is the place in `positions`, and the arc table is indexed by it
            // too, so both grow together.
            positions.push_back({lat, lon});
            arcs.addNode();
            return number;
        }
        if (positions[held - 1] == MapPoint{lat, lon}) return held - 1;
    }
}

// Follows the same probe path as node() but adds nothing, so an empty slot proves the point has no
// node. The table is checked first because a mask made from size 0 would be all ones.
std::optional<uint32_t> RoutingGraph::nodeAt(int32_t lat, int32_t lon) const {
    if (nodeSlots_.empty()) return std::nullopt;
    const size_t mask = nodeSlots_.size() - 1;
    for (size_t at = spreadBits(positionKey(lat, lon)) & mask;; at = (at + 1) & mask) {
        const uint32_t held = nodeSlots_[at];
        if (held == 0) return std::nullopt;
        if (positions[held - 1] == MapPoint{lat, lon}) return held - 1;
    }
}

uint32_t RoutingGraph::addLine(std::span<const MapPoint> points, bool reversed) {
    expect(linePoints.size() + points.size() + 1 < kAllBits, "more line points than a graph holds");
    const size_t first = linePoints.size();
    const float metres = graph_parts::appendLine(points, reversed, linePoints);
    // The count is what appendLine really added to the list, not the number of points passed in.
    return lineOfPoints(first, linePoints.size() - first, metres);
}

// Makes the record of a line whose points already lie in `linePoints` from `first` on. It adds no
// arcs.
uint32_t RoutingGraph::lineOfPoints(size_t first, size_t count, float metres) {
    // An arc keeps its line's number in 31 bits.
    expect(lines.size() < (size_t{1} << 31), "more lines than a graph holds");
    const auto number = static_cast<uint32_t>(lines.size());
    RoadLine& line = lines.emplace_back();
    line.first = static_cast<uint32_t>(first);
    line.count = static_cast<uint32_t>(count);
    line.metres = metres;
    return number;
}

// Built from the line's content and not its number, so the search breaks ties between equal costs
// the same way in whatever order the lines were added.
uint64_t RoutingGraph::lineOrder(uint32_t line) const {
    const RoadLine& l = lines[line];
    const MapPoint a = linePoints[l.first], b = linePoints[l.first + l.count - 1];
    // Each part by an odd number of its own before they are mixed: the line's first point and
    // its last do not cancel out as a loop's would.
    return spreadBits(positionKey(a.lat, a.lon) * 0x9E3779B97F4A7C15ULL +
                      positionKey(b.lat, b.lon) * 0xC2B2AE3D27D4EB4FULL +
                      (uint64_t{l.road} << 32 | l.count) * 0x165667B19E3779F9ULL +
                      (uint64_t{std::bit_cast<uint32_t>(l.metres)} << 1 | l.shortcut));
}

std::vector<float> RoutingGraph::alongOf(uint32_t line) const {
    std::vector<float> along;
    along.reserve(lines[line].count);
    graph_parts::walkAlong(pointsOf(line), [&](float metres) { along.push_back(metres); });
    return along;
}

std::vector<uint32_t> RoutingGraph::partSizesWhere() const { return partSizesWhere({}, 0); }

// Gives each node the node count of its part. A part with a node marked in `grows` counts as at
// least `atLeast`: 3 joined nodes, one of them marked, with 50 give 50 for all three.
std::vector<uint32_t> RoutingGraph::partSizesWhere(const std::vector<bool>& grows,
                                                   uint32_t atLeast) const {
    const size_t n = positions.size();
    // Open arcs join their ends into one part, whichever direction they were entered in: a
    // union of parts by size, with paths halved as they are followed.
    // Both tables are written whole as they are made, so they are not cleared first.
    const auto parent = std::make_unique_for_overwrite<uint32_t[]>(n);
    const auto size = std::make_unique_for_overwrite<uint32_t[]>(n);
    for (size_t k = 0; k < n; ++k) {
        parent[k] = static_cast<uint32_t>(k);
        size[k] = 1;
    }
    auto root = [&](uint32_t x) {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    };
    for (size_t from = 0; from < n; ++from)
        for (const GraphArc& arc : arcs[from]) {
            if (!lines[arc.line].open()) continue;
            uint32_t a = root(static_cast<uint32_t>(from)), b = root(arc.to);
            // Without this, a second arc between joined nodes would add the part's size to itself.
            if (a == b) continue;
            if (size[a] < size[b]) std::swap(a, b);
            parent[b] = a;
            size[a] += size[b];
        }
    // Raised only after all the unions, when each root is final; earlier, the raised size would be
    // added into other parts.
    for (size_t k = 0; k < grows.size() && k < n; ++k)
        if (grows[k]) {
            const uint32_t r = root(static_cast<uint32_t>(k));
            size[r] = std::max(size[r], atLeast);
        }
    std::vector<uint32_t> sizes(n);
    for (size_t k = 0; k < n; ++k) sizes[k] = size[root(static_cast<uint32_t>(k))];
    return sizes;
}

// Gives the line's points between two distances along it, running backwards when a > b. There are
// always at least two points, equal ones when a == b, so callers may read the front.
std::vector<MapPoint> RoutingGraph::piece(uint32_t lineNumber, float a, float b) const {
    expect(lineNumber < lines.size(), "a line outside the graph");
    const std::span<const MapPoint> points = pointsOf(lineNumber);
    const std::vector<float> along = alongOf(lineNumber);
    const size_t len = points.size();
    expect(len >= 2, "a line of fewer than 2 points");
    auto pointAt = [&](float x) {
        size_t k =
            static_cast<size_t>(std::lower_bound(along.begin(), along.end(), x) - along.begin());
        // Keeps a segment before k even at distance 0. With distances {0, 10, 30}, x = 15 gives k
        // = 2 and t = 0.25.
        k = std::clamp<size_t>(k, 1, len - 1);
        float t = 0;
        // Repeated points have equal distances; t then stays 0 instead of dividing by zero.
        if (along[k - 1] < along[k]) t = (x - along[k - 1]) / (along[k] - along[k - 1]);
        const MapPoint p0 = points[k - 1], p1 = points[k];
        return MapPoint{
            static_cast<int32_t>(p0.lat + roundedUnits(double{t} * (int64_t{p1.lat} - p0.lat))),
            static_cast<int32_t>(p0.lon + roundedUnits(double{t} * (int64_t{p1.lon} - p0.lon)))};
    };
    const float lo = std::min(a, b), hi = std::max(a, b);
    std::vector<MapPoint> out{pointAt(lo)};
    // Strict on both sides, so a point lying exactly at either end is not put in twice.
    for (size_t i = 0; i < len; ++i)
        if (along[i] > lo && along[i] < hi) out.push_back(points[i]);
    out.push_back(pointAt(hi));
    if (a > b) std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace pathwright::roads
