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

// A line's coordinate stream as 64-bit looks: from bit `pos`, the next 57 bits or more, the
// first lowest. A look takes eight bytes at once wherever the subfile has them, past the
// stream's end too (the record that follows); those bits are never used, as every field is
// first checked against `total`.
struct Window {
    const uint8_t* data;  ///< the stream's first byte
    size_t room;          ///< bytes from there to the end of the subfile
    uint64_t total;       ///< bits in the stream

    [[gnu::always_inline]] uint64_t look(uint64_t pos) const {
        const auto first = static_cast<size_t>(pos / 8);
        uint64_t word = 0;
        if (room - first >= 8) [[likely]] {
            std::memcpy(&word, data + first, 8);
            if constexpr (std::endian::native != std::endian::little)
                word = __builtin_bswap64(word);
        } else {
            for (size_t k = first; k < room; ++k) word |= uint64_t{data[k]} << (8 * (k - first));
        }
        return word >> (pos % 8);
    }
    [[gnu::always_inline]] uint32_t field(uint64_t pos, unsigned bits) const {
        return static_cast<uint32_t>(look(pos) & ((uint64_t{1} << bits) - 1));
    }
};

// How an axis' field of n bits becomes its delta in 32 bits: (value ^ flip) - flip gives the
// value, its negative, or its two's complement; `escape` (2^(n-1) under a varying sign, else
// no n-bit value) adds 2^(n-1) - 1 and a field follows.
struct Axis {
    unsigned bits;
    DeltaSign sign;
    uint32_t mask, flip, escape;

    Axis(unsigned width, DeltaSign s) : bits(width), sign(s) {
        const uint32_t top = 1u << (width - 1);
        mask = static_cast<uint32_t>((uint64_t{1} << width) - 1);
        flip = sign == DeltaSign::negative ? UINT32_MAX : sign == DeltaSign::signed_ ? top : 0;
        escape = sign == DeltaSign::signed_ ? top : UINT32_MAX;
    }

    // The delta from bit `pos` on with its escapes, and the bit after it; nothing when the
    // stream ends first.
    struct Delta {
        uint64_t pos;
        uint32_t value;
        bool read;
    };
    [[gnu::always_inline]] Delta delta(const Window& w, uint64_t pos) const {
        if (w.total - pos < bits) return {pos, 0, false};
        uint32_t value = w.field(pos, bits);
        pos += bits;
        if (sign != DeltaSign::signed_) return {pos, (value ^ flip) - flip, true};
        const uint32_t top = escape;
        int64_t sum = 0;
        while (value == top) {
            sum += top - 1;
            if (w.total - pos < bits) return {pos, 0, false};
            value = w.field(pos, bits);
            pos += bits;
        }
        const int64_t v = (value & top) ? static_cast<int64_t>(value) - (int64_t{1} << bits)
                                        : static_cast<int64_t>(value);
        const int64_t result = v >= 0 ? v + sum : v - sum;
        return {pos, static_cast<uint32_t>(static_cast<uint64_t>(result)), true};
    }
};

// One point read field by field from bit `pos`: its deltas and extra bit, where the stream
// goes on, and whether there is a point (and whether the stream goes on past it).
struct SlowPoint {
    uint64_t pos = 0;
    uint32_t dlat = 0, dlon = 0;
    bool read = false, more = false, bit = false;
};
// The same from one look, for a point whose fields (escapes too) lie inside the stream and
// inside the look's 57 bits; false, to be read field by field, when they do not.
bool pointInLook(const Window& w, uint64_t pos, const Axis& lon, const Axis& lat, bool extra,
                 SlowPoint& out) {
    if (w.room - pos / 8 < 8) return false;
    const uint64_t word = w.look(pos);
    const uint64_t usable = std::min<uint64_t>(57, w.total - pos);
    uint64_t used = 0;
    auto take = [&](const Axis& a, uint32_t& delta) {
        if (used + a.bits > usable) return false;
        uint32_t value = static_cast<uint32_t>(word >> used) & a.mask;
        used += a.bits;
        if (a.sign != DeltaSign::signed_) {
            delta = (value ^ a.flip) - a.flip;
            return true;
        }
        const uint32_t top = a.escape;
        int64_t sum = 0;
        while (value == top) {
            sum += top - 1;
            if (used + a.bits > usable) return false;
            value = static_cast<uint32_t>(word >> used) & a.mask;
            used += a.bits;
        }
        const int64_t v = (value & top) ? static_cast<int64_t>(value) - (int64_t{1} << a.bits)
                                        : static_cast<int64_t>(value);
        delta = static_cast<uint32_t>(static_cast<uint64_t>(v >= 0 ? v + sum : v - sum));
        return true;
    };
    if (!take(lon, out.dlon) || !take(lat, out.dlat)) return false;
    out.read = out.more = true;
    if (extra) {
        if (used < usable) {
            out.bit = ((word >> used) & 1) != 0;
            ++used;
        } else if (pos + used == w.total) {
            out.more = false;  // the stream ends right after the deltas: the bit is 0
        } else {
            return false;
        }
    }
    out.pos = pos + used;
    return true;
}

[[gnu::noinline]] SlowPoint slowPoint(const Window& w, uint64_t pos, const Axis& lon,
                                      const Axis& lat, bool extra) {
    SlowPoint out;
    if (w.total - pos < uint64_t{lon.bits} + lat.bits) return out;
    if (pointInLook(w, pos, lon, lat, extra, out)) return out;
    out = SlowPoint{};
    const Axis::Delta dlon = lon.delta(w, pos);
    if (!dlon.read) return out;
    const Axis::Delta dlat = lat.delta(w, dlon.pos);
    if (!dlat.read) return out;
    out = {dlat.pos, dlat.value, dlon.value, true, true, false};
    if (extra) {
        // A stream that ends right after the deltas leaves the point's bit at 0.
        out.more = w.total - out.pos >= 1;
        if (out.more) out.bit = w.field(out.pos++, 1) != 0;
    }
    return out;
}

// The points after the first of a line, from bit `pos` of its stream, into `out` (room for
// 1 + bits left / (both widths), which no line exceeds as each point takes both fields), and
// with kKeepExtra each point's extra bit into `extraBits`. How many were written.
template <bool kKeepExtra>
[[gnu::noinline]] size_t linePoints(const Window& w, uint64_t pos, const Axis& lon, const Axis& lat,
                                    bool extra, unsigned shift, MapPoint point, MapPoint* out,
                                    std::vector<bool>* extraBits) {
    MapPoint* const first = out;
    // Held apart from the axes and the window, as the points written might otherwise alias
    // them.
    const uint8_t* const data = w.data;
    const unsigned lonBits = lon.bits, latBits = lat.bits;
    const uint32_t lonMask = lon.mask, latMask = lat.mask;
    const uint32_t lonEscape = lon.escape, latEscape = lat.escape;
    const uint32_t lonFlip = lon.flip, latFlip = lat.flip;
    const unsigned pair = lon.bits + lat.bits;
    const unsigned whole = pair + (extra ? 1 : 0);
    // The last bit a whole point may start at and be read in one look of eight bytes, or -1:
    // one test a point for both the stream's end and the subfile's.
    int64_t last = -1;
    if (w.total >= whole && w.room >= 8)
        last = static_cast<int64_t>(std::min<uint64_t>(w.total - whole, (w.room - 8) * 8 + 7));
    // Sums of 32 bits wrap round, as the first point's sums do.
    auto lat32 = static_cast<uint32_t>(point.lat), lon32 = static_cast<uint32_t>(point.lon);
    for (;;) {
        // A point's fields are at most 49 bits, which one look holds; one with an escape, or
        // at the stream's end, is read field by field.
        while (static_cast<int64_t>(pos) <= last) {
            uint64_t word;
            std::memcpy(&word, data + pos / 8, 8);
            if constexpr (std::endian::native != std::endian::little)
                word = __builtin_bswap64(word);
            word >>= pos % 8;
            const auto lonValue = static_cast<uint32_t>(word) & lonMask;
            const auto latValue = static_cast<uint32_t>(word >> lonBits) & latMask;
            if (lonValue == lonEscape || latValue == latEscape) [[unlikely]] {
                // An escape (about one point in eight on mkgmap's maps) is read from the same
                // look while its fields fit there; else field by field below.
                const uint64_t usable = std::min<uint64_t>(57, w.total - pos);
                unsigned used = 0;
                auto take = [&](unsigned bits, uint32_t mask, uint32_t flip, uint32_t escape,
                                uint32_t& delta) {
                    uint32_t value = static_cast<uint32_t>(word >> used) & mask;
                    used += bits;
                    // Only a varying sign has an escape; the sums wrap as the slow read's.
                    uint32_t sum = 0;
                    while (value == escape) {
                        sum += escape - 1;
                        if (used + bits > usable) return false;
                        value = static_cast<uint32_t>(word >> used) & mask;
                        used += bits;
                    }
                    const uint32_t v = (value ^ flip) - flip;
                    delta = sum == 0 ? v : (value & escape) != 0 ? v - sum : v + sum;
                    return true;
                };
                uint32_t dlon = 0, dlat = 0;
                if (!take(lonBits, lonMask, lonFlip, lonEscape, dlon)) break;
                if (used + latBits > usable) break;
                if (!take(latBits, latMask, latFlip, latEscape, dlat)) break;
                bool bit = false;
                if (extra) {
                    if (used >= usable) break;
                    bit = ((word >> used) & 1) != 0;
                    ++used;
                }
                lat32 += dlat << shift;
                lon32 += dlon << shift;
                *out++ = {static_cast<int32_t>(lat32), static_cast<int32_t>(lon32)};
                if constexpr (kKeepExtra) extraBits->push_back(bit);
                pos += used;
                continue;
            }
            lat32 += ((latValue ^ latFlip) - latFlip) << shift;
            lon32 += ((lonValue ^ lonFlip) - lonFlip) << shift;
            *out++ = {static_cast<int32_t>(lat32), static_cast<int32_t>(lon32)};
            if constexpr (kKeepExtra) extraBits->push_back(((word >> pair) & 1) != 0);
            pos += whole;
        }
        // Where the stream ends, as it does once for every line.
        if (w.total - pos < pair) break;
        const SlowPoint p = slowPoint(w, pos, lon, lat, extra);
        if (!p.read) break;
        lat32 += p.dlat << shift;
        lon32 += p.dlon << shift;
        *out++ = {static_cast<int32_t>(lat32), static_cast<int32_t>(lon32)};
        if constexpr (kKeepExtra)
            if (extra) extraBits->push_back(p.bit);
        if (!p.more) break;
        pos = p.pos;
    }
    return static_cast<size_t>(out - first);
}

// The lines of up to this many points are read into room of their thread's, kept from line to
// line.
constexpr size_t kKeptPoints = 1024;
thread_local std::vector<MapPoint> keptPoints;

// readShapes' reading, whose failures guarded turns into errors.
std::pair<std::vector<Polyline>, uint64_t> shapesFrom(
    const Bytes& bytes, uint64_t start, uint64_t end, const TreSubdivision& subdivision,
    unsigned shift, bool polygons, bool roadsOnly, const Bounds* near,
    std::vector<UnreadLine>* unread, std::vector<Polyline>* into) {
    std::vector<Polyline> own;
    std::vector<Polyline>& shapes = into != nullptr ? *into : own;
    // The bytes held start at the subfile's offset `held` (a part of RGN read alone).
    const std::span<const uint8_t> all = bytes.all();
    const uint64_t held = bytes.base();
    uint64_t at = start;
    unsigned index = 0;
    while (at < end && end - at >= 10) {
        // The header is read straight where all its bytes are there (the longer form's
        // eleven), and through the checked reader near the end, which names what is missing.
        uint8_t type, base;
        uint32_t label;
        int16_t lonDelta, latDelta;
        uint64_t length, baseAt;
        if (at >= held && at - held <= all.size() && all.size() - (at - held) >= 11) [[likely]] {
            const uint8_t* const h = all.data() + (at - held);
            type = h[0];
            label = uint32_t{h[1]} | uint32_t{h[2]} << 8 | uint32_t{h[3]} << 16;
            lonDelta = static_cast<int16_t>(h[4] | h[5] << 8);
            latDelta = static_cast<int16_t>(h[6] | h[7] << 8);
            const bool wideLength = (type & 0x80) != 0;
            length = wideLength ? uint64_t{h[8]} | uint64_t{h[9]} << 8 : uint64_t{h[8]};
            baseAt = at + (wideLength ? 10 : 9);
            base = all[static_cast<size_t>(baseAt - held)];
        } else {
            type = bytes.u8(at);
            label = bytes.u24(at + 1);
            const bool wideLength = (type & 0x80) != 0;
            length = wideLength ? bytes.u16(at + 8) : bytes.u8(at + 8);
            baseAt = at + (wideLength ? 10 : 9);
            base = bytes.u8(baseAt);
            lonDelta = bytes.i16(at + 4);
            latDelta = bytes.i16(at + 6);
        }
        const std::span<const uint8_t> stream = bytes.span(baseAt + 1, length);
        const uint64_t next = baseAt + 1 + length;
        if (roadsOnly && (polygons || (label & 0x800000) == 0)) {
            ++index;
            at = next;
            continue;
        }

        // Made in place: the list is reserved by the callers that read many.
        Polyline& shape = shapes.emplace_back();
        shape.kind = static_cast<uint8_t>(type & (polygons ? 0x7F : 0x3F));
        shape.direction = !polygons && (type & 0x40) != 0;
        shape.road = !polygons && (label & 0x800000) != 0;
        const bool extra = !polygons && (label & 0x400000) != 0;
        // Routing has no use for a road's extra bits: they are read past, not kept.
        const bool keepExtra = extra && !roadsOnly;
        shape.label = label & 0x3FFFFF;
        shape.subdivision = subdivision.number;
        shape.index = static_cast<uint8_t>(++index);

        const MapPoint point{moved(subdivision.lat, latDelta, shift),
                             moved(subdivision.lon, lonDelta, shift)};
        const Window w{stream.data(), all.size() - static_cast<size_t>(baseAt + 1 - held),
                       uint64_t{stream.size()} * 8};
        uint64_t pos = 0;
        auto signOf = [&] {
            if (w.total - pos < 1) return DeltaSign::signed_;
            if (w.field(pos++, 1) == 0) return DeltaSign::signed_;
            if (w.total - pos < 1) return DeltaSign::positive;
            return w.field(pos++, 1) ? DeltaSign::negative : DeltaSign::positive;
        };
        const DeltaSign lonSign = signOf();
        const DeltaSign latSign = signOf();
        const unsigned lonBits = deltaBits(base & 0x0F, lonSign);
        const unsigned latBits = deltaBits(base >> 4, latSign);
        bool firstExtra = false;
        if (extra && w.total - pos >= 1) firstExtra = w.field(pos++, 1) != 0;
        const uint64_t left = w.total - pos;
        if (near != nullptr && unread != nullptr && roadsOnly) {
            // However its deltas run, a line moves at most this far on an axis from its
            // first point: a field of a fixed sign adds less than 2^width, one of a varying
            // sign (an escape or the last of a delta) at most 2^(width-1) - 1, and every
            // point takes both fields.
            auto reach = [&](unsigned width, DeltaSign sign) {
                const uint64_t fields = sign == DeltaSign::signed_
                                            ? left / width
                                            : left / (uint64_t{lonBits} + latBits);
                const uint64_t most = sign == DeltaSign::signed_ ? (uint64_t{1} << (width - 1)) - 1
                                                                 : (uint64_t{1} << width) - 1;
                // Under 2^38 for a stream of at most 2^16 bytes, so under 2^62 shifted.
                return static_cast<int64_t>(fields * most) << shift;
            };
            const int64_t dlat = reach(latBits, latSign), dlon = reach(lonBits, lonSign);
            const int64_t north = int64_t{point.lat} + dlat, south = int64_t{point.lat} - dlat;
            const int64_t east = int64_t{point.lon} + dlon, west = int64_t{point.lon} - dlon;
            // Sums past the 32-bit range wrap round, so such a line is read.
            const bool inRange =
                north <= INT32_MAX && south >= INT32_MIN && east <= INT32_MAX && west >= INT32_MIN;
            if (inRange && (north < near->south || south > near->north || east < near->west ||
                            west > near->east)) {
                unread->push_back(
                    {at, next,
                     Bounds{static_cast<int32_t>(north), static_cast<int32_t>(east),
                            static_cast<int32_t>(south), static_cast<int32_t>(west)}});
                shape.unread = static_cast<uint32_t>(unread->size());
                at = next;
                continue;
            }
        }
        // Room for as many points as the stream can hold. A line of usual length is read
        // into room kept from line to line and copied out at its size, as a vector made at
        // the most would be filled with zeros first and keep the room an escape leaves.
        const auto most = static_cast<size_t>(1 + left / (uint64_t{lonBits} + latBits));
        std::vector<bool>* extraBits = nullptr;
        if (keepExtra) {
            shape.extraBits.reserve(most);
            shape.extraBits.push_back(firstExtra);
            extraBits = &shape.extraBits;
        }
        const bool kept = most <= kKeptPoints;
        if (kept && keptPoints.size() < kKeptPoints) keptPoints.resize(kKeptPoints);
        if (!kept) shape.points.resize(most);
        MapPoint* const out = kept ? keptPoints.data() : shape.points.data();
        out[0] = point;
        const Axis lon(lonBits, lonSign), lat(latBits, latSign);
        const size_t count =
            1 + (keepExtra
                     ? linePoints<true>(w, pos, lon, lat, extra, shift, point, out + 1, extraBits)
                     : linePoints<false>(w, pos, lon, lat, extra, shift, point, out + 1, nullptr));
        if (kept)
            shape.points.assign(out, out + count);
        else
            shape.points.resize(count);
        at = next;
    }
    return std::pair{std::move(own), at};
}

}  // namespace

std::optional<int32_t> readDelta(BitStream& stream, unsigned bits, DeltaSign sign) {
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
        return shapesFrom(bytes, start, end, subdivision, shift, polygons, roadsOnly, near, unread,
                          into);
    });
}

RoadResult<std::vector<MapPoint>> readRoadLine(const Bytes& bytes, uint64_t start, uint64_t end,
                                               const TreSubdivision& subdivision, unsigned shift) {
    return guarded([&] {
        // One list for the thread's lines, rather than one made and dropped for each.
        thread_local std::vector<Polyline> one;
        one.clear();
        shapesFrom(bytes, start, end, subdivision, shift, false, true, nullptr, nullptr, &one);
        if (one.size() != 1)
            throw ReadFailure(RoadError::message("RGN: no single road line at " + hex(start)));
        return std::move(one.front().points);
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
