// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "tile/bytes.h"
#include "tile/net.h"
#include "tile/tile_source.h"

namespace pathwright::roads {

/// What a road's class byte and access byte in a centre's table A say.
struct RoadClass {
    uint8_t speedClass = 0;  ///< 0 to 7
    uint8_t roadClass = 0;   ///< 0 to 7
    bool oneWay = false;
    bool secondFlag = false;
    uint8_t access = 0;
    bool carriesClass = true;  ///< false when table A's records hold no class byte
    bool operator==(const RoadClass&) const = default;
};

/// Who may pass a restriction anyway.
struct TurnExceptions {
    uint8_t flags = 0;  ///< bits 1 and 2 of the restriction's g byte
    uint8_t vehicles = 0;
    bool operator==(const TurnExceptions&) const = default;
};

/// A turn restriction: n + 1 nodes and the n roads between them.
struct NodRestriction {
    std::vector<uint32_t> nodes;  ///< node indices (NOD1 offsets from readRestriction)
    std::vector<uint32_t> roads;  ///< NET1 offsets
    TurnExceptions exceptions;
    bool operator==(const NodRestriction&) const = default;
};

struct NodNode {
    int32_t lat = 0;
    int32_t lon = 0;
    bool boundary = false;
};

/// 16 bytes: a large tile has millions, and every page of them is touched while they are read.
struct NodEdge {
    uint32_t from = 0;  ///< node index
    uint32_t to = 0;
    uint32_t road = 0;         ///< NET1 offset
    uint32_t length : 30 = 0;  ///< as stored (22 bits at most)
    bool forward : 1 = false;
    /// A shortcut along its road that mkgmap adds beside the road's own arcs: the arc neither
    /// names a road nor turns to the other direction, so it goes on from where the node's
    /// previous arc ended (`from` is that arc's end, not the node the arc was stored with).
    bool shortcut : 1 = false;
};
static_assert(sizeof(NodEdge) == 16);

/// Road classes by NET1 offset, in one table in offset order: a tile holds thousands, and a
/// node apiece would cost an allocation and a cache miss for each.
class RoadClasses {
  public:
    /// The class of a road; nullptr when no table A names it.
    const RoadClass* find(uint32_t road) const {
        auto at = std::lower_bound(entries_.begin(), entries_.end(), road,
                                   [](const auto& entry, uint32_t r) { return entry.first < r; });
        return at != entries_.end() && at->first == road ? &at->second : nullptr;
    }
    /// The same from `hint`, the place a lookup before left there (start it at 0): a road at
    /// the hint or just after it, as lookups in road order find it, takes no search. Any hint
    /// gives the answer find(road) gives.
    const RoadClass* find(uint32_t road, size_t& hint) const {
        const size_t n = entries_.size();
        if (hint < n && entries_[hint].first <= road) {
            // Ahead of the hint: the next few places are looked at before a search.
            for (size_t k = hint, stop = std::min(n, hint + 4); k < stop; ++k) {
                if (entries_[k].first < road) continue;
                hint = k;
                return entries_[k].first == road ? &entries_[k].second : nullptr;
            }
        }
        auto at = std::lower_bound(entries_.begin(), entries_.end(), road,
                                   [](const auto& entry, uint32_t r) { return entry.first < r; });
        hint = static_cast<size_t>(at - entries_.begin());
        return at != entries_.end() && at->first == road ? &at->second : nullptr;
    }
    /// Every road with its class, in road order.
    std::span<const std::pair<uint32_t, RoadClass>> entries() const { return entries_; }
    /// The same, throwing std::out_of_range when none does.
    const RoadClass& at(uint32_t road) const;
    size_t count(uint32_t road) const { return find(road) != nullptr ? 1 : 0; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    /// The class of a road, made the default one when it had none.
    RoadClass& operator[](uint32_t road);
    /// Takes entries in any order, repeats allowed; the last given for a road is its class.
    static RoadClasses of(std::vector<std::pair<uint32_t, RoadClass>> entries);

  private:
    std::vector<std::pair<uint32_t, RoadClass>> entries_;  ///< by road, each once
};

/// The routing network of one tile.
struct NodNetwork {
    std::vector<NodNode> nodes;
    std::vector<NodEdge> edges;
    std::vector<NodRestriction> restrictions;
    RoadClasses classes;
    uint32_t unreadable = 0;
    /// Set when the walk followed the arcs of some roads only: then `open` lists the nodes it
    /// decoded that an arc or a restriction joins to a node it did not.
    bool partial = false;
    std::vector<uint32_t> open;
};

/// The NOD header fields the reader uses (offsets from the start of NOD).
struct NodHeader {
    uint64_t nod1Offset = 0;      ///< 0x15
    uint64_t nod1Length = 0;      ///< 0x19
    unsigned shift = 0;           ///< 0x21, low 6 bits
    uint64_t aSize = 3;           ///< 0x23, at least 3
    uint64_t nod2Offset = 0;      ///< 0x25
    uint64_t nod2Length = 0;      ///< 0x29
    uint64_t nod3Offset = 0;      ///< 0x31
    uint64_t nod3Length = 0;      ///< 0x35
    uint64_t nod3RecordSize = 0;  ///< 0x39
};
NodHeader readNodHeader(const Bytes& nod);

/// One routing centre's tables A (roads), B (nodes of other centres) and C (restrictions).
struct NodTables {
    const Bytes* nod = nullptr;
    uint64_t nod1Offset = 0;  ///< where NOD1 starts in NOD
    uint64_t at = 0;          ///< NOD1 offset of the tables' head
    uint64_t aCount = 0;
    uint64_t bCount = 0;
    uint64_t aSize = 3;
    uint64_t cStart = 0;  ///< NOD1 offset of table C
    uint64_t cSize = 0;
    int32_t lat = 0;  ///< the centre
    int32_t lon = 0;

    /// The NET1 offset of table A entry index; nothing past the table.
    std::optional<uint32_t> road(uint64_t index) const;
    /// The NOD1 offset of table B entry index; a ReadFailure past the table.
    uint32_t farNode(uint64_t index) const;
};

/// The NOD1 offsets to start the walk from: the roads' first nodes, a complete NOD2 and NOD3;
/// with `only` (NET1 offsets, ascending), the first nodes of those roads alone.
RoadResult<std::vector<uint32_t>> nodSeeds(const Bytes& nod, const NetRoads& roads,
                                           const std::vector<uint32_t>* only = nullptr);

/// Every node reachable from the seeds, with arcs, restrictions and road classes. A node that
/// cannot be decoded is left out and counted in `unreadable`. With `follow` (NET1 offsets,
/// ascending), the walk goes on only along the arcs of those roads and the network is
/// `partial`: the edges and restrictions reaching a node it did not decode are left out, and
/// the nodes they leave from are `open`. Once those roads are walked, it goes on along every
/// arc, nearest nodes first, for `beyond` more nodes.
RoadResult<NodNetwork> readNod1(const Bytes& nod, const std::vector<uint32_t>& seeds,
                                const Bounds& bounds, const std::vector<uint32_t>* follow = nullptr,
                                size_t beyond = 0);

/// The restriction at offset r of table C, with NOD1 offsets for its nodes; nothing when it
/// names no roads, does not fit, or names a road outside table A.
RoadResult<std::optional<NodRestriction>> readRestriction(const NodTables& tables, uint64_t r);

}  // namespace pathwright::roads
