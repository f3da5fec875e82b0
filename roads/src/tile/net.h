#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "tile/bytes.h"
#include "tile/rgn.h"

namespace pathwright::roads {

/// One road of NET1: the polylines that draw it and where its routing data lies.
struct NetRoad {
    std::vector<std::pair<uint16_t, uint8_t>> segments;  ///< (subdivision, polyline index)
    uint32_t net1Offset = 0;                             ///< the label that names it
    uint32_t length = 0;                                 ///< 24 bits, as stored
    uint8_t flags = 0;                                   ///< 0x02 one-way
    bool hasRoutingData = false;
    uint32_t nod2Offset = 0;
    uint8_t nod2Byte = 0;

    bool oneWay() const { return (flags & 0x02) != 0; }
};

/// The NET1 record at `offset` of NET, for the road named by `label`. Its NOD2 offset is read
/// but not yet checked against NOD.
NetRoad readNetRoad(const Bytes& net, uint64_t offset, uint32_t label);

/// The polylines of a tile by (subdivision number, polyline index).
using PolylineIndex = std::map<std::pair<uint16_t, uint8_t>, const Polyline*>;

/// The line of one road from its segments' polylines, in order, without repeating a point
/// where two meet, and the kind of the last polyline found (0 when none was).
std::pair<std::vector<MapPoint>, uint8_t> roadPoints(const NetRoad& road,
                                                     const PolylineIndex& index);

}  // namespace pathwright::roads
