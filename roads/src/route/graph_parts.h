// SPDX-License-Identifier: GPL-3.0-or-later
// What the graph's files share of how a line is measured and a road's attributes are read.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "route/routing_graph.h"

namespace pathwright::roads::graph_parts {

inline constexpr uint32_t kAllBits = 0xFFFFFFFFu;

inline uint64_t positionKey(int32_t lat, int32_t lon) {
    return (uint64_t{static_cast<uint32_t>(lat)} << 32) | static_cast<uint32_t>(lon);
}

// Half away from zero, saturating at the 32-bit range; NaN gives 0.
inline int32_t roundedUnits(double value) {
    if (std::isnan(value)) return 0;
    const double r = std::round(value);
    if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

// Room for `more` elements, growing at least twofold, so tile after tile does not move every
// element already held each time.
template <typename T>
void reserveMore(std::vector<T>& items, size_t more) {
    if (items.size() + more > items.capacity())
        items.reserve(std::max(items.size() + more, items.capacity() * 2));
}

// The attributes of a road's lines: from its NOD class entry, else from its NET record.
struct LineClass {
    uint8_t oneWay = 0, nodBit = 0, speedClass = 1, roadClass = 0, access = 0;
};
LineClass classOf(const TileRoads& tile, uint32_t road);

// The cosines of the mid latitudes met while the lines of a tile are measured: a town's
// streets meet the same few hundred again and again. Each slot holds the one cosine of its
// latitude, so a cosine taken from here is the one worked out.
class Cosines {
  public:
    double of(int64_t mid) {
        Slot& slot = slots_[static_cast<uint64_t>(mid) & (kSlots - 1)];
        if (slot.mid != mid) slot = {mid, cosineOf(mid)};
        return slot.c;
    }
    static double cosineOf(int64_t mid) {
        return std::cos(static_cast<double>(mid) * kUnitDegrees * M_PI / 180.0);
    }

  private:
    static constexpr size_t kSlots = 1024;
    struct Slot {
        int64_t mid = std::numeric_limits<int64_t>::min();  // no mid latitude of 32-bit units
        double c = 0;
    };
    std::vector<Slot> slots_ = std::vector<Slot>(kSlots);
};

// Each point's distance from the first of a line's points, given to `visit` in turn: the same
// sum flatMetres gives, with the cosine worked out once for each run of segments around one
// latitude (a street running east and west has one). The one measure of a line's length and of
// the distances along it, so the two always agree.
template <class Visit>
void walkAlong(std::span<const MapPoint> points, Visit&& visit, Cosines* cosines = nullptr) {
    double sum = 0;
    visit(0.0f);
    int64_t lastMid = 0;
    double c = 0;
    bool known = false;
    for (size_t k = 1; k < points.size(); ++k) {
        const MapPoint a = points[k - 1], b = points[k];
        const int64_t mid = (int64_t{a.lat} + b.lat) / 2;
        if (!known || mid != lastMid) {
            c = cosines != nullptr ? cosines->of(mid) : Cosines::cosineOf(mid);
            lastMid = mid;
            known = true;
        }
        const double dlat = static_cast<double>(int64_t{b.lat} - a.lat);
        const double dlon = c * static_cast<double>(int64_t{b.lon} - a.lon);
        sum += std::sqrt(dlat * dlat + dlon * dlon) * kUnitDegrees * kMetresPerDegree;
        visit(static_cast<float>(sum));
    }
}

// Appends a line's points (at least 2: a single point twice); gives its length.
inline float appendLine(std::span<const MapPoint> points, bool reversed,
                        std::vector<MapPoint>& outPoints, Cosines* cosines = nullptr) {
    const size_t first = outPoints.size();
    outPoints.insert(outPoints.end(), points.begin(), points.end());
    if (reversed) std::reverse(outPoints.begin() + static_cast<long>(first), outPoints.end());
    if (points.size() == 1) {
        const MapPoint only = outPoints.back();
        outPoints.push_back(only);
    }
    float metres = 0;
    walkAlong(
        std::span<const MapPoint>(outPoints).subspan(first), [&](float along) { metres = along; },
        cosines);
    return metres;
}

}  // namespace pathwright::roads::graph_parts
