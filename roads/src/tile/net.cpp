// SPDX-License-Identifier: GPL-3.0-or-later
#include "tile/net.h"

#include <algorithm>
#include <stdexcept>

namespace pathwright::roads {

// NET1 road record: 1 to 4 u24 label pointers (bit 23 marks the last), u8 flags (0x02 one-way,
// 0x10 address data, 0x40 routing data), u24 length, 1 to 17 level counts (bits 0-6 segments,
// bit 7 last), 3 bytes per segment (u8 polyline index, u16 subdivision number) level by level,
// then, with flags & 0x50 == 0x40, u8 f and (f & 3) + 1 bytes of NOD2 offset.
NetRoad readNetRoad(const Bytes& net, uint64_t offset, uint32_t label) {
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
