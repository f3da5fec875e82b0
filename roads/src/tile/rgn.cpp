// SPDX-License-Identifier: GPL-3.0-or-later
#include "tile/rgn.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace pathwright::roads {
namespace {

// A map-unit position from a centre and a scaled delta. Sums are taken in 64 bits and wrapped
// back, so a hostile delta cannot overflow a signed 32-bit add.
int32_t moved(int32_t from, int64_t delta, unsigned shift) {
    const int64_t sum = static_cast<int64_t>(from) + delta * (int64_t{1} << shift);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum)));
}

// Delta widths of a base nibble: b + 2 below 10, else 2b - 7; one more for a varying sign.
unsigned deltaBits(unsigned base, DeltaSign sign) {
    const unsigned bits = base < 10 ? base + 2 : 2 * base - 7;
    return sign == DeltaSign::signed_ ? bits + 1 : bits;
}

// readDelta, taken into the loop over a line's points, which makes two calls a point.
[[gnu::always_inline]] inline std::optional<int32_t> deltaOf(BitStream& stream, unsigned bits,
                                                             DeltaSign sign) {
    if (bits == 0 || bits > 32 || stream.left() < bits) return std::nullopt;
    if (sign != DeltaSign::signed_) {
        const int64_t value = stream.bits(bits);
        return static_cast<int32_t>(sign == DeltaSign::negative ? -value : value);
    }
    const uint32_t top = uint32_t{1} << (bits - 1);
    int64_t sum = 0;
    uint32_t value = stream.bits(bits);
    while (value == top) {
        sum += top - 1;
        if (stream.left() < bits) return std::nullopt;
        value = stream.bits(bits);
    }
    // Two's complement of n bits, widened without shifting a negative number.
    const int64_t v = (value & top) ? static_cast<int64_t>(value) - (int64_t{1} << bits)
                                    : static_cast<int64_t>(value);
    const int64_t result = v >= 0 ? v + sum : v - sum;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(result)));
}

// The next 57 bits of a stream from bit `pos`, the first lowest; those past its end are 0.
[[gnu::always_inline]] inline uint64_t bitsFrom(const uint8_t* data, size_t size, uint64_t pos) {
    const auto first = static_cast<size_t>(pos / 8);
    uint64_t word = 0;
    if (size - first >= 8) {
        std::memcpy(&word, data + first, 8);
        if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
    } else {
        for (size_t k = first; k < size; ++k) word |= uint64_t{data[k]} << (8 * (k - first));
    }
    return word >> (pos % 8);
}

}  // namespace

std::optional<int32_t> readDelta(BitStream& stream, unsigned bits, DeltaSign sign) {
    return deltaOf(stream, bits, sign);
}

// Point record: u8 type, u24 label (bit 22 point of interest, bit 23 subtype follows),
// i16 lon delta, i16 lat delta, [u8 subtype].
RoadResult<std::vector<RgnPoint>> readPoints(const Bytes& bytes, uint64_t start, uint64_t end,
                                             const TreSubdivision& subdivision, unsigned shift) {
    return guarded([&] {
        std::vector<RgnPoint> points;
        uint64_t at = start;
        while (at < end && end - at >= 8) {
            const uint32_t label = bytes.u24(at + 1);
            const bool subtyped = (label & 0x800000) != 0;
            RgnPoint point;
            point.type = static_cast<uint32_t>(bytes.u8(at)) << 8;
            if (subtyped) point.type |= bytes.u8(at + 8);
            point.label = label & 0x3FFFFF;
            point.pointOfInterest = (label & 0x400000) != 0;
            point.lon = moved(subdivision.lon, bytes.i16(at + 4), shift);
            point.lat = moved(subdivision.lat, bytes.i16(at + 6), shift);
            points.push_back(point);
            at += subtyped ? 9 : 8;
        }
        return points;
    });
}

// Polyline and polygon record: u8 type (bits 0-5 or 0-6; bit 6 direction of a polyline; bit 7
// a 2-byte stream length), u24 label (bit 22 extra bit per point, bit 23 a NET1 offset; both
// polylines only), i16 lon delta, i16 lat delta of the first point, u8 or u16 stream length,
// u8 base sizes (low nibble lon, high nibble lat), then the stream.
RoadResult<std::pair<std::vector<Polyline>, uint64_t>> readShapes(
    const Bytes& bytes, uint64_t start, uint64_t end, const TreSubdivision& subdivision,
    unsigned shift, bool polygons, bool roadsOnly, const Bounds* near,
    std::vector<UnreadLine>* unread, std::vector<Polyline>* into) {
    return guarded([&] {
        std::vector<Polyline> own;
        std::vector<Polyline>& shapes = into != nullptr ? *into : own;
        uint64_t at = start;
        unsigned index = 0;
        while (at < end && end - at >= 10) {
            const uint8_t type = bytes.u8(at);
            const uint32_t label = bytes.u24(at + 1);
            const bool wideLength = (type & 0x80) != 0;
            const uint64_t length = wideLength ? bytes.u16(at + 8) : bytes.u8(at + 8);
            const uint64_t baseAt = at + (wideLength ? 10 : 9);
            const uint8_t base = bytes.u8(baseAt);
            const std::span<const uint8_t> stream = bytes.span(baseAt + 1, length);
            if (roadsOnly && (polygons || (label & 0x800000) == 0)) {
                ++index;
                at = baseAt + 1 + length;
                continue;
            }

            Polyline shape;
            shape.kind = static_cast<uint8_t>(type & (polygons ? 0x7F : 0x3F));
            shape.direction = !polygons && (type & 0x40) != 0;
            shape.road = !polygons && (label & 0x800000) != 0;
            const bool extra = !polygons && (label & 0x400000) != 0;
            // Routing has no use for a road's extra bits: they are read past, not kept.
            const bool keepExtra = extra && !roadsOnly;
            shape.label = label & 0x3FFFFF;
            shape.subdivision = subdivision.number;
            shape.index = static_cast<uint8_t>(++index);

            MapPoint point{moved(subdivision.lat, bytes.i16(at + 6), shift),
                           moved(subdivision.lon, bytes.i16(at + 4), shift)};
            shape.points.push_back(point);

            BitStream bits(stream);
            auto signOf = [&] {
                if (bits.left() < 1) return DeltaSign::signed_;
                if (bits.bits(1) == 0) return DeltaSign::signed_;
                if (bits.left() < 1) return DeltaSign::positive;
                return bits.bits(1) ? DeltaSign::negative : DeltaSign::positive;
            };
            const DeltaSign lonSign = signOf();
            const DeltaSign latSign = signOf();
            const unsigned lonBits = deltaBits(base & 0x0F, lonSign);
            const unsigned latBits = deltaBits(base >> 4, latSign);
            if (extra) {
                const bool first = bits.left() >= 1 && bits.bits(1) != 0;
                if (keepExtra) shape.extraBits.push_back(first);
            }
            // Room for as many points as the stream can hold (each delta takes at least two
            // bits), so a line's points take no more than they need and leave no copies behind.
            if (near != nullptr && unread != nullptr && roadsOnly) {
                // However its deltas run, a line moves at most this far on an axis from its
                // first point: a field of a fixed sign adds less than 2^width, one of a varying
                // sign (an escape or the last of a delta) at most 2^(width-1) - 1, and every
                // point takes both fields.
                auto reach = [&](unsigned width, DeltaSign sign) {
                    const uint64_t fields = sign == DeltaSign::signed_
                                                ? bits.left() / width
                                                : bits.left() / (uint64_t{lonBits} + latBits);
                    const uint64_t most = sign == DeltaSign::signed_
                                              ? (uint64_t{1} << (width - 1)) - 1
                                              : (uint64_t{1} << width) - 1;
                    // Under 2^38 for a stream of at most 2^16 bytes, so under 2^62 shifted.
                    return static_cast<int64_t>(fields * most) << shift;
                };
                const int64_t dlat = reach(latBits, latSign), dlon = reach(lonBits, lonSign);
                const int64_t north = int64_t{point.lat} + dlat, south = int64_t{point.lat} - dlat;
                const int64_t east = int64_t{point.lon} + dlon, west = int64_t{point.lon} - dlon;
                // Sums past the 32-bit range wrap round, so such a line is read.
                const bool inRange = north <= INT32_MAX && south >= INT32_MIN &&
                                     east <= INT32_MAX && west >= INT32_MIN;
                if (inRange && (north < near->south || south > near->north || east < near->west ||
                                west > near->east)) {
                    shape.points = std::vector<MapPoint>();
                    unread->push_back(
                        {at, baseAt + 1 + length,
                         Bounds{static_cast<int32_t>(north), static_cast<int32_t>(east),
                                static_cast<int32_t>(south), static_cast<int32_t>(west)}});
                    shape.unread = static_cast<uint32_t>(unread->size());
                    shapes.push_back(std::move(shape));
                    at = baseAt + 1 + length;
                    continue;
                }
            }
            const uint64_t most = 1 + bits.left() / (uint64_t{lonBits} + latBits);
            shape.points.reserve(static_cast<size_t>(most));
            if (keepExtra) shape.extraBits.reserve(static_cast<size_t>(most));
            // A point's fields are at most 49 bits, which one look at the stream holds. A delta
            // becomes (value ^ flip) + add in 32 bits: the value, its negative, or its two's
            // complement; one that escapes to a larger one takes the field by field reading
            // below, as does a stream about to end.
            const unsigned pair = lonBits + latBits;
            const unsigned whole = pair + (extra ? 1 : 0);
            struct Axis {
                uint32_t flip = 0, add = 0, escape = UINT32_MAX;
            };
            auto axisOf = [](unsigned width, DeltaSign sign) {
                const uint32_t top = 1u << (width - 1);
                if (sign == DeltaSign::negative) return Axis{UINT32_MAX, 1, UINT32_MAX};
                if (sign == DeltaSign::signed_) return Axis{top, 0u - top, top};
                return Axis{};
            };
            const Axis lonAxis = axisOf(lonBits, lonSign), latAxis = axisOf(latBits, latSign);
            const uint64_t lonMask = (uint64_t{1} << lonBits) - 1;
            const uint64_t latMask = (uint64_t{1} << latBits) - 1;
            const uint8_t* data = stream.data();
            const uint64_t total = uint64_t{stream.size()} * 8;
            uint64_t pos = bits.pos();
            for (;;) {
                while (total - pos >= whole) {
                    const uint64_t word = bitsFrom(data, stream.size(), pos);
                    const auto lonValue = static_cast<uint32_t>(word & lonMask);
                    const auto latValue = static_cast<uint32_t>((word >> lonBits) & latMask);
                    if (lonValue == lonAxis.escape || latValue == latAxis.escape) break;
                    const uint32_t dlon = (lonValue ^ lonAxis.flip) + lonAxis.add;
                    const uint32_t dlat = (latValue ^ latAxis.flip) + latAxis.add;
                    point = {
                        static_cast<int32_t>(static_cast<uint32_t>(point.lat) + (dlat << shift)),
                        static_cast<int32_t>(static_cast<uint32_t>(point.lon) + (dlon << shift))};
                    shape.points.push_back(point);
                    if (keepExtra) shape.extraBits.push_back(((word >> pair) & 1) != 0);
                    pos += whole;
                }
                bits.skip(pos - bits.pos());
                if (bits.left() < pair) break;
                auto dlon = deltaOf(bits, lonBits, lonSign);
                if (!dlon) break;
                auto dlat = deltaOf(bits, latBits, latSign);
                if (!dlat) break;
                point = {moved(point.lat, *dlat, shift), moved(point.lon, *dlon, shift)};
                shape.points.push_back(point);
                if (extra) {
                    // A stream that ends right after the deltas leaves the point's bit at 0.
                    if (bits.left() < 1) {
                        if (keepExtra) shape.extraBits.push_back(false);
                        break;
                    }
                    const bool bit = bits.bits(1) != 0;
                    if (keepExtra) shape.extraBits.push_back(bit);
                }
                pos = bits.pos();
            }
            shapes.push_back(std::move(shape));
            at = baseAt + 1 + length;
        }
        return std::pair{std::move(own), at};
    });
}

size_t countRoadLines(std::span<const uint8_t> bytes, uint64_t start, uint64_t end) {
    size_t count = 0;
    end = std::min<uint64_t>(end, bytes.size());
    uint64_t at = start;
    while (at < end && end - at >= 10) {
        const bool wideLength = (bytes[at] & 0x80) != 0;
        if ((bytes[at + 3] & 0x80) != 0) ++count;
        const uint64_t length =
            wideLength ? bytes[at + 8] | uint64_t{bytes[at + 9]} << 8 : uint64_t{bytes[at + 8]};
        at += (wideLength ? 11 : 10) + length;
    }
    return count;
}

}  // namespace pathwright::roads
