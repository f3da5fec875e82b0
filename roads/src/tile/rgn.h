// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/bit_reader.h"
#include "tile/bytes.h"
#include "tile/tre.h"

namespace pathwright::roads {

/// A position in map units, latitude first.
struct MapPoint {
    int32_t lat = 0;
    int32_t lon = 0;
    bool operator==(const MapPoint&) const = default;
};

/// One point object of a subdivision.
struct RgnPoint {
    uint32_t type = 0;   ///< type << 8 | subtype
    uint32_t label = 0;  ///< 22 bits
    int32_t lat = 0;
    int32_t lon = 0;
    bool pointOfInterest = false;
};

/// One polyline or polygon of a subdivision.
struct Polyline {
    std::vector<MapPoint> points;
    std::vector<bool> extraBits;  ///< one per point, or empty when the record carries none
    uint32_t label = 0;           ///< 22 bits; a NET1 offset when `road` is set
    uint16_t subdivision = 0;     ///< the TreSubdivision's number
    uint8_t index = 0;            ///< among the polylines of its subdivision, from 1
    uint8_t kind = 0;
    bool direction = false;
    bool road = false;
    /// For a road whose points are not read yet (a reading near a box), 1 + its place in the
    /// list of lines left unread; its points are empty. 0 once read.
    uint32_t unread = 0;
};

/// Where a road polyline left unread lies, and the box its points lie in at most.
struct UnreadLine {
    uint64_t start = 0;  ///< its record in RGN
    uint64_t end = 0;
    Bounds box;
};

/// The bits of a line's coordinate stream, taken from the least significant bit of each byte.
using BitStream = base::BitReader;

/// The sign of an axis' deltas.
enum class DeltaSign { positive = 0, negative = 1, signed_ = 2 };

/// One delta of n bits; nothing when the stream has fewer bits left.
std::optional<int32_t> readDelta(BitStream& stream, unsigned bits, DeltaSign sign);

RoadResult<std::vector<RgnPoint>> readPoints(const Bytes& bytes, uint64_t start, uint64_t end,
                                             const TreSubdivision& subdivision, unsigned shift);

/// The polylines (or polygons) from start while 10 bytes of the range remain, and where reading
/// stopped. With `roadsOnly`, the polylines that name no road are passed over (checked, not
/// decoded) and left out; the others keep their index among all, and not their extra bits.
/// With `near` too, a road whose points surely all lie outside that box is left unread (an
/// `unread` polyline), and where it lies is added to `unread`. With `into`, the lines are
/// appended to it instead and the list returned is empty.
RoadResult<std::pair<std::vector<Polyline>, uint64_t>> readShapes(
    const Bytes& bytes, uint64_t start, uint64_t end, const TreSubdivision& subdivision,
    unsigned shift, bool polygons, bool roadsOnly = false, const Bounds* near = nullptr,
    std::vector<UnreadLine>* unread = nullptr, std::vector<Polyline>* into = nullptr);

/// The points of the road polyline whose record runs from start to end, as readShapes reads
/// them with `roadsOnly`; for reading one line left unread, without a list made for it. Fails
/// as readShapes would, or when the range holds other than one road line.
RoadResult<std::vector<MapPoint>> readRoadLine(const Bytes& bytes, uint64_t start, uint64_t end,
                                               const TreSubdivision& subdivision, unsigned shift);

/// How many road polylines the records from start name, reading only their headers as
/// readShapes walks them; a record cut short or out of range ends the count.
size_t countRoadLines(std::span<const uint8_t> bytes, uint64_t start, uint64_t end);

}  // namespace pathwright::roads
