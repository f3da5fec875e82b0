// SPDX-License-Identifier: GPL-3.0-or-later
// NET1 road records made byte by byte: the segments of the level read, however many a road has.
#include "tile/net.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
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

// The text of the failure reading the record gives, or "" when it reads.
std::string failureOf(const std::vector<uint8_t>& bytes, uint64_t offset) {
    try {
        readNetRoad(Bytes(std::span<const uint8_t>(bytes), "NET"), offset, 0x77);
        return "";
    } catch (const ReadFailure& failure) {
        return failure.error().text();
    }
}

// A record cut anywhere fails on the first value it reads that the bytes lack, wherever it
// stands in NET; the segments of the levels above are passed over, not read, so a road without
// routing data reads whole without them.
TEST(NetRoads, ARecordCutShortFailsOnTheFirstValueItLacks) {
    for (size_t first : {0u, 2u, 5u})
        for (const bool routing : {true, false})
            for (size_t before : {0u, 5u}) {
                std::vector<uint8_t> whole(before, 0xEE);
                std::vector<uint8_t> own = record(first);
                if (!routing) {
                    own[3] = 0x00;
                    own.resize(own.size() - 2);
                }
                whole.insert(whole.end(), own.begin(), own.end());
                const NetRoad full =
                    readNetRoad(Bytes(std::span<const uint8_t>(whole), "NET"), before, 0x77);
                EXPECT_EQ(full.hasRoutingData, routing);
                // The values read, in order, by where they start and their width: the label
                // pointer, flags, length, two level counts, each segment's subdivision and
                // index, then the NOD2 offset's width and its one byte.
                std::vector<std::pair<size_t, size_t>> values = {{before, 3},
                                                                 {before + 3, 1},
                                                                 {before + 4, 3},
                                                                 {before + 7, 1},
                                                                 {before + 8, 1}};
                for (size_t k = 0; k < first; ++k) {
                    values.push_back({before + 9 + 3 * k + 1, 2});
                    values.push_back({before + 9 + 3 * k, 1});
                }
                if (routing) {
                    values.push_back({before + 9 + 3 * (first + 2), 1});
                    values.push_back({before + 10 + 3 * (first + 2), 1});
                }
                for (size_t cut = before; cut < whole.size(); ++cut) {
                    SCOPED_TRACE(testing::Message() << first << " segments, routing " << routing
                                                    << ", at " << before << ", cut at " << cut);
                    const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + cut);
                    std::string expected;
                    for (const auto& [at, width] : values)
                        if (at + width > cut) {
                            expected = "NET: read past the end at " + hex(at);
                            break;
                        }
                    EXPECT_EQ(failureOf(bytes, before), expected);
                    if (!expected.empty()) continue;
                    const NetRoad road =
                        readNetRoad(Bytes(std::span<const uint8_t>(bytes), "NET"), before, 1);
                    EXPECT_EQ(std::vector<Segment>(road.segments.begin(), road.segments.end()),
                              std::vector<Segment>(full.segments.begin(), full.segments.end()));
                    EXPECT_EQ(road.length, full.length);
                }
            }
}

}  // namespace
}  // namespace pathwright::roads
