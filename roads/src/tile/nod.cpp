// SPDX-License-Identifier: GPL-3.0-or-later
#include "tile/nod.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "logging/roads_log.h"

namespace pathwright::roads {
namespace {

RoadError nodError(const char* text) { return RoadError::message(std::string("NOD: ") + text); }
[[noreturn]] void fail(const char* text) { throw ReadFailure(nodError(text)); }

}  // namespace

// NOD header: 0x15 u32 NOD1 offset, 0x19 u32 NOD1 length, 0x21 u8 centre shift (low 6 bits),
// 0x23 u16 table A record size, 0x25 u32 NOD2 offset, 0x29 u32 NOD2 length, 0x31 u32 NOD3
// offset, 0x35 u32 NOD3 length, 0x39 u16 NOD3 record size.
const RoadClass& RoadClasses::at(uint32_t road) const {
    const RoadClass* found = find(road);
    if (found == nullptr) throw std::out_of_range("no class for the road");
    return *found;
}

RoadClass& RoadClasses::operator[](uint32_t road) {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), road,
                               [](const auto& entry, uint32_t r) { return entry.first < r; });
    if (at == entries_.end() || at->first != road) at = entries_.insert(at, {road, RoadClass{}});
    return at->second;
}

RoadClasses RoadClasses::of(std::vector<std::pair<uint32_t, RoadClass>> entries) {
    // Each road's entries in the order given, the roads in order, so the last of a road's run
    // is the one it keeps: keys of the road above and the place given below, by a stable radix
    // sort on the road alone (a tile has thousands, and a comparison sort was most of the cost).
    std::vector<uint64_t> order(entries.size());
    uint32_t widest = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        order[i] = uint64_t{entries[i].first} << 32 | i;
        widest |= entries[i].first;
    }
    constexpr unsigned kDigit = 8;
    std::vector<uint64_t> other(order.size());
    std::array<uint32_t, size_t{1} << kDigit> counts{};
    for (unsigned shift = 32; shift < 64 && (widest >> (shift - 32)) != 0; shift += kDigit) {
        counts.fill(0);
        auto digit = [&](uint64_t key) { return (key >> shift) & ((1u << kDigit) - 1); };
        for (uint64_t key : order) ++counts[digit(key)];
        uint32_t sum = 0;
        for (uint32_t& count : counts) sum += std::exchange(count, sum);
        for (uint64_t key : order) other[counts[digit(key)]++] = key;
        order.swap(other);
    }
    auto last = [&](size_t k) {
        return k + 1 == order.size() || (order[k + 1] >> 32) != (order[k] >> 32);
    };
    size_t roads = 0;
    for (size_t k = 0; k < order.size(); ++k) roads += last(k) ? 1 : 0;
    RoadClasses out;
    out.entries_.reserve(roads);
    for (size_t k = 0; k < order.size(); ++k)
        if (last(k)) out.entries_.push_back(entries[static_cast<uint32_t>(order[k])]);
    return out;
}

NodHeader readNodHeader(const Bytes& nod) {
    NodHeader h;
    h.nod1Offset = nod.u32(0x15);
    h.nod1Length = nod.u32(0x19);
    h.shift = nod.u8(0x21) & 0x3F;
    h.aSize = std::max<uint64_t>(3, nod.u16(0x23));
    h.nod2Offset = nod.u32(0x25);
    h.nod2Length = nod.u32(0x29);
    h.nod3Offset = nod.u32(0x31);
    h.nod3Length = nod.u32(0x35);
    h.nod3RecordSize = nod.u16(0x39);
    return h;
}

// The offsets, counts and record sizes of a centre's tables are read from fields of at most 32
// bits (the counts 8, a record size 16), so these sums stay far below 2^64 and need no check
// of their own: the read checks the entry against the bytes.
std::optional<uint32_t> NodTables::road(uint64_t index) const {
    if (index >= aCount) return std::nullopt;
    return nod->u24(nod1Offset + at + 9 + index * aSize) & 0x3FFFFF;
}

uint32_t NodTables::farNode(uint64_t index) const {
    if (index >= bCount) fail("an arc names a node past the end of table B");
    return nod->u24(nod1Offset + at + 9 + aCount * aSize + index * 3);
}

// Restriction at r of table C: u8 (unread), u8 g (bits 5-7 road count n, bit 3 an exceptions
// byte, bits 1-2 flags), u8 (unread), [u8 vehicles exempt], n + 1 u16 nodes (bit 15: same
// centre, that many bytes before the tables; else a table B index), n u8 table A indices.
RoadResult<std::optional<NodRestriction>> readRestriction(const NodTables& tables, uint64_t r) {
    return guarded([&]() -> std::optional<NodRestriction> {
        if (r + 3 > tables.cSize) fail("a restriction past the end of table C");
        const uint64_t base = addOffsets(addOffsets(tables.nod1Offset, tables.cStart), r);
        const Bytes& nod = *tables.nod;
        const uint8_t g = nod.u8(base + 1);
        const uint64_t n = g >> 5;
        if (n == 0) return std::nullopt;
        const bool exempt = (g & 0x08) != 0;
        const uint64_t head = exempt ? 4 : 3;
        if (r + head + 2 * (n + 1) + n > tables.cSize) return std::nullopt;
        NodRestriction restriction;
        restriction.exceptions = {static_cast<uint8_t>(g & 0x06),
                                  exempt ? nod.u8(base + 3) : uint8_t{0}};
        uint64_t at = base + head;
        for (uint64_t i = 0; i <= n; ++i, at += 2) {
            const uint16_t value = nod.u16(at);
            if (value & 0x8000) {
                const uint64_t back = value & 0x7FFF;
                if (back > tables.at) fail("a restriction's node before the first node");
                restriction.nodes.push_back(static_cast<uint32_t>(tables.at - back));
            } else {
                restriction.nodes.push_back(tables.farNode(value));
            }
        }
        for (uint64_t i = 0; i < n; ++i, ++at) {
            auto road = tables.road(nod.u8(at));
            if (!road) return std::nullopt;
            restriction.roads.push_back(*road);
        }
        return restriction;
    });
}

RoadResult<std::vector<uint32_t>> nodSeeds(const Bytes& nod, const NetRoads& roads,
                                           const std::vector<uint32_t>* only) {
    return guarded([&] {
        const NodHeader h = readNodHeader(nod);
        std::vector<uint32_t> seeds;
        if (only != nullptr) {
            for (const auto& [label, road] : roads) {
                if (!road.hasRoutingData) continue;
                if (!std::binary_search(only->begin(), only->end(), label)) continue;
                seeds.push_back(nod.u24(addOffsets(addOffsets(h.nod2Offset, road.nod2Offset), 1)));
            }
            std::sort(seeds.begin(), seeds.end());
            seeds.erase(std::unique(seeds.begin(), seeds.end()), seeds.end());
            return seeds;
        }
        // In order and once each: a bit for every offset of NOD1 the bytes can hold, read out
        // in order, rather than a sort; the few offsets past it (which lead nowhere) follow.
        const uint64_t held = nod.size() > h.nod1Offset ? nod.size() - h.nod1Offset : 0;
        const uint64_t span = std::min(h.nod1Length, held);
        std::vector<uint64_t> marked(static_cast<size_t>((span + 63) / 64), 0);
        std::vector<uint32_t> beyond;
        size_t count = 0;
        auto mark = [&](uint32_t q) {
            if (q < span) {
                uint64_t& word = marked[q >> 6];
                const uint64_t bit = uint64_t{1} << (q & 63);
                count += (word & bit) == 0 ? 1 : 0;
                word |= bit;
            } else {
                beyond.push_back(q);
            }
        };
        for (const auto& [label, road] : roads)
            if (road.hasRoutingData)
                mark(nod.u24(addOffsets(addOffsets(h.nod2Offset, road.nod2Offset), 1)));
        // NOD2 record: u8 flags (bit 7 ends the scan), u24 NOD1 offset of the first node,
        // u16 bit count c, then ceil(c / 8) bytes.
        if (h.nod2Length > 5) {
            std::vector<uint32_t> scanned;
            uint64_t position = 0;
            while (position <= h.nod2Length && h.nod2Length - position >= 6) {
                const uint64_t at = addOffsets(h.nod2Offset, position);
                const uint8_t first = nod.u8(at);
                scanned.push_back(nod.u24(at + 1));
                const uint64_t bits = nod.u16(at + 4);
                position += 6 + (bits + 7) / 8;
                if (first & 0x80) break;
            }
            // A scan that does not land on the end read something other than records.
            if (position == h.nod2Length)
                for (uint32_t q : scanned) mark(q);
        }
        // NOD3 record: the NOD1 offset of a boundary node at bytes 6 to 8.
        if (h.nod3RecordSize >= 9 && h.nod3Length >= h.nod3RecordSize) {
            const uint64_t records = h.nod3Length / h.nod3RecordSize;
            for (uint64_t i = 0; i < records; ++i)
                mark(nod.u24(addOffsets(h.nod3Offset, i * h.nod3RecordSize + 6)));
        }
        std::sort(beyond.begin(), beyond.end());
        beyond.erase(std::unique(beyond.begin(), beyond.end()), beyond.end());
        seeds.reserve(count + beyond.size());
        for (size_t w = 0; w < marked.size(); ++w)
            for (uint64_t bits = marked[w]; bits != 0; bits &= bits - 1)
                seeds.push_back(
                    static_cast<uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(bits))));
        seeds.insert(seeds.end(), beyond.begin(), beyond.end());
        return seeds;
    });
}

namespace {

// A node has at most this many arcs: the decoder fails on the next.
constexpr unsigned kMostArcs = 64;

struct Node {
    NodNode node;
    NodTables tables;
    /// Whether all of the tables' tables A and B lie inside the bytes, to be read unchecked.
    bool tablesHeld = false;
    std::vector<NodRestriction> restrictions;  ///< with NOD1 offsets
};

// The most bytes a node record can take: its head, 64 arcs of at most 10 bytes and 64
// restriction references of at most 3. A record that far from the end reads unchecked.
constexpr uint64_t kLongestRecord = 6 + kMostArcs * 10 + kMostArcs * 3;

int32_t signed12(uint32_t value) {
    return static_cast<int32_t>(value & 0xFFF) - ((value & 0x800) ? 0x1000 : 0);
}

// Node record at NOD1 + Q: u8 centre link t, u8 flags (0x08 boundary, 0x10 restriction
// references, 0x20 wide deltas, 0x40 arcs), position (2 x i16, or 3 bytes of two 12-bit
// deltas), arcs, restriction references.
// Decodes into `out`, whose lists keep their room from the node before, and appends the arcs that
// name a road to `edges`, from `index` (the node's) or, for a shortcut, from the NOD1 offset
// where the arc before ended; a node that fails may leave some there. `checked` reads each
// byte of the record through the bounds check; without it, the caller has made sure that the
// longest record fits.
template <bool checked>
void decodeNodeAs(const Bytes& nod, const NodHeader& h, uint64_t q, const Bounds& widened,
                  Node& out, uint32_t index, std::vector<NodEdge>& edges) {
    const uint8_t* data = nod.all().data();
    auto u8 = [&](uint64_t at) -> uint8_t {
        if constexpr (checked)
            return nod.u8(at);
        else
            return data[at];
    };
    auto i16 = [&](uint64_t at) -> int16_t {
        if constexpr (checked)
            return nod.i16(at);
        else
            return static_cast<int16_t>(data[at] | data[at + 1] << 8);
    };
    const uint64_t record = addOffsets(h.nod1Offset, q);
    const uint8_t link = u8(record);
    const uint8_t flags = u8(record + 1);

    out.restrictions.clear();
    const uint64_t centre = shiftOffset(addOffsets((q >> h.shift), uint64_t{link} + 1), h.shift);
    NodTables& t = out.tables;
    // Neighbouring nodes mostly share their centre, whose head is then read once.
    if (t.nod != &nod || t.at != centre) {
        t = NodTables{};
        out.tablesHeld = false;
        t.at = centre;
        if (t.at > h.nod1Length || h.nod1Length - t.at < 9)
            fail("a node's tables are past the end");
        // Centre head: u8 (bits 0-1 width of table C's size), i24 lon, i24 lat, u8 A count,
        // u8 B count; then table A, table B (u24 each), table C's size and table C.
        const uint64_t head = addOffsets(h.nod1Offset, t.at);
        const unsigned width = nod.u8(head) & 3u;
        t.lon = nod.i24(head + 1);
        t.lat = nod.i24(head + 4);
        t.aCount = nod.u8(head + 7);
        t.bCount = nod.u8(head + 8);
        const uint64_t sizeAt = t.at + 9 + t.aCount * h.aSize + t.bCount * 3;
        for (unsigned i = 0; i < width; ++i)
            t.cSize |= uint64_t{nod.u8(addOffsets(h.nod1Offset, sizeAt + i))} << (8 * i);
        t.cStart = sizeAt + width;
        t.nod1Offset = h.nod1Offset;
        t.aSize = h.aSize;
        // Set last: a head that fails to read is read again for the next node.
        t.nod = &nod;
        // Under 2^25 bytes of tables at an offset below 2^33: no sum wraps.
        out.tablesHeld = nod.base() == 0 && nod.fits(head + 9, t.aCount * t.aSize + t.bCount * 3);
    }
    // An entry of table A or B, checked unless the tables lie inside the bytes.
    const bool tablesHeld = !checked && out.tablesHeld;
    auto tableU24 = [&](uint64_t at) -> uint32_t {
        if (tablesHeld)
            return uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 | uint32_t{data[at + 2]} << 16;
        return nod.u24(at);
    };

    uint64_t at = record + 2;
    int32_t dlon = 0, dlat = 0;
    if (flags & 0x20) {
        dlon = i16(at);
        dlat = i16(at + 2);
        at += 4;
    } else {
        const uint32_t b0 = u8(at), b1 = u8(at + 1), b2 = u8(at + 2);
        dlon = signed12(b0 | ((b1 & 0x0F) << 8));
        dlat = signed12((b1 >> 4) | (b2 << 4));
        at += 3;
    }
    const int64_t lat = int64_t{t.lat} + dlat;
    const int64_t lon = int64_t{t.lon} + dlon;
    if (lat > widened.north || lat < widened.south || lon > widened.east || lon < widened.west)
        fail("a node outside its tile");
    out.node = {static_cast<int32_t>(lat), static_cast<int32_t>(lon), (flags & 0x08) != 0};

    if (flags & 0x40) {
        // The tables' entries, as NodTables::road and farNode read them.
        const uint64_t tableA = h.nod1Offset + t.at + 9;
        const uint64_t tableB = tableA + t.aCount * t.aSize;
        bool named = false;
        uint32_t road = 0;
        bool packed = false;
        bool previousForward = false;
        uint32_t previousDestination = 0;
        unsigned headings = 0;
        for (unsigned count = 0;; ++count) {
            if (count == kMostArcs) fail("a node whose arcs do not end");
            const uint8_t a = u8(at);
            const uint8_t b = u8(at + 1);
            at += 2;
            int64_t destination = 0;
            if (b & 0x40) {
                uint64_t far = b & 0x3F;
                if (far == 0x3F) far = u8(at++);
                if (far >= t.bCount) fail("an arc names a node past the end of table B");
                destination = tableU24(tableB + far * 3);
            } else {
                int64_t d = (int64_t{b & 0x3F} << 8) + u8(at++);
                if (d & 0x2000) d -= 0x4000;
                destination = static_cast<int64_t>(q) + d;
                if (destination < 0) fail("an arc to before the first node");
            }
            if (static_cast<uint64_t>(destination) >= h.nod1Length)
                fail("an arc to past the last node");
            const bool first = count == 0;
            const bool namesRoad = first || (a & 0x80) != 0;
            if (first) packed = (a & 0x80) != 0;
            if (namesRoad) {
                const uint8_t entry = u8(at++);
                named = entry < t.aCount;
                if (named) road = tableU24(tableA + entry * t.aSize) & 0x3FFFFF;
            }
            uint32_t length = 0;
            bool curve = false;
            if ((a & 0x38) != 0x38) {
                length = u8(at++) + ((uint32_t{a} >> 3 & 3u) << 8);
                curve = (a & 0x20) != 0;
            } else {
                const uint32_t d = u8(at++);
                if (d >= 0xC0) {
                    length = (d & 0x3F) + (uint32_t{u8(at)} << 6) + (uint32_t{u8(at + 1)} << 14);
                    at += 2;
                    curve = true;
                } else if (d >= 0x80) {
                    length = (d & 0x3F) + (uint32_t{u8(at++)} << 6);
                } else {
                    length = d + (uint32_t{u8(at++)} << 7);
                    curve = true;
                }
            }
            const bool forward = (a & 0x40) != 0;
            // Only the first arc of a road in one direction carries a heading; mkgmap writes
            // the shortcuts it adds along the road straight after it, without one.
            const bool shortcut = !namesRoad && forward == previousForward;
            if (!shortcut) {
                // Packed headings share a byte between two arcs, stored with the odd ones.
                if (!packed || headings % 2 == 0) u8(at++);
                ++headings;
            }
            previousForward = forward;
            // Both below nod1Length, a 32-bit field.
            const auto to = static_cast<uint32_t>(destination);
            const uint32_t from = shortcut ? previousDestination : index;
            previousDestination = to;
            if (curve) {
                const uint8_t c = u8(at++);
                if (c < 0x20) u8(at++);
            }
            if (named) edges.push_back({from, to, road, length, forward, shortcut});
            if (b & 0x80) break;
        }
    }

    if ((flags & 0x10) && t.cSize > 0) {
        const unsigned refWidth = t.cSize < 128 ? 1 : t.cSize < 0x8000 ? 2 : 3;
        const uint32_t last = 1u << (8 * refWidth - 1);
        for (int count = 0; count < 64; ++count) {
            uint32_t ref = 0;
            for (unsigned i = 0; i < refWidth; ++i) ref |= uint32_t{u8(at + i)} << (8 * i);
            at += refWidth;
            auto restriction = readRestriction(t, ref & (last - 1));
            if (!restriction) throw ReadFailure(restriction.error());
            if (*restriction) out.restrictions.push_back(std::move(**restriction));
            if (ref & last) break;
        }
    }
}

void decodeNode(const Bytes& nod, const NodHeader& h, uint64_t q, const Bounds& widened, Node& out,
                uint32_t index, std::vector<NodEdge>& edges) {
    // Nearly every record lies that far from the end; the check of each byte is then only cost.
    // The bytes read straight are indexed by NOD's own offsets: only NOD held from its start.
    if (nod.base() == 0 && h.nod1Offset <= nod.size() && q < nod.size() - h.nod1Offset &&
        nod.size() - h.nod1Offset - q >= kLongestRecord)
        decodeNodeAs<false>(nod, h, q, widened, out, index, edges);
    else
        decodeNodeAs<true>(nod, h, q, widened, out, index, edges);
}

// Which NOD1 offsets a walk has met, one bit per byte of NOD1, and the index of the node decoded
// at each (nodes are numbered as they are decoded). A record takes at least 5 bytes, so nodes
// that do not overlap lie in different 8-byte slots, each holding the index of the node in it:
// half a byte per byte of NOD1 rather than a number per byte. The few nodes of overlapping
// records (only a damaged NOD has them) are kept aside.
class OffsetTable {
  public:
    explicit OffsetTable(uint64_t size)
        : size_(size),
          met_(words(size), 0),
          slots_(static_cast<uint32_t*>(std::calloc(slotCount(size) + 1, sizeof(uint32_t)))) {
        if (!slots_) throw std::bad_alloc();
    }
    uint64_t size() const { return size_; }
    bool met(uint64_t q) const { return (met_[q >> 6] >> (q & 63)) & 1u; }
    void markFailed(uint64_t q) { met_[q >> 6] |= uint64_t{1} << (q & 63); }
    /// The next node in decoding order lies at q.
    void markNode(uint64_t q) {
        markFailed(q);
        const auto index = static_cast<uint32_t>(order_.size());
        order_.push_back(static_cast<uint32_t>(q));
        uint32_t& slot = slots_.get()[q >> 3];
        if (slot == 0)
            slot = index + 1;
        else
            aside_.emplace(q, index);
    }
    /// The index of the node at q, if one was decoded there.
    std::optional<uint32_t> index(uint64_t q) const {
        if (q >= size_) return std::nullopt;
        const uint32_t slot = slots_.get()[q >> 3];
        if (slot == 0) return std::nullopt;
        if (order_[slot - 1] == q) return slot - 1;
        if (aside_.empty()) return std::nullopt;
        auto found = aside_.find(q);
        if (found == aside_.end()) return std::nullopt;
        return found->second;
    }

  private:
    static size_t words(uint64_t size) { return static_cast<size_t>((size + 63) / 64); }
    static size_t slotCount(uint64_t size) { return static_cast<size_t>((size + 7) / 8); }
    struct Free {
        void operator()(uint32_t* p) const { std::free(p); }
    };

    uint64_t size_;
    std::vector<uint64_t> met_;
    // Zeroed by calloc, whose fresh pages are only touched where nodes lie: a walk near a box
    // meets a small part of a large tile.
    std::unique_ptr<uint32_t, Free> slots_;  ///< node index + 1 per 8 offsets, 0 for none
    std::vector<uint32_t> order_;            ///< the nodes' offsets in decoding order
    std::unordered_map<uint64_t, uint32_t> aside_;
};

std::string rendered(const NodRestriction* restriction) {
    if (restriction == nullptr) return "none";
    std::string text = "{nodes [";
    for (size_t i = 0; i < restriction->nodes.size(); ++i)
        text += (i ? ", " : "") + hex(restriction->nodes[i]);
    text += "], roads [";
    for (size_t i = 0; i < restriction->roads.size(); ++i)
        text += (i ? ", " : "") + hex(restriction->roads[i]);
    return text + "], flags " + hex(restriction->exceptions.flags) + ", vehicles " +
           hex(restriction->exceptions.vehicles) + "}";
}

void printFailure(const Bytes& nod, const NodHeader& h, uint64_t q, const std::string& who,
                  const RoadError& error) {
    std::string bytes = "[";
    const uint64_t from = h.nod1Offset + q;
    if (h.nod1Offset <= nod.size() && q < nod.size() - h.nod1Offset) {
        const uint64_t count = std::min<uint64_t>(24, nod.size() - from);
        for (uint64_t i = 0; i < count; ++i) {
            char two[4];
            std::snprintf(two, sizeof two, "%02x", nod.all()[from + i]);
            bytes += (i ? ", " : "") + std::string(two);
        }
    }
    bytes += "]";
    std::fprintf(stderr, "node at %s (named by %s): %s: %s\n", hex(q).c_str(), who.c_str(),
                 error.text().c_str(), bytes.c_str());
}

}  // namespace

RoadResult<NodNetwork> readNod1(const Bytes& nod, const std::vector<uint32_t>& seeds,
                                const Bounds& bounds, const std::vector<uint32_t>* follow,
                                size_t beyond) {
    return guarded([&] {
        const NodHeader h = readNodHeader(nod);
        const bool debug = std::getenv("ROADS_DEBUG") != nullptr;
        const Bounds widened{bounds.north + 256, bounds.east + 256, bounds.south - 256,
                             bounds.west - 256};
        NodNetwork network;
        network.partial = follow != nullptr;
        // A node's arcs mostly follow one road, whose answer is kept at hand.
        uint32_t lastRoad = 0;
        bool lastFollowed = true, anyRoad = false;
        auto followed = [&](uint32_t road) {
            if (follow == nullptr) return true;
            if (!anyRoad || road != lastRoad) {
                lastRoad = road;
                lastFollowed = std::binary_search(follow->begin(), follow->end(), road);
                anyRoad = true;
            }
            return lastFollowed;
        };
        std::vector<uint64_t> stack(seeds.begin(), seeds.end());
        // Which NOD1 offsets the walk has met and which of them are nodes. Offsets past the
        // bytes NOD holds can only fail; they are kept aside.
        const uint64_t held = nod.size() > h.nod1Offset ? nod.size() - h.nod1Offset : 0;
        OffsetTable offsets(std::min(h.nod1Length, held));
        // A node record takes at least 5 bytes and an arc 3, so the lists are reserved for as
        // many as records side by side can hold: they do not move while they grow, and the
        // pages of room they do not use are never touched.
        network.nodes.reserve(static_cast<size_t>(offsets.size() / 5 + 1));
        network.edges.reserve(static_cast<size_t>(offsets.size() / 3 + 1));
        std::unordered_set<uint64_t> failedBeyond;
        uint64_t failures = 0;
        std::unordered_set<uint64_t> centres;
        uint64_t lastCentre = UINT64_MAX;
        // destination -> first node naming it, for the debug output only
        std::unordered_map<uint64_t, uint64_t> namedBy;
        std::vector<NodRestriction> kept;
        std::vector<std::pair<uint32_t, RoadClass>> classes;
        std::set<std::tuple<std::vector<uint32_t>, std::vector<uint32_t>, uint8_t, uint8_t>> met;

        Node node;
        // Past the roads followed, the nodes their other arcs reach, nearest first, until
        // `beyond` more nodes are decoded.
        std::vector<uint64_t> later;
        size_t laterAt = 0, limit = 0;
        bool past = false;
        for (;;) {
            uint64_t q = 0;
            if (!stack.empty()) {
                q = stack.back();
                stack.pop_back();
            } else if (follow != nullptr && laterAt < later.size() &&
                       (!past || network.nodes.size() < limit)) {
                if (!past) limit = network.nodes.size() + beyond;
                past = true;
                if (network.nodes.size() >= limit) break;
                q = later[laterAt++];
            } else {
                break;
            }
            if (q >= h.nod1Length) continue;
            if (q < offsets.size() ? offsets.met(q) : failedBeyond.count(q) != 0) continue;
            // The node's own arcs start at it; a shortcut's `from` is an offset for now. All
            // become node indices once every node is known.
            const size_t edgesBefore = network.edges.size();
            try {
                decodeNode(nod, h, q, widened, node, static_cast<uint32_t>(network.nodes.size()),
                           network.edges);
            } catch (const ReadFailure& failure) {
                network.edges.resize(edgesBefore);
                ++failures;
                if (q < offsets.size())
                    offsets.markFailed(q);
                else
                    failedBeyond.insert(q);
                if (debug) {
                    std::string who;
                    if (auto found = namedBy.find(q); found != namedBy.end()) {
                        who = hex(found->second);
                    } else if (std::binary_search(seeds.begin(), seeds.end(), q)) {
                        who = "a seed";
                    } else {
                        const NodRestriction* naming = nullptr;
                        for (const auto& r : kept)
                            if (std::find(r.nodes.begin(), r.nodes.end(), q) != r.nodes.end()) {
                                naming = &r;
                                break;
                            }
                        who = "a restriction " + rendered(naming);
                    }
                    printFailure(nod, h, q, who, failure.error());
                }
                continue;
            }
            expect(network.nodes.size() < 0xFFFFFFFEu, "more nodes than a tile holds");
            // A record past the bytes held cannot decode.
            expect(q < offsets.size(), "a node decoded past the bytes of NOD");
            offsets.markNode(q);
            network.nodes.push_back(node.node);

            if (node.tables.at != lastCentre && centres.insert(node.tables.at).second) {
                // Table A entry: u24 (low 22 bits NET1 offset), [u8 class], [u8 access].
                const NodTables& t = node.tables;
                // Read straight where the decoding found the whole table inside the bytes.
                const uint8_t* const inside = node.tablesHeld ? nod.all().data() : nullptr;
                for (uint64_t i = 0; i < t.aCount; ++i) {
                    const uint64_t entry = h.nod1Offset + t.at + 9 + i * t.aSize;
                    if (inside != nullptr) {
                        const uint8_t* const e = inside + entry;
                        const uint8_t c = t.aSize >= 4 ? e[3] : 0;
                        classes.emplace_back(
                            (uint32_t{e[0]} | uint32_t{e[1]} << 8 | uint32_t{e[2]} << 16) &
                                0x3FFFFF,
                            RoadClass{static_cast<uint8_t>(c & 7),
                                      static_cast<uint8_t>((c >> 4) & 7), (c & 0x08) != 0,
                                      (c & 0x80) != 0, t.aSize >= 5 ? e[4] : uint8_t{0},
                                      t.aSize >= 4});
                        continue;
                    }
                    if (!nod.fits(entry, std::min<uint64_t>(t.aSize, 5))) {
                        logging::errorOfKind(
                            "NOD road table cut short",
                            "roads: a table of road classes in NOD at " + hex(entry) +
                                " runs past the end of the file; its other roads keep the "
                                "default class");
                        break;
                    }
                    const uint32_t net1 = nod.u24(entry) & 0x3FFFFF;
                    const uint8_t c = t.aSize >= 4 ? nod.u8(entry + 3) : 0;
                    RoadClass roadClass{static_cast<uint8_t>(c & 7),
                                        static_cast<uint8_t>((c >> 4) & 7),
                                        (c & 0x08) != 0,
                                        (c & 0x80) != 0,
                                        t.aSize >= 5 ? nod.u8(entry + 4) : uint8_t{0},
                                        t.aSize >= 4};
                    expect(roadClass.speedClass <= 7 && roadClass.roadClass <= 7,
                           "a road class outside 0 to 7");
                    classes.emplace_back(net1, roadClass);
                }
            }
            lastCentre = node.tables.at;
            const size_t edgesAfter = network.edges.size();
            if (debug)
                for (size_t e = edgesBefore; e < edgesAfter; ++e)
                    namedBy.try_emplace(network.edges[e].to, q);
            for (size_t e = edgesBefore; e < edgesAfter; ++e) {
                const NodEdge& arc = network.edges[e];
                // A node met already would only be passed over when its turn came.
                if (arc.to < offsets.size() && offsets.met(arc.to)) continue;
                if (past || !followed(arc.road))
                    later.push_back(arc.to);
                else
                    stack.push_back(arc.to);
            }
            for (auto& restriction : node.restrictions) {
                auto key =
                    std::tuple(restriction.nodes, restriction.roads, restriction.exceptions.flags,
                               restriction.exceptions.vehicles);
                if (!met.insert(std::move(key)).second) continue;
                for (uint32_t n : restriction.nodes) (past ? later : stack).push_back(n);
                kept.push_back(std::move(restriction));
            }
        }

        auto indexOf = [&](uint64_t q) { return offsets.index(q); };
        size_t edgesKept = 0;
        for (size_t e = 0; e < network.edges.size(); ++e) {
            NodEdge& edge = network.edges[e];
            auto from = edge.shortcut ? indexOf(edge.from) : std::optional<uint32_t>(edge.from);
            auto to = indexOf(edge.to);
            if (!from || !to) {
                if (network.partial) {
                    if (from) network.open.push_back(*from);
                    if (to) network.open.push_back(*to);
                }
                continue;
            }
            edge.from = *from;
            edge.to = *to;
            // Moved down only once an edge before it was left out.
            if (edgesKept != e) network.edges[edgesKept] = edge;
            ++edgesKept;
        }
        network.edges.resize(edgesKept);
        std::vector<uint32_t> known;
        for (NodRestriction& restriction : kept) {
            known.clear();
            for (uint32_t n : restriction.nodes)
                if (auto found = indexOf(n)) known.push_back(*found);
            if (known.size() == restriction.nodes.size()) {
                restriction.nodes = known;
                network.restrictions.push_back(std::move(restriction));
            } else if (network.partial) {
                network.open.insert(network.open.end(), known.begin(), known.end());
            }
        }
        std::sort(network.open.begin(), network.open.end());
        network.open.erase(std::unique(network.open.begin(), network.open.end()),
                           network.open.end());
        network.classes = RoadClasses::of(std::move(classes));
        network.unreadable = static_cast<uint32_t>(failures);
        return network;
    });
}

}  // namespace pathwright::roads
