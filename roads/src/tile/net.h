// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "tile/bytes.h"
#include "tile/rgn.h"

namespace pathwright::roads {

/// The (subdivision, polyline index) pairs of a road's polylines. Most roads have a few at the
/// level read, which sit in the road itself; only a longer list takes room of its own.
class RoadSegments {
  public:
    using Segment = std::pair<uint16_t, uint8_t>;
    static constexpr size_t kInline = 3;

    RoadSegments() = default;
    RoadSegments(const RoadSegments&) = default;
    RoadSegments& operator=(const RoadSegments&) = default;
    // A moved-from list is empty: its count would otherwise outlive the spilled room it names.
    RoadSegments(RoadSegments&& other) noexcept
        : inline_(other.inline_),
          count_(std::exchange(other.count_, 0)),
          spilled_(std::move(other.spilled_)) {}
    RoadSegments& operator=(RoadSegments&& other) noexcept {
        inline_ = other.inline_;
        count_ = std::exchange(other.count_, 0);
        spilled_ = std::move(other.spilled_);
        return *this;
    }
    RoadSegments(std::initializer_list<Segment> list) {
        reserve(list.size());
        for (const Segment& segment : list) push_back(segment);
    }

    void reserve(size_t n) {
        if (n > kInline) spilled_.reserve(n);
    }
    void push_back(Segment segment) {
        if (count_ < kInline) [[likely]] {
            inline_[count_++] = segment;
            return;
        }
        spill(segment);
    }
    const Segment* begin() const { return count_ <= kInline ? inline_.data() : spilled_.data(); }
    const Segment* end() const { return begin() + count_; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

  private:
    // push_back past the room inside, out of line so the usual push stays small.
    void spill(Segment segment);

    std::array<Segment, kInline> inline_{};
    uint32_t count_ = 0;
    std::vector<Segment> spilled_;  ///< all of them, once there are more than kInline
};

/// One road of NET1: the polylines that draw it and where its routing data lies.
struct NetRoad {
    RoadSegments segments;
    uint32_t net1Offset = 0;  ///< the label that names it
    uint32_t length = 0;      ///< 24 bits, as stored
    uint8_t flags = 0;        ///< 0x02 one-way
    bool hasRoutingData = false;
    uint32_t nod2Offset = 0;
    uint8_t nod2Byte = 0;

    bool oneWay() const { return (flags & 0x02) != 0; }
};

/// The roads of a tile by NET1 offset, in one table in offset order: a tile holds thousands,
/// and a map's node apiece would cost an allocation and a cache miss for each.
class NetRoads {
  public:
    using Entry = std::pair<uint32_t, NetRoad>;
    using const_iterator = std::vector<Entry>::const_iterator;

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    /// The road of a NET1 offset; end() when the tile has none.
    const_iterator find(uint32_t road) const {
        auto at = std::lower_bound(entries_.begin(), entries_.end(), road,
                                   [](const Entry& entry, uint32_t r) { return entry.first < r; });
        return at != entries_.end() && at->first == road ? at : entries_.end();
    }
    /// The same, throwing std::out_of_range when it has none.
    const NetRoad& at(uint32_t road) const;
    size_t count(uint32_t road) const { return find(road) != end() ? 1 : 0; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    /// Drops every road and the room they took.
    void clear() { entries_ = {}; }
    /// The road of a NET1 offset, made a default one when the tile had none.
    NetRoad& operator[](uint32_t road);
    /// Takes entries already in offset order, each offset once.
    static NetRoads ofOrdered(std::vector<Entry> entries);

  private:
    std::vector<Entry> entries_;
};

/// The NET1 record at `offset` of NET, for the road named by `label`. Its NOD2 offset is read
/// but not yet checked against NOD.
NetRoad readNetRoad(const Bytes& net, uint64_t offset, uint32_t label);

/// The polylines of a tile by (subdivision number, polyline index).
using PolylineIndex = std::map<std::pair<uint16_t, uint8_t>, const Polyline*>;

/// The line of one road from its segments' polylines, in order, without repeating a point
/// where two meet, and the kind of the last polyline found (0 when none was).
std::pair<std::vector<MapPoint>, uint8_t> roadPoints(const NetRoad& road,
                                                     const PolylineIndex& index);

/// The same with each segment's polyline given by `find` (nullptr when there is none).
template <class Find>
std::pair<std::vector<MapPoint>, uint8_t> roadPointsOf(const NetRoad& road, Find&& find) {
    std::vector<MapPoint> points;
    size_t most = 0;
    for (const auto& segment : road.segments)
        if (const Polyline* line = find(segment)) most += line->points.size();
    points.reserve(most);
    uint8_t kind = 0;
    for (const auto& segment : road.segments) {
        const Polyline* line = find(segment);
        if (line == nullptr) continue;
        kind = line->kind;
        for (const MapPoint& point : line->points)
            if (points.empty() || !(points.back() == point)) points.push_back(point);
    }
    return {std::move(points), kind};
}

}  // namespace pathwright::roads
