// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <span>
#include <string>
#include <vector>

#include "img/img_file.h"
#include "tile/rgn.h"
#include "tile/tre.h"

namespace pathwright::roads {
namespace {

void put(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int width) {
    if (bytes.size() < at + width) bytes.resize(at + width, 0);
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> header(const std::string& type, size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    const std::string mark = "GARMIN " + type;
    std::copy(mark.begin(), mark.end(), bytes.begin() + 2);
    return bytes;
}

// A TRE with the given levels (subdivision counts) and records from 0x40 on.
std::vector<uint8_t> tre(const std::vector<uint16_t>& counts, uint32_t levelsSize) {
    auto bytes = header("TRE", 0x40);
    put(bytes, 0x15, 100, 3);
    put(bytes, 0x18, 200, 3);
    put(bytes, 0x1B, static_cast<uint32_t>(-100) & 0xFFFFFF, 3);
    put(bytes, 0x1E, static_cast<uint32_t>(-200) & 0xFFFFFF, 3);
    put(bytes, 0x21, 0x2D, 4);
    put(bytes, 0x25, levelsSize, 4);
    size_t records = 0x2D + levelsSize;
    put(bytes, 0x29, records, 4);
    for (size_t i = 0; i < counts.size(); ++i) {
        put(bytes, 0x2D + i * 4, 0x10 | i, 1);  // the high nibble of the zoom is dropped
        put(bytes, 0x2E + i * 4, 24 - i, 1);
        put(bytes, 0x2F + i * 4, counts[i], 2);
    }
    size_t at = records;
    for (size_t level = 0; level < counts.size(); ++level)
        for (uint16_t k = 0; k < counts[level]; ++k) {
            put(bytes, at, 0x45000000u | (level * 100 + k), 4);
            put(bytes, at + 4, 7, 3);
            put(bytes, at + 7, static_cast<uint32_t>(-7) & 0xFFFFFF, 3);
            put(bytes, at + 10, 0xFFFF, 2);
            put(bytes, at + 12, 9, 2);
            at += level + 1 == counts.size() ? 14 : 16;
        }
    bytes.resize(at);
    return bytes;
}

TEST(ReadTre, LevelsAndSubdivisionRecords) {
    auto got = readTre(Bytes(tre({1, 4, 16}, 12), "TRE"));
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->bounds, (Bounds{100, 200, -100, -200}));
    ASSERT_EQ(got->levels.size(), 3u);
    EXPECT_EQ(got->levels[1].zoom, 1);
    EXPECT_EQ(got->levels[2].bits, 22);
    ASSERT_EQ(got->subdivisions.size(), 21u);
    // Records 1 to 5 are 16 bytes long, the last level's 14: all land on their fields.
    for (size_t i = 0; i < 21; ++i) {
        SCOPED_TRACE(i);
        const TreSubdivision& s = got->subdivisions[i];
        EXPECT_EQ(s.number, i + 1);
        EXPECT_EQ(s.lon, 7);
        EXPECT_EQ(s.lat, -7);
        EXPECT_EQ(s.width, 0x7FFF);
        EXPECT_EQ(s.height, 9);
        EXPECT_EQ(s.content, 0x40);
    }
    // The 5 of 0x45 becomes bits 24 to 27 of the offset.
    EXPECT_EQ(got->subdivisions[5].rgnOffset, 0x05000000u + 200);
    EXPECT_EQ(got->subdivisions[5].level, 2u);
}

TEST(ReadTre, OddLevelSizesAndCutShortRecords) {
    auto two = readTre(Bytes(tre({1, 1}, 10), "TRE"));
    ASSERT_TRUE(two) << two.error().text();
    EXPECT_EQ(two->levels.size(), 2u);
    auto none = readTre(Bytes(tre({}, 3), "TRE"));
    ASSERT_TRUE(none) << none.error().text();
    EXPECT_TRUE(none->levels.empty());

    auto bytes = tre({1, 4}, 8);
    bytes.resize(bytes.size() - 3);
    auto cut = readTre(Bytes(bytes, "TRE"));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().text(), "TRE: read past the end at 0x79");
    // A level count that claims far more than the bytes hold fails on a read, not an allocation.
    auto huge = tre({1}, 4);
    put(huge, 0x25, 0xFFFFFFF0, 4);
    EXPECT_FALSE(readTre(Bytes(huge, "TRE")));
}

// Writes bits from the least significant bit of each byte on.
struct BitWriter {
    std::vector<uint8_t> bytes;
    size_t bit = 0;
    void add(uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i, ++bit) {
            if (bit / 8 >= bytes.size()) bytes.push_back(0);
            if (value >> i & 1) bytes[bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
        }
    }
};

TEST(ReadDelta, FixedAndVaryingSignsWithEscapes) {
    struct Case {
        std::vector<uint32_t> values;
        unsigned bits;
        DeltaSign sign;
        std::optional<int32_t> delta;
    };
    const Case cases[] = {
        {{5}, 5, DeltaSign::positive, 5},
        {{5}, 5, DeltaSign::negative, -5},
        {{29}, 5, DeltaSign::signed_, -3},
        {{16, 3}, 5, DeltaSign::signed_, 18},
        {{16, 29}, 5, DeltaSign::signed_, -18},
        {{16, 16, 1}, 5, DeltaSign::signed_, 31},
        {{16}, 5, DeltaSign::signed_, std::nullopt},  // an escape with nothing after it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.values));
        BitWriter w;
        for (uint32_t v : c.values) w.add(v, c.bits);
        BitStream stream(w.bytes);
        EXPECT_EQ(readDelta(stream, c.bits, c.sign), c.delta);
    }
    BitStream empty(std::span<const uint8_t>{});
    EXPECT_EQ(readDelta(empty, 3, DeltaSign::positive), std::nullopt);
}

// One polyline record of a subdivision centred at (lat 1000, lon 2000).
std::vector<uint8_t> polyline(uint32_t labelFlags, uint8_t base, const BitWriter& stream) {
    std::vector<uint8_t> bytes;
    put(bytes, 0, 0x46, 1);  // kind 6, direction
    put(bytes, 1, 0x000123 | labelFlags, 3);
    put(bytes, 4, 10, 2);
    put(bytes, 6, static_cast<uint16_t>(-10), 2);
    put(bytes, 8, stream.bytes.size(), 1);
    put(bytes, 9, base, 1);
    bytes.insert(bytes.end(), stream.bytes.begin(), stream.bytes.end());
    return bytes;
}

TEST(ReadShapes, PointsSignsAndExtraBits) {
    TreSubdivision subdivision;
    subdivision.lat = 1000;
    subdivision.lon = 2000;
    subdivision.number = 3;
    // Longitude always positive (bits 1, 0), latitude signed (bit 0); base 0 gives 2 bits for
    // longitude and 3 for a signed latitude; each point carries an extra bit.
    BitWriter w;
    w.add(0b01, 2);
    w.add(0, 1);
    w.add(1, 1);  // first point's extra bit
    w.add(3, 2);
    w.add(0b111, 3);  // -1
    w.add(0, 1);
    w.add(1, 2);
    w.add(2, 3);  // ends right after the deltas: the extra bit is 0
    auto bytes = polyline(0xC00000, 0x00, w);
    const size_t size = bytes.size();
    bytes.resize(size + 20, 0);  // the next object kind
    auto got = readShapes(Bytes(bytes, "RGN"), 0, size, subdivision, 1, false);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->second, size);
    ASSERT_EQ(got->first.size(), 1u);
    const Polyline& line = got->first[0];
    EXPECT_EQ(line.kind, 6);
    EXPECT_TRUE(line.direction);
    EXPECT_TRUE(line.road);
    EXPECT_EQ(line.label, 0x123u);
    EXPECT_EQ(line.index, 1);
    EXPECT_EQ(line.subdivision, 3);
    const std::vector<MapPoint> points = {{980, 2020}, {978, 2026}, {982, 2028}};
    EXPECT_EQ(line.points, points);
    EXPECT_EQ(line.extraBits, (std::vector<bool>{true, false, false}));

    // A stream longer than the bytes is refused with where it starts.
    auto cut = bytes;
    cut[8] = 200;
    auto refused = readShapes(Bytes(cut, "RGN"), 0, size, subdivision, 1, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "RGN: read past the end at 0xa");

    // As a polygon the same bytes carry no road, no direction and no extra bits.
    auto polygon = readShapes(Bytes(bytes, "RGN"), 0, size, subdivision, 1, true);
    ASSERT_TRUE(polygon);
    EXPECT_FALSE(polygon->first[0].road);
    EXPECT_TRUE(polygon->first[0].extraBits.empty());
}

// The stream of a line's one point after its first, in two-bit fields.
BitWriter onePointStream() {
    BitWriter w;
    w.add(0b01, 2);
    w.add(0b01, 2);
    w.add(1, 2);
    w.add(1, 2);
    return w;
}

// A river, a road, a second river and a road, records of equal length: the roads are the
// second and fourth lines.
std::vector<uint8_t> riversAndRoads(const BitWriter& stream) {
    std::vector<uint8_t> bytes;
    for (uint32_t flags : {0u, 0x800000u, 0u, 0x800000u}) {
        const auto record = polyline(flags, 0x00, stream);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

TEST(ReadShapes, RoadsOnlyPassesOverOtherLinesAndKeepsTheIndices) {
    const BitWriter w = onePointStream();
    const std::vector<uint8_t> bytes = riversAndRoads(w);
    const auto all = readShapes(Bytes(bytes, "RGN"), 0, bytes.size(), TreSubdivision{}, 0, false);
    auto roads = readShapes(Bytes(bytes, "RGN"), 0, bytes.size(), TreSubdivision{}, 0, false, true);
    ASSERT_TRUE(all);
    ASSERT_TRUE(roads) << roads.error().text();
    EXPECT_EQ(roads->second, all->second);
    ASSERT_EQ(roads->first.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const Polyline& got = roads->first[k];
        const Polyline& whole = all->first[2 * k + 1];
        EXPECT_TRUE(got.road);
        EXPECT_EQ(got.index, whole.index);
        EXPECT_EQ(got.points, whole.points);
    }

    // One road line read alone has the points of the reading of all; a range of one river, or
    // of two roads, is refused.
    const size_t record = bytes.size() / 4;
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        auto line =
            readRoadLine(Bytes(bytes, "RGN"), k * record, (k + 1) * record, TreSubdivision{}, 0);
        if (k % 2 == 0) {
            ASSERT_FALSE(line);
            EXPECT_EQ(line.error().text(), "RGN: no single road line at " + hex(k * record));
            continue;
        }
        ASSERT_TRUE(line) << line.error().text();
        EXPECT_EQ(*line, all->first[k].points);
    }
    auto two = readRoadLine(Bytes(bytes, "RGN"), record, 4 * record, TreSubdivision{}, 0);
    ASSERT_FALSE(two);
    EXPECT_EQ(two.error().text(), "RGN: no single road line at " + hex(record));

    // A road's extra bits are read past and not kept: its points are the whole reading's.
    const auto extra = polyline(0xC00000u, 0x00, w);
    const auto withBits =
        readShapes(Bytes(extra, "RGN"), 0, extra.size(), TreSubdivision{}, 0, false);
    const auto without =
        readShapes(Bytes(extra, "RGN"), 0, extra.size(), TreSubdivision{}, 0, false, true);
    ASSERT_TRUE(withBits);
    ASSERT_TRUE(without);
    ASSERT_EQ(without->first.size(), 1u);
    EXPECT_EQ(without->first[0].points, withBits->first[0].points);
    EXPECT_FALSE(withBits->first[0].extraBits.empty());
    EXPECT_TRUE(without->first[0].extraBits.empty());

    // A line passed over is still checked: its stream past the end fails the reading.
    auto cut = bytes;
    cut[8] = 200;
    auto refused = readShapes(Bytes(cut, "RGN"), 0, cut.size(), TreSubdivision{}, 0, false, true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "RGN: read past the end at 0xa");
}

// RGN read from a subdivision on, as a route reads it, holds bytes from that offset: its lines
// and their points read as in the whole subfile, at the same offsets, and so do its errors.
TEST(ReadShapes, APartOfTheSubfileReadsAsTheWhole) {
    const std::vector<uint8_t> bytes = riversAndRoads(onePointStream());
    const size_t record = bytes.size() / 4;
    const Bytes whole(bytes, "RGN");
    for (const bool roadsOnly : {false, true}) {
        SCOPED_TRACE(roadsOnly);
        const Bytes part(core::img::ReadBytes(bytes.begin() + record, bytes.end()), record, "RGN");
        const auto fromWhole =
            readShapes(whole, record, bytes.size(), TreSubdivision{}, 0, false, roadsOnly);
        const auto fromPart =
            readShapes(part, record, bytes.size(), TreSubdivision{}, 0, false, roadsOnly);
        ASSERT_TRUE(fromWhole);
        ASSERT_TRUE(fromPart) << fromPart.error().text();
        EXPECT_EQ(fromPart->second, fromWhole->second);
        ASSERT_EQ(fromPart->first.size(), fromWhole->first.size());
        for (size_t k = 0; k < fromPart->first.size(); ++k) {
            EXPECT_EQ(fromPart->first[k].points, fromWhole->first[k].points) << k;
            EXPECT_EQ(fromPart->first[k].label, fromWhole->first[k].label) << k;
        }
    }
    const Bytes part(core::img::ReadBytes(bytes.begin() + record, bytes.end()), record, "RGN");
    auto line = readRoadLine(part, 3 * record, 4 * record, TreSubdivision{}, 0);
    ASSERT_TRUE(line) << line.error().text();
    EXPECT_EQ(*line, *readRoadLine(whole, 3 * record, 4 * record, TreSubdivision{}, 0));
    // A stream running past the end fails at the subfile's offset, as the whole would.
    auto cut = bytes;
    cut[record + 8] = 200;
    const Bytes cutPart(core::img::ReadBytes(cut.begin() + record, cut.end()), record, "RGN");
    auto refused = readShapes(cutPart, record, cut.size(), TreSubdivision{}, 0, false, true);
    auto refusedWhole =
        readShapes(Bytes(cut, "RGN"), record, cut.size(), TreSubdivision{}, 0, false, true);
    ASSERT_FALSE(refused);
    ASSERT_FALSE(refusedWhole);
    EXPECT_EQ(refused.error().text(), refusedWhole.error().text());
}

// A delta of `bits` bits under its sign, a varying one escaping to larger values as the reader
// sums them: a field of value 2^(bits-1) adds 2^(bits-1) - 1 and a field follows.
void addDelta(BitWriter& w, int32_t delta, unsigned bits, DeltaSign sign) {
    if (sign != DeltaSign::signed_) {
        w.add(static_cast<uint32_t>(delta < 0 ? -delta : delta), bits);
        return;
    }
    const int32_t top = 1 << (bits - 1);
    const int32_t size = delta < 0 ? -delta : delta;
    const int32_t escapes = size == 0 ? 0 : (size - 1) / (top - 1);
    for (int32_t k = 0; k < escapes; ++k) w.add(static_cast<uint32_t>(top), bits);
    const int32_t rest = delta < 0 ? delta + escapes * (top - 1) : delta - escapes * (top - 1);
    w.add(static_cast<uint32_t>(rest) & ((1u << bits) - 1), bits);
}

TEST(ReadShapes, LongLinesWithEscapesEndsAndExtraBits) {
    struct Case {
        const char* name;
        DeltaSign lonSign, latSign;
        uint8_t base;  // 4 + 2 bits for a fixed sign, one more for a varying one
        bool extra;
        bool roadsOnly;
        unsigned shift;
        unsigned tail;  // bits after the last point, fewer than a point's deltas; 0xFF: its
                        // extra bit too is missing (read as 0 from the byte's rest, or the end)
        bool straight = false;  // every longitude delta the largest without an escape
    };
    const Case cases[] = {
        {"both varying, extra bits", DeltaSign::signed_, DeltaSign::signed_, 0x44, true, false, 0,
         3},
        {"both varying, passed over bits", DeltaSign::signed_, DeltaSign::signed_, 0x44, true, true,
         2, 0},
        {"fixed signs", DeltaSign::positive, DeltaSign::negative, 0x44, false, false, 1, 3},
        {"one of each, wide", DeltaSign::negative, DeltaSign::signed_, 0xF9, false, false, 0, 0},
        {"extra bit cut off", DeltaSign::positive, DeltaSign::signed_, 0x33, true, false, 0, 0xFF},
        // As far east as the stream can go, which the box of a line left unread must reach.
        {"straight out east", DeltaSign::signed_, DeltaSign::signed_, 0x0B, false, false, 0, 0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto widthOf = [](unsigned b, DeltaSign sign) {
            return (b < 10 ? b + 2 : 2 * b - 7) + (sign == DeltaSign::signed_ ? 1 : 0);
        };
        const unsigned lonBits = widthOf(c.base & 0x0F, c.lonSign);
        const unsigned latBits = widthOf(c.base >> 4, c.latSign);
        BitWriter w;
        for (DeltaSign sign : {c.lonSign, c.latSign}) {
            if (sign == DeltaSign::signed_) {
                w.add(0, 1);
            } else {
                w.add(1, 1);
                w.add(sign == DeltaSign::negative ? 1 : 0, 1);
            }
        }
        std::vector<MapPoint> points = {{-10 * (1 << c.shift), 10 * (1 << c.shift)}};
        std::vector<bool> extraBits;
        if (c.extra) {
            w.add(1, 1);
            extraBits.push_back(true);
        }
        uint32_t seed = 7;
        auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
        auto deltaOf = [&](unsigned bits, DeltaSign sign, size_t k) {
            if (c.straight) return bits == lonBits ? (1 << (bits - 1)) - 1 : 0;
            const int32_t limit = 1 << (sign == DeltaSign::signed_ ? bits - 1 : bits);
            // Every seventh delta of a varying sign escapes, once or twice.
            const int32_t size = sign == DeltaSign::signed_ && k % 7 == 3
                                     ? limit + static_cast<int32_t>(next()) % (2 * limit)
                                     : static_cast<int32_t>(next()) % (limit - 1);
            if (sign == DeltaSign::negative || (sign == DeltaSign::signed_ && next() % 2 == 0))
                return -size;
            return size;
        };
        for (size_t k = 0; k < 40; ++k) {
            const int32_t dlon = deltaOf(lonBits, c.lonSign, k);
            const int32_t dlat = deltaOf(latBits, c.latSign, k + 2);
            addDelta(w, dlon, lonBits, c.lonSign);
            addDelta(w, dlat, latBits, c.latSign);
            points.push_back({points.back().lat + dlat * (1 << c.shift),
                              points.back().lon + dlon * (1 << c.shift)});
            const bool last = k == 39 && c.tail == 0xFF;
            if (c.extra) extraBits.push_back(!last && k % 3 == 0);
            if (c.extra && !last) w.add(k % 3 == 0 ? 1 : 0, 1);
        }
        if (c.tail != 0xFF) w.add(0x5555, c.tail);
        // With the rest of the last byte, what follows the last point holds no further point.
        const size_t after = (c.tail == 0xFF ? 0 : c.tail) + (8 - w.bit % 8) % 8;
        ASSERT_LT(after, lonBits + latBits);
        auto bytes = polyline(c.extra ? 0xC00000 : 0x800000, c.base, w);
        const size_t size = bytes.size();
        TreSubdivision subdivision;
        auto got =
            readShapes(Bytes(bytes, "RGN"), 0, size, subdivision, c.shift, false, c.roadsOnly);
        ASSERT_TRUE(got) << got.error().text();
        ASSERT_EQ(got->first.size(), 1u);
        EXPECT_EQ(got->second, size);
        EXPECT_EQ(got->first[0].points, points);
        EXPECT_EQ(got->first[0].extraBits, c.roadsOnly ? std::vector<bool>{} : extraBits);

        // Read near a box: a road that may reach it is read, and one left unread lies wholly
        // inside the box given for it, which misses the box asked for.
        int32_t north = INT32_MIN, east = INT32_MIN, south = INT32_MAX, west = INT32_MAX;
        for (const MapPoint& p : points) {
            north = std::max(north, p.lat);
            south = std::min(south, p.lat);
            east = std::max(east, p.lon);
            west = std::min(west, p.lon);
        }
        const Bounds around{points[20].lat, points[20].lon, points[20].lat, points[20].lon};
        const Bounds past{north + 1, east + 1, north + 1, east + 1};  // the corner beyond
        const Bounds far{1 << 22, 1 << 22, (1 << 22) - 10, (1 << 22) - 10};
        const std::pair<const char*, Bounds> boxes[] = {
            {"around", around}, {"past", past}, {"far", far}};
        for (const auto& [name, box] : boxes) {
            SCOPED_TRACE(name);
            std::vector<UnreadLine> unread;
            auto near = readShapes(Bytes(bytes, "RGN"), 0, size, subdivision, c.shift, false, true,
                                   &box, &unread);
            ASSERT_TRUE(near) << near.error().text();
            ASSERT_EQ(near->first.size(), 1u);
            EXPECT_EQ(near->second, size);
            const Polyline& line = near->first[0];
            if (!line.unread) {
                EXPECT_EQ(line.points, points);
                EXPECT_TRUE(unread.empty());
                EXPECT_STRNE(name, "far");
                continue;
            }
            EXPECT_STRNE(name, "around");
            EXPECT_TRUE(line.points.empty());
            EXPECT_EQ(line.label, got->first[0].label);
            EXPECT_EQ(line.index, got->first[0].index);
            ASSERT_EQ(unread.size(), 1u);
            const Bounds& b = unread[0].box;
            EXPECT_TRUE(b.north >= north && b.south <= south && b.east >= east && b.west <= west);
            EXPECT_TRUE(b.north < box.south || b.south > box.north || b.east < box.west ||
                        b.west > box.east);
            EXPECT_EQ(unread[0].start, 0u);
            EXPECT_EQ(unread[0].end, size);
        }
    }
}

// A line whose deltas could carry it past the 32-bit range on one axis (the widest varying
// latitudes over the longest stream) is read, though its longitudes surely miss the box: its box
// would wrap round.
TEST(ReadShapes, ALineThatCouldReachPastTheRangeIsRead) {
    std::vector<uint8_t> bytes;
    put(bytes, 0, 0x80 | 0x06, 1);  // a two-byte stream length
    put(bytes, 1, 0x800123, 3);
    put(bytes, 4, 0, 2);
    put(bytes, 6, 0, 2);
    const size_t length = 65535;
    put(bytes, 8, length, 2);
    put(bytes, 10, 0xF0, 1);       // latitudes of 23 bits and a sign, longitudes of 2
    bytes.resize(11 + length, 0);  // deltas of 0
    bytes[11] = 0x01;              // longitudes positive, latitudes varying
    const Bounds east{10, 1 << 22, -10, (1 << 22) - 10};
    std::vector<UnreadLine> unread;
    auto got = readShapes(Bytes(bytes, "RGN"), 0, bytes.size(), TreSubdivision{}, 0, false, true,
                          &east, &unread);
    ASSERT_TRUE(got) << got.error().text();
    ASSERT_EQ(got->first.size(), 1u);
    EXPECT_EQ(got->first[0].unread, 0u);
    EXPECT_TRUE(unread.empty());
    EXPECT_GT(got->first[0].points.size(), 1u);
}

TEST(ReadShapes, DeltaWidthsOfTheBaseNibble) {
    // Base nibble b: b + 2 bits below 10, 2b - 7 from 10; fixed signs so the width is exact.
    for (auto [base, bits] : {std::pair{9u, 11u}, {10u, 13u}, {15u, 23u}}) {
        SCOPED_TRACE(base);
        BitWriter w;
        w.add(0b01, 2);
        w.add(0b01, 2);
        w.add(1, bits);
        w.add(1, bits);
        auto bytes = polyline(0, static_cast<uint8_t>(base | base << 4), w);
        auto got = readShapes(Bytes(bytes, "RGN"), 0, bytes.size(), TreSubdivision{}, 0, false);
        ASSERT_TRUE(got);
        ASSERT_EQ(got->first[0].points.size(), 2u);
        EXPECT_EQ(got->first[0].points[1], (MapPoint{-10 + 1, 10 + 1}));
    }
}

// The points of one line's stream read field by field, as the bits are laid out: the reading
// of many fields at once must give the same points whatever bytes follow the stream.
std::vector<MapPoint> pointsFieldByField(std::span<const uint8_t> stream, uint8_t base, bool extra,
                                         unsigned shift, MapPoint point,
                                         std::vector<bool>* extraBits) {
    BitStream bits(stream);
    auto signOf = [&] {
        if (!bits.has(1) || !bits.bit()) return DeltaSign::signed_;
        if (!bits.has(1)) return DeltaSign::positive;
        return bits.bit() ? DeltaSign::negative : DeltaSign::positive;
    };
    const DeltaSign lonSign = signOf(), latSign = signOf();
    auto widthOf = [](unsigned b, DeltaSign sign) {
        return (b < 10 ? b + 2 : 2 * b - 7) + (sign == DeltaSign::signed_ ? 1 : 0);
    };
    const unsigned lonBits = widthOf(base & 0x0F, lonSign), latBits = widthOf(base >> 4, latSign);
    std::vector<MapPoint> points = {point};
    if (extra) extraBits->push_back(bits.has(1) && bits.bit());
    auto step = [shift](int32_t from, int32_t delta) {
        return static_cast<int32_t>(static_cast<uint32_t>(from) +
                                    (static_cast<uint32_t>(delta) << shift));
    };
    while (bits.has(lonBits + latBits)) {
        const auto dlon = readDelta(bits, lonBits, lonSign);
        if (!dlon) break;
        const auto dlat = readDelta(bits, latBits, latSign);
        if (!dlat) break;
        point = {step(point.lat, *dlat), step(point.lon, *dlon)};
        points.push_back(point);
        if (!extra) continue;
        // A stream that ends right after the deltas leaves the point's bit at 0.
        const bool more = bits.has(1);
        extraBits->push_back(more && bits.bit());
        if (!more) break;
    }
    return points;
}

TEST(ReadShapes, RandomStreamsReadAsFieldByField) {
    uint64_t state = 79;
    auto next = [&](uint32_t below) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>((state >> 33) % below);
    };
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        // Narrow widths and few distinct bit values make escapes common; a long stream now and
        // then goes past the room kept for lines of usual length.
        const bool sparse = next(2) == 0;
        const size_t length = next(20) == 0 ? 3000 + next(3000) : next(48);
        BitWriter w;
        for (size_t k = 0; k < length; ++k)
            w.bytes.push_back(
                static_cast<uint8_t>(sparse ? next(256) & next(256) & next(256) : next(256)));
        // The sign bits, chosen apart from the rest.
        if (length > 0) w.bytes[0] = static_cast<uint8_t>((w.bytes[0] & 0xF0) | next(16));
        const uint8_t base = static_cast<uint8_t>(next(4) == 0 ? next(256) : next(3) * 0x11);
        const bool extra = next(2) == 0;
        const bool roadsOnly = next(2) == 0;
        const unsigned shift = next(5);
        std::vector<uint8_t> bytes;
        const bool wide = length > 255;
        put(bytes, 0, wide ? 0x86 : 0x06, 1);
        put(bytes, 1, 0x000123 | (extra ? 0xC00000 : 0x800000), 3);
        put(bytes, 4, 10, 2);
        put(bytes, 6, static_cast<uint16_t>(-10), 2);
        put(bytes, 8, length, wide ? 2 : 1);
        bytes.push_back(base);
        bytes.insert(bytes.end(), w.bytes.begin(), w.bytes.end());
        const size_t size = bytes.size();
        // What follows the record: nothing, ones, or bytes of every kind.
        const uint32_t after = next(3);
        const size_t tail = after == 0 ? 0 : next(16);
        for (size_t k = 0; k < tail; ++k)
            bytes.push_back(after == 1 ? 0xFF : static_cast<uint8_t>(next(256)));

        TreSubdivision subdivision;
        subdivision.lat = 1000;
        subdivision.lon = 2000;
        const MapPoint first{1000 + static_cast<int32_t>(-10 * (1 << shift)),
                             2000 + 10 * (1 << shift)};
        std::vector<bool> extraBits;
        const std::vector<MapPoint> points =
            pointsFieldByField(w.bytes, base, extra, shift, first, &extraBits);
        const Bounds everywhere{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        std::vector<UnreadLine> unread;
        auto got = readShapes(Bytes(bytes, "RGN"), 0, size, subdivision, shift, false, roadsOnly,
                              roadsOnly ? &everywhere : nullptr, &unread);
        ASSERT_TRUE(got) << got.error().text();
        ASSERT_EQ(got->first.size(), 1u);
        EXPECT_EQ(got->second, size);
        EXPECT_TRUE(unread.empty());
        ASSERT_EQ(got->first[0].points, points)
            << "base " << int{base} << ", " << length << " bytes, extra " << extra;
        EXPECT_EQ(got->first[0].extraBits, roadsOnly || !extra ? std::vector<bool>{} : extraBits);
    }
}

TEST(ReadPoints, RecordsWithAndWithoutSubtype) {
    std::vector<uint8_t> bytes;
    put(bytes, 0, 0x2A, 1);
    put(bytes, 1, 0x800000 | 0x400000 | 77, 3);
    put(bytes, 4, 1, 2);
    put(bytes, 6, 2, 2);
    put(bytes, 8, 0x05, 1);
    put(bytes, 9, 0x10, 1);
    put(bytes, 10, 3, 3);
    put(bytes, 13, static_cast<uint16_t>(-1), 2);
    put(bytes, 15, 0, 2);
    TreSubdivision subdivision;
    subdivision.lat = 100;
    subdivision.lon = 200;
    auto got = readPoints(Bytes(bytes, "RGN"), 0, bytes.size(), subdivision, 2);
    ASSERT_TRUE(got) << got.error().text();
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[0].type, 0x2A05u);
    EXPECT_EQ((*got)[0].label, 77u);
    EXPECT_TRUE((*got)[0].pointOfInterest);
    EXPECT_EQ((*got)[0].lon, 204);
    EXPECT_EQ((*got)[0].lat, 108);
    EXPECT_EQ((*got)[1].type, 0x1000u);
    EXPECT_EQ((*got)[1].lon, 196);
}

}  // namespace
}  // namespace pathwright::roads
