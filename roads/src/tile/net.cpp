// SPDX-License-Identifier: GPL-3.0-or-later
#include "tile/net.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace pathwright::roads {

namespace {

// NET1 road record: 1 to 4 u24 label pointers (bit 23 marks the last), u8 flags (0x02 one-way,
// 0x10 address data, 0x40 routing data), u24 length, 1 to 17 level counts (bits 0-6 segments,
// bit 7 last), 3 bytes per segment (u8 polyline index, u16 subdivision number) level by level,
// then, with flags & 0x50 == 0x40, u8 f and (f & 3) + 1 bytes of NOD2 offset.

// The record read where it lies wholly inside the bytes, each read checked against their end
// alone; false, with `road` part filled, where it does not (readChecked then says why).
bool readInside(std::span<const uint8_t> bytes, uint64_t offset, NetRoad& road) {
    if (offset >= bytes.size()) return false;
    const uint8_t* const p = bytes.data() + offset;
    const size_t size = bytes.size() - static_cast<size_t>(offset);
    auto u24 = [p](size_t at) {
        return uint32_t{p[at]} | uint32_t{p[at + 1]} << 8 | uint32_t{p[at + 2]} << 16;
    };
    size_t at = 0;
    for (int pointer = 0; pointer < 4; ++pointer) {
        if (size - at < 3) return false;
        const uint32_t value = u24(at);
        at += 3;
        if (value & 0x800000) break;
    }
    if (size - at < 4) return false;
    road.flags = p[at];
    road.length = u24(at + 1);
    at += 4;
    uint8_t counts[17];
    int levels = 0;
    size_t above = 0;  // the segments of the levels after the first, passed over
    while (levels < 17) {
        if (size - at < 1) return false;
        const uint8_t count = p[at++];
        counts[levels] = count & 0x7F;
        if (levels > 0) above += counts[levels];
        ++levels;
        if (count & 0x80) break;
    }
    if ((size - at) / 3 < counts[0]) return false;
    road.segments.reserve(counts[0]);
    for (int k = 0; k < counts[0]; ++k, at += 3)
        road.segments.push_back(
            {static_cast<uint16_t>(p[at + 1] | p[at + 2] << 8), static_cast<uint8_t>(p[at])});
    if ((size - at) / 3 < above) return false;
    at += 3 * above;
    // Address data would stand before the routing data, so only a road without it is read.
    if ((road.flags & 0x50) == 0x40) {
        if (size - at < 1) return false;
        const unsigned width = (p[at] & 3u) + 1;
        if (size - at - 1 < width) return false;
        uint32_t nod2 = 0;
        for (unsigned i = 0; i < width; ++i) nod2 |= uint32_t{p[at + 1 + i]} << (8 * i);
        road.nod2Offset = nod2;
        road.hasRoutingData = true;
    }
    return true;
}

// The same read by the checked reader, which names the byte that is missing.
NetRoad readChecked(const Bytes& net, uint64_t offset, uint32_t label) {
    NetRoad road;
    road.net1Offset = label;
    uint64_t at = offset;
    for (int pointer = 0; pointer < 4; ++pointer) {
        const uint32_t value = net.u24(at);
        at = addOffsets(at, 3);
        if (value & 0x800000) break;
    }
    road.flags = net.u8(at);
    road.length = net.u24(at + 1);
    at = addOffsets(at, 4);
    uint8_t counts[17];
    int levels = 0;
    while (levels < 17) {
        const uint8_t count = net.u8(at);
        at = addOffsets(at, 1);
        counts[levels++] = count & 0x7F;
        if (count & 0x80) break;
    }
    road.segments.reserve(counts[0]);
    for (int level = 0; level < levels; ++level) {
        for (int k = 0; k < counts[level]; ++k) {
            if (level == 0) road.segments.push_back({net.u16(at + 1), net.u8(at)});
            at = addOffsets(at, 3);
        }
    }
    // Address data would stand before the routing data, so only a road without it is read.
    if ((road.flags & 0x50) == 0x40) {
        const uint8_t f = net.u8(at);
        const unsigned width = (f & 3u) + 1;
        uint32_t nod2 = 0;
        for (unsigned i = 0; i < width; ++i)
            nod2 |= static_cast<uint32_t>(net.u8(at + 1 + i)) << (8 * i);
        road.nod2Offset = nod2;
        road.hasRoutingData = true;
    }
    return road;
}

}  // namespace

NetRoad readNetRoad(const Bytes& net, uint64_t offset, uint32_t label) {
    // One road returned on every path, so it is made in the caller's place.
    NetRoad road;
    road.net1Offset = label;
    // Straight from the bytes only where they start at the subfile's own offset 0.
    if (net.base() != 0 || !readInside(net.all(), offset, road))
        road = readChecked(net, offset, label);
    return road;
}

void RoadSegments::spill(Segment segment) {
    if (count_ == kInline) spilled_.assign(inline_.begin(), inline_.end());
    spilled_.push_back(segment);
    ++count_;
}

const NetRoad& NetRoads::at(uint32_t road) const {
    auto found = find(road);
    if (found == end()) throw std::out_of_range("no such road in the tile");
    return found->second;
}

NetRoad& NetRoads::operator[](uint32_t road) {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), road,
                               [](const Entry& entry, uint32_t r) { return entry.first < r; });
    if (at == entries_.end() || at->first != road) at = entries_.insert(at, {road, NetRoad{}});
    return at->second;
}

NetRoads NetRoads::ofOrdered(std::vector<Entry> entries) {
    NetRoads out;
    out.entries_ = std::move(entries);
    return out;
}

std::pair<std::vector<MapPoint>, uint8_t> roadPoints(const NetRoad& road,
                                                     const PolylineIndex& index) {
    return roadPointsOf(road, [&](const std::pair<uint16_t, uint8_t>& segment) -> const Polyline* {
        auto found = index.find(segment);
        return found == index.end() ? nullptr : found->second;
    });
}

}  // namespace pathwright::roads
