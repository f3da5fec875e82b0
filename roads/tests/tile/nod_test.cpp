// SPDX-License-Identifier: GPL-3.0-or-later
// The NOD walk on records made byte by byte: the forms mkgmap rarely or never writes, and the
// ways a damaged record fails without costing its neighbours.
#include "tile/nod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace pathwright::roads {
namespace {

void putLe(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int width) {
    if (bytes.size() < at + width) bytes.resize(at + width, 0);
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

constexpr uint64_t kTables = 0x200;  // NOD1 offset of the one centre's tables
constexpr int32_t kLat = 5000;       // the centre
constexpr int32_t kLon = 7000;

// A NOD of one routing centre: a 0x40-byte header, nodes below 0x200 in NOD1 and the centre's
// tables at 0x200. The centre shift is 9, so every node's link byte is 0.
struct HandNod {
    struct Road {
        uint32_t net1;
        uint8_t classByte;
    };
    std::vector<uint8_t> nod1 = std::vector<uint8_t>(kTables, 0xEE);
    std::vector<Road> roads = {{0x100, 0x4B}, {0x200, 0x21}, {0x300, 0x73}};
    std::vector<uint32_t> far;
    std::vector<uint8_t> c;

    void node(size_t q, const std::vector<uint8_t>& record) {
        std::copy(record.begin(), record.end(), nod1.begin() + static_cast<long>(q));
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> tables;
        const unsigned width = c.empty() ? 0 : c.size() < 256 ? 1 : 2;
        putLe(tables, 0, width, 1);
        putLe(tables, 1, static_cast<uint32_t>(kLon), 3);
        putLe(tables, 4, static_cast<uint32_t>(kLat), 3);
        putLe(tables, 7, roads.size(), 1);
        putLe(tables, 8, far.size(), 1);
        for (const Road& road : roads) {
            putLe(tables, tables.size(), road.net1, 3);
            putLe(tables, tables.size(), road.classByte, 1);
            putLe(tables, tables.size(), 0, 1);
        }
        for (uint32_t q : far) putLe(tables, tables.size(), q, 3);
        if (width) putLe(tables, tables.size(), c.size(), width);
        tables.insert(tables.end(), c.begin(), c.end());

        std::vector<uint8_t> all(0x40, 0);
        putLe(all, 0x15, 0x40, 4);
        putLe(all, 0x19, nod1.size() + tables.size(), 4);
        putLe(all, 0x21, 9, 1);
        putLe(all, 0x23, 5, 2);
        all.insert(all.end(), nod1.begin(), nod1.end());
        all.insert(all.end(), tables.begin(), tables.end());
        return all;
    }
};

// A node record with 12-bit deltas: link 0, the flags, then the packed position.
std::vector<uint8_t> record(uint8_t flags, int dlon, int dlat, std::vector<uint8_t> tail = {}) {
    std::vector<uint8_t> bytes = {0, flags, static_cast<uint8_t>(dlon & 0xFF),
                                  static_cast<uint8_t>(((dlon >> 8) & 0x0F) | ((dlat & 0x0F) << 4)),
                                  static_cast<uint8_t>((dlat >> 4) & 0xFF)};
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Every other node sits at longitude delta = its own NOD1 offset, so an edge's end names itself.
HandNod withTargets() {
    HandNod nod;
    for (size_t q : {0x10, 0x20, 0x80, 0x90, 0xA0, 0xB0, 0xD0})
        nod.node(q, record(0x00, static_cast<int>(q), 0));
    nod.far = {0x20, 0x20, 0x20, 0x20, 0x20, 0x90, 0x20, 0xA0};
    return nod;
}

const Bounds kWide{0x7FFFFF, 0x7FFFFF, -0x800000, -0x800000};

struct Walked {
    NodNetwork network;
    std::string debug;  // what ROADS_DEBUG printed
};

Walked walkBytes(const std::vector<uint8_t>& bytes, const std::vector<uint32_t>& seeds,
                 const Bounds& bounds) {
    ::setenv("ROADS_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    auto got = readNod1(Bytes(std::span<const uint8_t>(bytes), "NOD"), seeds, bounds);
    Walked out{{}, testing::internal::GetCapturedStderr()};
    ::unsetenv("ROADS_DEBUG");
    EXPECT_TRUE(got) << got.error().text();
    if (got) out.network = std::move(*got);
    return out;
}

// The walk of the hand-made NOD, whose records lie near its end, where each byte is read through
// the bounds check. The same walk with the NOD running on for a while after NOD1, as a real one
// does, reads its records unchecked; the two must agree in everything.
Walked walk(const HandNod& hand, std::vector<uint32_t> seeds, const Bounds& bounds = kWide) {
    std::vector<uint8_t> bytes = hand.bytes();
    Walked out = walkBytes(bytes, seeds, bounds);
    bytes.resize(bytes.size() + 2048, 0xEE);
    const Walked far = walkBytes(bytes, seeds, bounds);
    EXPECT_EQ(far.debug, out.debug);
    const NodNetwork& a = out.network;
    const NodNetwork& b = far.network;
    EXPECT_EQ(b.nodes.size(), a.nodes.size());
    for (size_t i = 0; i < std::min(a.nodes.size(), b.nodes.size()); ++i)
        EXPECT_TRUE(b.nodes[i].lat == a.nodes[i].lat && b.nodes[i].lon == a.nodes[i].lon &&
                    b.nodes[i].boundary == a.nodes[i].boundary)
            << "node " << i;
    EXPECT_EQ(b.edges.size(), a.edges.size());
    for (size_t i = 0; i < std::min(a.edges.size(), b.edges.size()); ++i) {
        const NodEdge& x = a.edges[i];
        const NodEdge& y = b.edges[i];
        EXPECT_TRUE(x.from == y.from && x.to == y.to && x.road == y.road && x.length == y.length &&
                    x.forward == y.forward && x.shortcut == y.shortcut)
            << "edge " << i;
    }
    EXPECT_EQ(b.restrictions, a.restrictions);
    EXPECT_EQ(b.unreadable, a.unreadable);
    EXPECT_TRUE(std::equal(a.classes.entries().begin(), a.classes.entries().end(),
                           b.classes.entries().begin(), b.classes.entries().end()));
    return out;
}

struct EdgeSeen {
    uint32_t to;  // NOD1 offset of the end
    uint32_t road;
    uint32_t length;
    bool forward;
    uint32_t from = 0x40;  // NOD1 offset of the start
    bool shortcut = false;
    bool operator==(const EdgeSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const EdgeSeen& e) {
    return out << "{" << hex(e.from) << " to " << hex(e.to) << ", road " << hex(e.road) << ", "
               << e.length << (e.forward ? ", forward" : "") << (e.shortcut ? ", shortcut" : "")
               << "}";
}

// The edges of the walk, or those starting at q.
std::vector<EdgeSeen> edgesFrom(const NodNetwork& network, std::optional<uint32_t> q = {}) {
    std::vector<EdgeSeen> out;
    for (const NodEdge& edge : network.edges) {
        const auto from = static_cast<uint32_t>(network.nodes[edge.from].lon - kLon);
        if (q && from != *q) continue;
        out.push_back({static_cast<uint32_t>(network.nodes[edge.to].lon - kLon), edge.road,
                       edge.length, edge.forward, from, edge.shortcut});
    }
    return out;
}

TEST(NodNodes, PositionsInBothWidths) {
    HandNod nod;
    nod.node(0x00, {0, 0x00, 0x34, 0x12, 0xAB});
    nod.node(0x10, {0, 0x28, 0x00, 0x80, 0xFF, 0x7F});  // wide: lon -32768, lat 32767; boundary
    auto got = walk(nod, {0x00, 0x10});
    ASSERT_EQ(got.network.nodes.size(), 2u);
    std::map<bool, NodNode> byBoundary;
    for (const NodNode& node : got.network.nodes) byBoundary[node.boundary] = node;
    EXPECT_EQ(byBoundary[false].lon, kLon + 564);
    EXPECT_EQ(byBoundary[false].lat, kLat - 1359);
    EXPECT_EQ(byBoundary[true].lon, kLon - 32768);
    EXPECT_EQ(byBoundary[true].lat, kLat + 32767);
    EXPECT_EQ(got.network.unreadable, 0u);
    // Table A's class bytes: speed class, one-way, road class and the second flag.
    EXPECT_EQ(got.network.classes.at(0x100), (RoadClass{3, 4, true, false, 0}));
    EXPECT_EQ(got.network.classes.at(0x300), (RoadClass{3, 7, false, false, 0}));
}

// A table A cut short by the end of NOD keeps the classes of its whole entries; the roads of
// the rest have none, and the node naming the table still reads.
TEST(NodClasses, ATableCutShortKeepsItsWholeEntries) {
    HandNod hand;
    hand.node(0x00, record(0x00, 5, 6));
    std::vector<uint8_t> bytes = hand.bytes();
    ASSERT_TRUE(hand.c.empty() && hand.far.empty());
    for (const size_t cut : {size_t{1}, size_t{3}, size_t{5}, size_t{6}}) {
        const std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - static_cast<long>(cut));
        const Walked got = walkBytes(shorter, {0x00}, kWide);
        EXPECT_EQ(got.network.nodes.size(), 1u) << cut;
        EXPECT_EQ(got.network.unreadable, 0u) << cut;
        EXPECT_EQ(got.network.classes.find(0x100) != nullptr, true) << cut;
        EXPECT_EQ(got.network.classes.find(0x200) != nullptr, cut < 6) << cut;
        EXPECT_EQ(got.network.classes.find(0x300), nullptr) << cut;
    }
    const Walked whole = walkBytes(bytes, {0x00}, kWide);
    ASSERT_NE(whole.network.classes.find(0x300), nullptr);
    EXPECT_EQ(*whole.network.classes.find(0x200), (RoadClass{1, 2, false, false, 0, true}));
}

TEST(NodArcs, DestinationsLengthsHeadingsAndCurves) {
    struct Case {
        const char* what;
        std::vector<uint8_t> arcs;  // after the position of the node at 0x40
        std::vector<EdgeSeen> edges;
    };
    const Case cases[] = {
        {"a local arc forward", {0x40, 0x80, 0x40, 0, 0x10, 0xAA}, {{0x80, 0x100, 0x10, true}}},
        {"a negative local delta", {0x00, 0xBF, 0xD0, 1, 0x07, 0xAA}, {{0x10, 0x200, 7, false}}},
        {"table B by the low bits", {0x40, 0xC5, 2, 0x01, 0xAA}, {{0x90, 0x300, 1, true}}},
        {"table B by the next byte", {0x40, 0xFF, 7, 0, 0x01, 0xAA}, {{0xA0, 0x100, 1, true}}},
        {"bits 8 and 9 of the length",
         {0x58, 0x80, 0x40, 0, 0x10, 0xAA},
         {{0x80, 0x100, 0x310, true}}},
        {"two length bytes", {0x78, 0x80, 0x40, 0, 0x85, 0x02, 0xAA}, {{0x80, 0x100, 0x85, true}}},
        // Three length bytes bring a curve; the second arc reads right only if it was skipped.
        {"three length bytes and a curve byte",
         {0x78, 0x00, 0x40, 0, 0xC1, 0x00, 0x01, 0xAA, 0x25, 0x40, 0x80, 0x60, 0x09},
         {{0x80, 0x100, 0x4001, true}, {0xA0, 0x100, 9, true, 0x80, true}}},
        {"a curve of two bytes",
         {0x60, 0x00, 0x40, 0, 0x03, 0xAA, 0x10, 0x01, 0x40, 0x80, 0x60, 0x09},
         {{0x80, 0x100, 3, true}, {0xA0, 0x100, 9, true, 0x80, true}}},
        {"a length of D below 0x80 and a curve",
         {0x78, 0x80, 0x40, 0, 0x05, 0x01, 0xAA, 0x30},
         {{0x80, 0x100, 0x85, true}}},
        // Packed headings: one byte after the first and third arcs, none after the second.
        {"packed headings",
         {0xC0, 0x00, 0x40, 0, 0x01, 0xAA, 0xC0, 0x00, 0x50, 1, 0x02, 0xC0, 0x80, 0x60, 2, 0x03,
          0xAA},
         {{0x80, 0x100, 1, true}, {0x90, 0x200, 2, true}, {0xA0, 0x300, 3, true}}},
        // A change of direction without a road index takes a heading byte; an arc that keeps
        // both is a shortcut on from the end of the arc before, without one.
        {"direction changes bring headings",
         {0x40, 0x00, 0x40, 0, 0x01, 0xAA, 0x00, 0x00, 0x50, 0x02, 0xAA, 0x00, 0x80, 0x60, 0x03},
         {{0x80, 0x100, 1, true}, {0x90, 0x100, 2, false}, {0xA0, 0x100, 3, false, 0x90, true}}},
        {"shortcuts follow one another along the road",
         {0x40, 0x00, 0x40, 0, 0x01, 0xAA, 0x40, 0x00, 0x50, 0x02, 0x40, 0x80, 0x60, 0x03},
         {{0x80, 0x100, 1, true},
          {0x90, 0x100, 2, true, 0x80, true},
          {0xA0, 0x100, 3, true, 0x90, true}}},
        {"a road outside table A is read, not kept",
         {0x40, 0x00, 0x40, 9, 0x01, 0xAA, 0xC0, 0x80, 0x50, 1, 0x02, 0xAA},
         {{0x90, 0x200, 2, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandNod nod = withTargets();
        nod.node(0x40, record(0x40, 0x40, 0, c.arcs));
        auto got = walk(nod, {0x40});
        EXPECT_EQ(got.network.unreadable, 0u);
        EXPECT_EQ(got.debug, "");
        EXPECT_EQ(edgesFrom(got.network), c.edges);
    }
}

TEST(NodArcs, ABadNodeCostsItselfAndTheArcsThatTouchIt) {
    struct Case {
        const char* what;
        uint32_t at;
        std::vector<uint8_t> arcs;
        const char* text;
    };
    // Arcs of three bytes to table B entry 0, none marked last.
    std::vector<uint8_t> endless = {0x40, 0x40, 0, 1, 0xAA};
    for (int i = 0; i < 64; ++i) endless.insert(endless.end(), {0x40, 0x40, 1});
    const Case cases[] = {
        {"one byte before the first node",
         0x00,
         {0x40, 0xBF, 0xFF, 0, 1, 0xAA},
         "NOD: an arc to before the first node"},
        {"past the last node",
         0x40,
         {0x40, 0x9F, 0xFF, 0, 1, 0xAA},
         "NOD: an arc to past the last node"},
        {"past table B",
         0x40,
         {0x40, 0xC8, 0, 1, 0xAA},
         "NOD: an arc names a node past the end of table B"},
        {"arcs that do not end", 0x100, endless, "NOD: a node whose arcs do not end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandNod nod = withTargets();
        nod.node(c.at, record(0x40, static_cast<int>(c.at), 0, c.arcs));
        // The good node at 0xB0 names the bad one, so its arc goes with it.
        const int d = static_cast<int>(c.at) - 0xB0;
        nod.node(0xB0, record(0x40, 0xB0, 0,
                              {0x40, static_cast<uint8_t>((d >> 8) & 0x3F),
                               static_cast<uint8_t>(d & 0xFF), 0, 1, 0xAA, 0xC0, 0x80, 0x20, 1,
                               0x01, 0xAA}));
        auto got = walk(nod, {0xB0});
        EXPECT_EQ(got.network.unreadable, 1u);
        EXPECT_EQ(edgesFrom(got.network, 0xB0),
                  (std::vector<EdgeSeen>{{0xD0, 0x200, 1, true, 0xB0}}));
        const std::string head = "node at " + hex(c.at) + " (named by 0xb0): " + c.text + ": [";
        EXPECT_EQ(got.debug.substr(0, head.size()), head);
        EXPECT_EQ(got.debug.back(), '\n');
    }
}

TEST(NodNodes, ANodeOutsideItsTileIsLeftOut) {
    HandNod nod = withTargets();
    nod.node(0x10, record(0x00, 0x10, -2000));  // 2000 units south, 256 are allowed
    nod.node(0x40, record(0x40, 0x40, 0,
                          {0x40, 0x3F, 0xD0, 0, 1, 0xAA, 0xC0, 0x80, 0x40, 1, 0x01, 0xAA}));
    auto got = walk(nod, {0x40}, Bounds{kLat + 10, kLon + 300, kLat - 10, kLon - 10});
    EXPECT_EQ(got.network.nodes.size(), 2u);
    EXPECT_EQ(got.network.unreadable, 1u);
    EXPECT_EQ(edgesFrom(got.network, 0x40), (std::vector<EdgeSeen>{{0x80, 0x200, 1, true}}));
    EXPECT_EQ(got.debug,
              "node at 0x10 (named by 0x40): NOD: a node outside its tile: [00, 00, 10, 00, 83, "
              "ee, ee, ee, ee, ee, ee, ee, ee, ee, ee, ee, 00, 00, 20, 00, 00, ee, ee, ee]\n");
}

// Records that overlap (only a damaged NOD has them) can start a few bytes apart; each node
// keeps its own index, whichever was decoded first.
TEST(NodNodes, NodesOfOverlappingRecordsKeepTheirOwnArcs) {
    for (bool laterFirst : {false, true}) {
        SCOPED_TRACE(laterFirst ? "the later record first" : "the earlier record first");
        HandNod nod = withTargets();
        // At 0x12, a node at longitude delta 0x12; at 0x10, one whose position is the later
        // record's first three bytes: longitude delta 0, latitude 0x120.
        nod.node(0x10, {0, 0x00, 0, 0x00, 0x12, 0x00, 0x00});
        // The node at 0x40 names both, in the order asked for: the later named is decoded first.
        const uint8_t first = laterFirst ? 0xD0 : 0xD2;
        const uint8_t second = laterFirst ? 0xD2 : 0xD0;
        nod.node(0x40,
                 record(0x40, 0x40, 0,
                        {0x40, 0x3F, first, 0, 0x01, 0xAA, 0xC0, 0xBF, second, 1, 0x02, 0xAA}));
        auto got = walk(nod, {0x40});
        ASSERT_EQ(got.network.nodes.size(), 3u);
        EXPECT_EQ(got.network.unreadable, 0u);
        std::vector<std::pair<int32_t, int32_t>> ends;
        for (const NodEdge& edge : got.network.edges)
            ends.emplace_back(got.network.nodes[edge.to].lon - kLon,
                              got.network.nodes[edge.to].lat - kLat);
        const std::pair<int32_t, int32_t> earlier{0, 0x120}, later{0x12, 0};
        EXPECT_EQ(ends, (std::vector<std::pair<int32_t, int32_t>>{laterFirst ? earlier : later,
                                                                  laterFirst ? later : earlier}));
    }
}

// The walk starts from the roads' first nodes, every NOD2 record's when the records fill NOD2
// exactly, and the boundary nodes of NOD3: in order and once each, those past NOD1 last.
TEST(NodSeeds, RoadsNod2AndNod3InOrderOnceEach) {
    for (bool wholeNod2 : {true, false}) {
        SCOPED_TRACE(wholeNod2 ? "records filling NOD2" : "NOD2 one byte longer");
        std::vector<uint8_t> nod(0x40, 0);
        putLe(nod, 0x15, 0x40, 4);
        putLe(nod, 0x19, 0x100, 4);
        nod.resize(0x140, 0);
        // NOD2: records of u8 flags, u24 first node, u16 bit count 0; the last flagged 0x80.
        const uint32_t nod2[] = {0x30, 0x10, 0x40, 0x30};
        for (size_t i = 0; i < 4; ++i) {
            putLe(nod, nod.size(), i == 3 ? 0x80 : 0, 1);
            putLe(nod, nod.size(), nod2[i], 3);
            putLe(nod, nod.size(), 0, 2);
        }
        putLe(nod, 0x25, 0x140, 4);
        putLe(nod, 0x29, 24 + (wholeNod2 ? 0 : 1), 4);
        if (!wholeNod2) putLe(nod, nod.size(), 0, 1);
        // NOD3: 9-byte records naming a node at bytes 6 to 8.
        const uint64_t nod3At = nod.size();
        for (uint32_t q : {0x200u, 0x05u, 0x200u, 0x10u}) {
            putLe(nod, nod.size(), 0, 6);
            putLe(nod, nod.size(), q, 3);
        }
        putLe(nod, 0x31, nod3At, 4);
        putLe(nod, 0x35, 36, 4);
        putLe(nod, 0x39, 9, 2);
        std::vector<NetRoads::Entry> entries(3);
        entries[0] = {0x100, NetRoad{}};
        entries[0].second.hasRoutingData = true;
        entries[0].second.nod2Offset = 0;  // 0x30
        entries[1] = {0x200, NetRoad{}};
        entries[1].second.hasRoutingData = true;
        entries[1].second.nod2Offset = 6;  // 0x10
        entries[2] = {0x300, NetRoad{}};   // no routing data: not a seed
        entries[2].second.nod2Offset = 12;
        const NetRoads roads = NetRoads::ofOrdered(std::move(entries));
        auto seeds = nodSeeds(Bytes(std::span<const uint8_t>(nod), "NOD"), roads);
        ASSERT_TRUE(seeds) << seeds.error().text();
        EXPECT_EQ(*seeds, wholeNod2 ? (std::vector<uint32_t>{0x05, 0x10, 0x30, 0x40, 0x200})
                                    : (std::vector<uint32_t>{0x05, 0x10, 0x30, 0x200}));
    }
}

NodTables tablesOf(const Bytes& nod) {
    NodTables t;
    t.nod = &nod;
    t.nod1Offset = 0x40;
    t.at = kTables;
    t.aCount = 3;
    t.bCount = 8;
    t.aSize = 5;
    t.cStart = kTables + 9 + 3 * 5 + 8 * 3 + 1;
    t.cSize = nod.size() - 0x40 - t.cStart;
    return t;
}

TEST(NodRestrictions, ReadFromTableC) {
    struct Case {
        const char* what;
        std::vector<uint8_t> c;
        uint64_t at;
        std::optional<NodRestriction> restriction;
        const char* error;
    };
    const Case cases[] = {
        {"two roads: three nodes, one of them in the same centre",
         {0, 0x40, 0, 0x30, 0x80, 5, 0, 7, 0, 2, 0},
         0,
         NodRestriction{{kTables - 0x30, 0x90, 0xA0}, {0x300, 0x100}, {0, 0}},
         nullptr},
        {"an exceptions byte and flags",
         {9, 9, 0, 0x4E, 0, 0x01, 5, 0, 7, 0, 6, 0, 1, 2},
         2,
         NodRestriction{{0x90, 0xA0, 0x20}, {0x200, 0x300}, {0x06, 0x01}},
         nullptr},
        {"no roads", {0, 0x08, 0, 0, 0, 0}, 0, std::nullopt, nullptr},
        {"more roads than table C holds", {0, 0x60, 0, 0, 0, 0}, 0, std::nullopt, nullptr},
        {"a road outside table A", {0, 0x20, 0, 5, 0, 7, 0, 3}, 0, std::nullopt, nullptr},
        {"past the end of table C",
         {0, 0x20, 0, 5, 0, 7, 0, 3},
         6,
         std::nullopt,
         "NOD: a restriction past the end of table C"},
        {"a node before the first node",
         {0, 0x20, 0, 0x01, 0x83, 7, 0, 0},
         0,
         std::nullopt,
         "NOD: a restriction's node before the first node"},
        {"a node past table B",
         {0, 0x20, 0, 8, 0, 7, 0, 0},
         0,
         std::nullopt,
         "NOD: an arc names a node past the end of table B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandNod hand = withTargets();
        hand.c = c.c;
        const std::vector<uint8_t> bytes = hand.bytes();
        const Bytes nod(std::span<const uint8_t>(bytes), "NOD");
        auto got = readRestriction(tablesOf(nod), c.at);
        if (c.error) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().text(), c.error);
            continue;
        }
        ASSERT_TRUE(got) << got.error().text();
        EXPECT_EQ(*got, c.restriction);
    }
}

TEST(NodRestrictions, ReferencesWidenWithTableCAndTwoNodesNamingOneGiveOne) {
    HandNod nod = withTargets();
    nod.c.assign(200, 0);
    // At 5: two roads, from 0x90 over 0xA0 to 0x20.
    const std::vector<uint8_t> ban = {0, 0x40, 0, 5, 0, 7, 0, 6, 0, 1, 2};
    std::copy(ban.begin(), ban.end(), nod.c.begin() + 5);
    // 0x90 and 0xA0 both name it, with two-byte references (0x8005: the last one, at 5).
    nod.node(0x90, record(0x50, 0x90, 0, {0x40, 0x80, 0x10, 1, 1, 0xAA, 0x05, 0x80}));
    nod.node(0xA0, record(0x50, 0xA0, 0, {0x40, 0xFF, 6, 2, 1, 0xAA, 0x05, 0x80}));
    auto got = walk(nod, {0x90});
    EXPECT_EQ(got.network.unreadable, 0u);
    ASSERT_EQ(got.network.restrictions.size(), 1u);
    const NodRestriction& r = got.network.restrictions[0];
    std::vector<int32_t> offsets;
    for (uint32_t n : r.nodes) offsets.push_back(got.network.nodes[n].lon - kLon);
    EXPECT_EQ(offsets, (std::vector<int32_t>{0x90, 0xA0, 0x20}));
    EXPECT_EQ(r.roads, (std::vector<uint32_t>{0x200, 0x300}));
}

// Centres' tables name a road again and again, in no order: a road keeps the class given last,
// and one no table names has none.
TEST(NodClasses, TheLastOfARoadsEntriesIsItsClass) {
    auto cls = [](uint8_t speed) { return RoadClass{speed, 1, false, false, 0, true}; };
    const RoadClasses classes = RoadClasses::of({{0x300, cls(1)},
                                                 {0x100, cls(2)},
                                                 {0x300, cls(3)},
                                                 {0x200, cls(4)},
                                                 {0x100, cls(5)},
                                                 {0x300, cls(6)}});
    EXPECT_EQ(classes.size(), 3u);
    const std::pair<uint32_t, int> expected[] = {{0x100, 5}, {0x200, 4},  {0x300, 6},
                                                 {0x0, -1},  {0x150, -1}, {0x400, -1}};
    for (const auto& [road, speed] : expected) {
        const RoadClass* found = classes.find(road);
        if (speed < 0) {
            EXPECT_EQ(found, nullptr) << road;
            EXPECT_THROW(classes.at(road), std::out_of_range) << road;
        } else {
            ASSERT_NE(found, nullptr) << road;
            EXPECT_EQ(found->speedClass, speed) << road;
        }
    }
    EXPECT_TRUE(RoadClasses::of({}).empty());
}

// Roads of table A have 22 bits; entries that agree in some bytes of the road and differ in
// others still keep the last given for each.
TEST(NodClasses, RoadsOfEveryWidthKeepTheirLastClass) {
    std::vector<std::pair<uint32_t, RoadClass>> entries;
    std::map<uint32_t, uint8_t> last;
    uint32_t state = 12345;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245u + 12345u;
        // A few roads named often, spread over all three bytes, and some named once.
        const uint32_t road =
            i % 3 == 0 ? (state >> 8) & 0x3FFFFF : (state >> 24 & 0x1F) * 0x10101u & 0x3FFFFF;
        const auto speed = static_cast<uint8_t>(state >> 5 & 7);
        entries.push_back({road, RoadClass{speed, 0, false, false, 0, true}});
        last[road] = speed;
    }
    const RoadClasses classes = RoadClasses::of(entries);
    ASSERT_EQ(classes.size(), last.size());
    for (const auto& [road, speed] : last) {
        const RoadClass* found = classes.find(road);
        ASSERT_NE(found, nullptr) << road;
        EXPECT_EQ(found->speedClass, speed) << road;
    }
}

// A lookup from a hint answers as a search does whatever the hint and the order of the
// lookups: in road order (the hint's use), backwards, far ahead, for roads not there and past
// the ends, and from a hint past the table.
TEST(NodClasses, AHintedLookupAnswersAsASearch) {
    std::vector<std::pair<uint32_t, RoadClass>> entries;
    for (uint32_t k = 0; k < 40; ++k)
        entries.push_back({0x10 + k * 7 + (k % 3),
                           RoadClass{static_cast<uint8_t>(k % 8), 0, false, false, 0, true}});
    const RoadClasses classes = RoadClasses::of(entries);
    std::vector<uint32_t> ascending;
    for (uint32_t road = 0; road < 0x150; ++road) ascending.push_back(road);
    std::vector<uint32_t> descending(ascending.rbegin(), ascending.rend());
    std::vector<uint32_t> jumping;
    for (uint32_t k = 0; k < 200; ++k) jumping.push_back((k * 97 + 13) % 0x150);
    const struct {
        const char* name;
        const std::vector<uint32_t>& roads;
        size_t start;
    } cases[] = {{"ascending", ascending, 0},
                 {"descending", descending, 0},
                 {"jumping", jumping, 0},
                 {"from past the end", ascending, 1000},
                 {"from the middle", descending, 20}};
    for (const auto& c : cases) {
        size_t hint = c.start;
        size_t found = 0;
        for (uint32_t road : c.roads) {
            const RoadClass* hinted = classes.find(road, hint);
            ASSERT_EQ(hinted, classes.find(road)) << c.name << " " << road;
            found += hinted != nullptr ? 1 : 0;
        }
        // Every road of the table is met by the walks over all roads.
        if (c.roads.size() == ascending.size()) {
            EXPECT_EQ(found, 40u) << c.name;
        }
    }
    ASSERT_EQ(classes.entries().size(), 40u);
    EXPECT_TRUE(std::is_sorted(classes.entries().begin(), classes.entries().end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
    size_t hint = 0;
    EXPECT_EQ(RoadClasses::of({}).find(5, hint), nullptr);
}

}  // namespace
}  // namespace pathwright::roads
