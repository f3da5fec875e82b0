// SPDX-License-Identifier: GPL-3.0-or-later
#include "tile/tile_roads.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "logging/roads_log.h"
#include "tile/sorted_polylines.h"

namespace pathwright::roads {
namespace {

// A whole number in decimal digits with an optional leading +; anything else is ignored.
std::optional<uint64_t> levelFromEnvironment() {
    const char* text = std::getenv("ROADS_LEVEL");
    if (text == nullptr) return std::nullopt;
    const char* digits = text[0] == '+' ? text + 1 : text;
    if (*digits == '\0') return std::nullopt;
    uint64_t value = 0;
    for (const char* c = digits; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(*c - '0');
    }
    return value;
}

// The nodes walked past the roads near a box: what the roads near the box join to beyond it,
// which mostly shows the part a route's ends lie on to be as large as the search asks for.
constexpr size_t kNodesBeyond = 2048;
// A node takes 25 to 30 bytes of NOD1: a tile of fewer than about three times the nodes walked
// past the roads near a box is walked whole.
constexpr uint64_t kPartialWalkBytes = 80;
// RGN's header up to the fields read: 0x15 u32 data offset, 0x19 u32 data length.
constexpr uint64_t kRgnHead = 0x1D;

struct Nod {
    std::shared_ptr<const Bytes> bytes;
    NodHeader header;
};

// Each road polyline as its label above and its place below, in that order: a stable radix
// sort over the label's bits, as a tile of a large map has tens of thousands of them and a
// comparison sort was a tenth of reading it.
std::vector<uint64_t> roadLinesByLabel(const std::vector<Polyline>& lines) {
    std::vector<uint64_t> order;
    order.reserve(lines.size());
    uint32_t widest = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].road) {
            order.push_back(uint64_t{lines[i].label} << 32 | i);
            widest |= lines[i].label;
        }
    // As few passes as digits of at most 11 bits take, the label's bits shared out evenly among
    // them: the counts to clear and add up cost as much as the keys on a small tile.
    constexpr unsigned kWidest = 11;
    const auto bits = static_cast<unsigned>(std::bit_width(widest));
    const unsigned passes = (bits + kWidest - 1) / kWidest;
    const unsigned digitBits = passes == 0 ? 0 : (bits + passes - 1) / passes;
    std::vector<uint64_t> other(order.size());
    std::array<uint32_t, size_t{1} << kWidest> counts{};
    const size_t countsUsed = size_t{1} << digitBits;
    for (unsigned pass = 0; pass < passes; ++pass) {
        const unsigned shift = 32 + pass * digitBits;
        std::fill_n(counts.begin(), countsUsed, 0);
        auto digit = [&](uint64_t key) { return (key >> shift) & (countsUsed - 1); };
        for (uint64_t key : order) ++counts[digit(key)];
        uint32_t sum = 0;
        for (size_t d = 0; d < countsUsed; ++d) sum += std::exchange(counts[d], sum);
        for (uint64_t key : order) other[counts[digit(key)]++] = key;
        order.swap(other);
    }
    return order;
}

// The network of every node the tile's NOD reaches; a walk that fails throws.
NodNetwork wholeNetwork(const Bytes& nod, const NetRoads& roads, const Bounds& bounds,
                        const std::string& described) {
    auto seeds = nodSeeds(nod, roads);
    if (!seeds) throw ReadFailure(seeds.error());
    auto network = readNod1(nod, *seeds, bounds);
    if (!network) throw ReadFailure(network.error());
    if (network->unreadable > 0)
        logging::errorOfKind("tile nodes unreadable",
                             "roads: " + std::to_string(network->unreadable) +
                                 " routing nodes of the tile " + described +
                                 " could not be read; routes there go around them");
    return std::move(*network);
}

// Whether every arc between two nodes the walk decoded, but for shortcuts, has its reverse
// along the same road, as mkgmap writes them: only then does a node the walk did not decode
// reach the part it did through a node whose arcs say so.
bool pairedArcs(const NodNetwork& network) {
    // A node's own arcs come side by side, in the order of the nodes, as the walk decodes them:
    // between them lie only shortcuts. So each node's arcs start where the one before ended.
    const size_t nodes = network.nodes.size();
    std::vector<uint32_t> first(nodes + 1, 0);
    size_t filled = 0;
    for (size_t e = 0; e < network.edges.size(); ++e) {
        const NodEdge& edge = network.edges[e];
        if (edge.shortcut || edge.from >= nodes) continue;
        // Out of order, which the walk never gives: walked whole, as if unpaired.
        if (edge.from + 1 < filled) return false;
        while (filled <= edge.from) first[filled++] = static_cast<uint32_t>(e);
    }
    while (filled <= nodes) first[filled++] = static_cast<uint32_t>(network.edges.size());
    for (const NodEdge& edge : network.edges) {
        if (edge.shortcut || edge.from >= nodes) continue;
        if (edge.to >= nodes) return false;
        bool paired = false;
        for (uint32_t k = first[edge.to]; k < first[edge.to + 1] && !paired; ++k) {
            const NodEdge& back = network.edges[k];
            paired = !back.shortcut && back.from == edge.to && back.to == edge.from &&
                     back.road == edge.road;
        }
        if (!paired) return false;
    }
    return true;
}

}  // namespace

std::vector<uint32_t> roadsMaybeNear(const TileRoads& tile, const Bounds& near) {
    // The first listed of two with one key, as the placing finds it.
    const SortedPolylines polylines(tile.polylines);
    std::vector<uint32_t> out;
    for (const auto& [label, road] : tile.roads) {
        Bounds drawn{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
        for (const RoadSegments::Segment& segment : road.segments) {
            const Polyline* found = polylines.find(segment);
            if (found == nullptr) continue;
            const Polyline& line = *found;
            const auto k = static_cast<size_t>(found - tile.polylines.data());
            if (const UnreadLine* unread = unreadLine(tile, k)) {
                drawn = {std::max(drawn.north, unread->box.north),
                         std::max(drawn.east, unread->box.east),
                         std::min(drawn.south, unread->box.south),
                         std::min(drawn.west, unread->box.west)};
                continue;
            }
            for (const MapPoint& p : line.points)
                drawn = {std::max(drawn.north, p.lat), std::max(drawn.east, p.lon),
                         std::min(drawn.south, p.lat), std::min(drawn.west, p.lon)};
        }
        const bool nowhere = drawn.north < drawn.south;
        if (nowhere || !(drawn.east < near.west || drawn.west > near.east ||
                         drawn.north < near.south || drawn.south > near.north))
            out.push_back(label);
    }
    return out;
}

bool walkNear(TileRoads& tile, const Bounds& near) {
    if (!tile.nod) return false;
    const std::vector<uint32_t> follow = roadsMaybeNear(tile, near);
    // A box over a third of the tile's roads is mostly a route that leaves it, which reads the
    // tile whole after: walked in part first, it would be walked twice.
    if (follow.size() * 3 > tile.roads.size()) return false;
    auto seeds = nodSeeds(*tile.nod, tile.roads, &follow);
    if (!seeds) return false;
    auto network = readNod1(*tile.nod, *seeds, tile.tre.bounds, &follow, kNodesBeyond);
    // A walk that fails or meets an arc without its reverse is walked whole, as the part walked
    // cannot show what reaches it from the rest.
    if (!network || !pairedArcs(*network)) return false;
    tile.network = std::move(*network);
    return true;
}

bool completeNetwork(TileRoads& tile, const std::string& described) {
    if (!tile.network || !tile.network->partial) return true;
    if (!tile.nod) return false;
    try {
        tile.network = wholeNetwork(*tile.nod, tile.roads, tile.tre.bounds, described);
    } catch (const ReadFailure&) {
        return false;
    }
    tile.nod.reset();
    return true;
}

std::optional<size_t> chosenLevel(size_t levelCount) {
    if (levelCount == 0) return std::nullopt;
    auto asked = levelFromEnvironment();
    if (!asked) return levelCount - 1;
    if (*asked >= levelCount) return std::nullopt;
    return static_cast<size_t>(*asked);
}

RoadResult<TileRoads> readTileFrom(const TileSource& source, const Bounds* near) {
    TileRoads tile;
    tile.tileName = source.name();

    auto treBytes = source.readUnzeroed("TRE");
    if (!treBytes) return treBytes.error();
    auto tre = readTre(Bytes(std::move(*treBytes), "TRE"));
    if (!tre) return tre.error();
    tile.tre = std::move(*tre);

    // RGN's header, then only its bytes from the first subdivision of the level read: the other
    // levels come first and are a third of it.
    auto rgnHead = source.readPart("RGN", 0, kRgnHead);
    if (!rgnHead) return rgnHead.error();

    return guarded([&]() -> TileRoads {
        const Bytes head(std::move(rgnHead->bytes), "RGN");
        head.checkSignature("RGN");
        const uint64_t dataAt = head.u32(0x15);
        const uint64_t dataLength = head.u32(0x19);
        const Tre& t = tile.tre;
        if (t.levels.empty()) throw ReadFailure(RoadError::message("TRE: no levels"));
        auto level = chosenLevel(t.levels.size());
        // A level the tile does not have is an error rather than a quiet fallback: the setting
        // is for looking at one level, and another level's roads would mislead.
        if (!level)
            throw ReadFailure(
                RoadError::message("TRE: no level " + std::string(std::getenv("ROADS_LEVEL"))));
        const unsigned shift = shiftOf(t.levels[*level]);
        const bool debug = std::getenv("ROADS_DEBUG") != nullptr;

        auto withLines = [&](const TreSubdivision& s) {
            return s.level == *level && (s.content & 0x40) != 0;
        };
        // Every read of the level's lines lies at or after the start of its subdivision.
        uint64_t from = UINT64_MAX;
        for (const TreSubdivision& s : t.subdivisions)
            if (withLines(s)) from = std::min(from, addOffsets(dataAt, s.rgnOffset));
        std::optional<Bytes> rgn;
        {
            auto part = source.readPart("RGN", from, UINT64_MAX);
            if (!part) throw ReadFailure(part.error());
            rgn.emplace(std::move(part->bytes), part->start, "RGN");
        }
        // Where an offset of RGN lies in the bytes read.
        auto held = [&](uint64_t offset) {
            expect(offset >= rgn->base(), "a line before the bytes read");
            return offset - rgn->base();
        };

        // The list is sized once from the records' headers: grown line by line, it copied and
        // faulted in every page of itself several times over.
        // Where a subdivision's records lie in RGN: up to the next one's, or to the data's end.
        auto recordsOf = [&](size_t i) -> std::pair<uint64_t, uint64_t> {
            return {addOffsets(dataAt, t.subdivisions[i].rgnOffset),
                    i + 1 < t.subdivisions.size()
                        ? addOffsets(dataAt, t.subdivisions[i + 1].rgnOffset)
                        : addOffsets(dataAt, dataLength)};
        };
        auto linesOf = [&](size_t i) -> std::optional<ByteRange> {
            const TreSubdivision& s = t.subdivisions[i];
            if (!withLines(s)) return std::nullopt;
            const auto [first, end] = recordsOf(i);
            auto ranges = chunkRanges(*rgn, first, end, s.content);
            if (!ranges) return std::nullopt;
            return (*ranges)[2];
        };
        size_t lineCount = 0;
        try {
            for (size_t i = 0; i < t.subdivisions.size(); ++i)
                if (auto lines = linesOf(i))
                    lineCount += countRoadLines(rgn->all(), held(lines->start), held(lines->end));
        } catch (const ReadFailure&) {
            // Only a hint: the reading below meets the fault and says what it is.
        }
        tile.polylines.reserve(lineCount);
        for (size_t i = 0; i < t.subdivisions.size(); ++i) {
            const TreSubdivision& s = t.subdivisions[i];
            if (!withLines(s)) continue;
            const auto [first, end] = recordsOf(i);
            auto ranges = chunkRanges(*rgn, first, end, s.content);
            if (!ranges) throw ReadFailure(ranges.error());
            const ByteRange lines = *(*ranges)[2];
            std::vector<UnreadLine> unread;
            const size_t before = tile.polylines.size();
            auto shapes = readShapes(*rgn, lines.start, lines.end, s, shift, false, true, near,
                                     &unread, &tile.polylines);
            if (!shapes) throw ReadFailure(shapes.error());
            // Each line left unread comes to know its place in the tile's list.
            for (size_t k = before; k < tile.polylines.size(); ++k)
                if (uint32_t& mark = tile.polylines[k].unread; mark != 0) {
                    tile.unread.push_back(
                        {static_cast<uint32_t>(k), static_cast<uint32_t>(i), unread[mark - 1]});
                    mark = static_cast<uint32_t>(tile.unread.size());
                }
            if (debug && shapes->second != lines.end) {
                char content[8];
                std::snprintf(content, sizeof content, "0x%02x", s.content);
                std::fprintf(stderr,
                             "subdivision %u: polylines %s..%s but parsing ended at %s (contents "
                             "%s, subdivision %s..%s)\n",
                             unsigned{s.number}, hex(lines.start).c_str(), hex(lines.end).c_str(),
                             hex(shapes->second).c_str(), content, hex(first).c_str(),
                             hex(end).c_str());
            }
        }

        if (!tile.unread.empty()) {
            // Only the records of the lines left unread are kept, side by side: the rest of RGN
            // (shapes, points, other levels) is most of it.
            uint64_t size = 0;
            for (const TileRoads::Unread& u : tile.unread) size += u.line.end - u.line.start;
            std::vector<uint8_t> records;
            records.reserve(static_cast<size_t>(size));
            const std::span<const uint8_t> all = rgn->all();
            for (TileRoads::Unread& u : tile.unread) {
                const uint64_t length = u.line.end - u.line.start;
                const uint64_t at = records.size();
                records.insert(records.end(),
                               all.begin() + static_cast<std::ptrdiff_t>(held(u.line.start)),
                               all.begin() + static_cast<std::ptrdiff_t>(held(u.line.end)));
                u.line.start = at;
                u.line.end = at + length;
            }
            tile.rgn = std::make_shared<const Bytes>(std::move(records), "RGN");
            tile.shift = shift;
        }
        // Its room goes to what comes next.
        rgn.reset();

        auto netBytes = source.readUnzeroed("NET");
        if (!netBytes) throw ReadFailure(netBytes.error());
        const Bytes net(std::move(*netBytes), "NET");

        Nod nod;
        if (auto nodBytes = source.readUnzeroed("NOD"); nodBytes) {
            nod.bytes = std::make_shared<const Bytes>(std::move(*nodBytes), "NOD");
        } else if (nodBytes.error().isIo()) {
            logging::errorOfKind("tile NOD unreadable",
                                 "roads: could not read the routing data (NOD) of the tile " +
                                     source.describe() + ": " + nodBytes.error().text() +
                                     "; no routes through it");
        }

        net.checkSignature("NET");
        if (nod.bytes) {
            try {
                nod.bytes->checkSignature("NOD");
            } catch (const ReadFailure& failure) {
                if (nod.bytes->size() > 0)
                    logging::errorOfKind("tile NOD not NOD",
                                         "roads: the routing data (NOD) of the tile " +
                                             source.describe() + " is not readable: " +
                                             failure.error().text() + "; no routes through it");
                nod.bytes.reset();
            }
        }
        if (nod.bytes) {
            nod.header.nod2Offset = nod.bytes->u32(0x25);
            nod.header.nod2Length = nod.bytes->u32(0x29);
        }

        // NET header: 0x15 u32 NET1 offset, 0x1D u8 road shift (low 6 bits).
        const uint64_t net1At = net.u32(0x15);
        const unsigned roadShift = net.u8(0x1D) & 0x3F;
        // Each road once, by its first polyline, read in the polylines' order (so a tile with
        // several bad records fails on the same one) and kept in the order of their offsets.
        const std::vector<uint64_t> byLabel = roadLinesByLabel(tile.polylines);
        // For the first polyline of each road, the road's place in offset order.
        constexpr uint32_t kNotFirst = UINT32_MAX;
        std::vector<uint32_t> placeOf(tile.polylines.size(), kNotFirst);
        uint32_t roadCount = 0;
        for (size_t k = 0; k < byLabel.size(); ++k) {
            if (k > 0 && byLabel[k] >> 32 == byLabel[k - 1] >> 32) continue;
            placeOf[static_cast<uint32_t>(byLabel[k])] = roadCount++;
        }
        std::vector<NetRoads::Entry> entries(roadCount);
        for (size_t i = 0; i < tile.polylines.size(); ++i) {
            if (placeOf[i] == kNotFirst) continue;
            const Polyline& line = tile.polylines[i];
            NetRoad road = readNetRoad(net, addOffsets(net1At, shiftOffset(line.label, roadShift)),
                                       line.label);
            if (road.hasRoutingData && nod.bytes && road.nod2Offset < nod.header.nod2Length) {
                road.nod2Byte = nod.bytes->u8(addOffsets(nod.header.nod2Offset, road.nod2Offset));
            } else {
                road.hasRoutingData = false;
                road.nod2Offset = 0;
            }
            entries[placeOf[i]] = {line.label, std::move(road)};
        }
        tile.roads = NetRoads::ofOrdered(std::move(entries));

        if (nod.bytes) {
            // Near a box, the walk of a large tile follows only the roads that may be drawn near
            // it; a small one costs hardly more walked whole.
            if (near != nullptr &&
                readNodHeader(*nod.bytes).nod1Length >= kNodesBeyond * kPartialWalkBytes) {
                tile.nod = nod.bytes;
                if (walkNear(tile, *near)) return std::move(tile);
                tile.nod.reset();
            }
            tile.network = wholeNetwork(*nod.bytes, tile.roads, t.bounds, source.describe());
        }
        return std::move(tile);
    });
}

}  // namespace pathwright::roads

namespace pathwright::roads {

namespace {

const TileRoads::Unread* findUnread(const TileRoads& tile, size_t polyline) {
    if (polyline >= tile.polylines.size() || tile.polylines[polyline].unread == 0) return nullptr;
    const size_t at = tile.polylines[polyline].unread - 1;
    expect(at < tile.unread.size() && tile.unread[at].polyline == polyline,
           "an unread line not listed");
    return &tile.unread[at];
}

}  // namespace

const UnreadLine* unreadLine(const TileRoads& tile, size_t polyline) {
    const TileRoads::Unread* u = findUnread(tile, polyline);
    return u == nullptr ? nullptr : &u->line;
}

void readUnread(TileRoads& tile, size_t polyline) {
    const TileRoads::Unread* u = findUnread(tile, polyline);
    if (u == nullptr) return;
    // The record was checked when it was passed over, so reading it again cannot fail.
    auto points = readRoadLine(*tile.rgn, u->line.start, u->line.end,
                               tile.tre.subdivisions[u->subdivision], tile.shift);
    expect(points.hasValue(), "an unread line that does not read");
    Polyline& target = tile.polylines[polyline];
    target.points = std::move(*points);
    target.unread = 0;
}

void readAllUnread(TileRoads& tile) {
    for (const TileRoads::Unread& u : tile.unread) readUnread(tile, u.polyline);
    tile.unread = {};
    tile.rgn.reset();
}

}  // namespace pathwright::roads
