// SPDX-License-Identifier: GPL-3.0-or-later
// NET1 road records made byte by byte: the segments of the level read, however many a road has.
#include "tile/net.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace pathwright::roads {
namespace {

using Segment = std::pair<uint16_t, uint8_t>;

// One label, flags with routing data and no address data, a length, then two levels: `first`
// segments at the level read and two more above it that must not be taken, then the NOD2 byte
// count and a one-byte offset.
std::vector<uint8_t> record(size_t first) {
    std::vector<uint8_t> out = {0x34, 0x12, 0x80, 0x40, 0x10, 0x20, 0x00};
    out.push_back(static_cast<uint8_t>(first));
    out.push_back(0x82);
    for (size_t k = 0; k < first + 2; ++k) {
        out.push_back(static_cast<uint8_t>(k + 1));     // polyline index
        out.push_back(static_cast<uint8_t>(0x10 + k));  // subdivision, low byte
        out.push_back(static_cast<uint8_t>(k < first ? 0 : 0x7F));
    }
    out.push_back(0x00);  // one byte of NOD2 offset
    out.push_back(0x5A);
    return out;
}

// Around the count a road holds in itself, and past it; a copy and a move keep them all.
TEST(NetRoads, EverySegmentOfTheLevelReadInOrder) {
    for (size_t first : {0u, 1u, 3u, 4u, 9u}) {
        SCOPED_TRACE(first);
        const std::vector<uint8_t> bytes = record(first);
        const Bytes net(std::span<const uint8_t>(bytes), "NET");
        const NetRoad road = readNetRoad(net, 0, 0x77);
        std::vector<Segment> expected;
        for (size_t k = 0; k < first; ++k)
            expected.emplace_back(static_cast<uint16_t>(0x10 + k), static_cast<uint8_t>(k + 1));
        NetRoad copy = road;
        const NetRoad moved = std::move(copy);
        for (const NetRoad* r : {&road, &moved}) {
            EXPECT_EQ(std::vector<Segment>(r->segments.begin(), r->segments.end()), expected);
            EXPECT_EQ(r->segments.size(), first);
        }
        // What was moved from holds none, rather than a count past its room.
        EXPECT_TRUE(copy.segments.empty());  // NOLINT(bugprone-use-after-move)
        EXPECT_EQ(road.length, 0x2010u);
        EXPECT_TRUE(road.hasRoutingData);
        EXPECT_EQ(road.nod2Offset, 0x5Au);
    }
}

}  // namespace
}  // namespace pathwright::roads
