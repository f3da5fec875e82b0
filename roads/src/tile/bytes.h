// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "img/img_file.h"
#include "img/road_error.h"

namespace pathwright::roads {

using core::img::RoadError;
using core::img::RoadResult;

/// A read of map bytes that failed; the decoders turn it into their RoadError at their edge.
class ReadFailure : public std::exception {
  public:
    explicit ReadFailure(RoadError error) : error_(std::move(error)) {}
    const RoadError& error() const { return error_; }
    const char* what() const noexcept override { return error_.text().c_str(); }

  private:
    RoadError error_;
};

/// A check that holds by construction failed: a fault in the reader, not in the map. Never
/// turned into a RoadError; the C entries report it as an internal fault.
class DecoderFault : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

/// Throws DecoderFault with `what`.
[[noreturn]] void decoderFault(const char* what);
/// Throws DecoderFault with `what` when `holds` is false; inline, as the decoders check often.
inline void expect(bool holds, const char* what) {
    if (!holds) [[unlikely]]
        decoderFault(what);
}

/// Throws the ReadFailure "offset overflow".
[[noreturn]] void offsetOverflow();
/// a + b, or ReadFailure "offset overflow". Inline, as the decoders add offsets for every record.
inline uint64_t addOffsets(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) [[unlikely]]
        offsetOverflow();
    return sum;
}
/// value << shift, or ReadFailure "offset overflow" when the shift is the width or more or
/// bits fall off the top.
inline uint64_t shiftOffset(uint64_t value, unsigned shift) {
    if (shift >= 64 || (shift > 0 && (value >> (64 - shift)) != 0)) [[unlikely]]
        offsetOverflow();
    return value << shift;
}

/// The bytes of one subfile with its type ("TRE", "NOD", ...), which names it in messages.
/// A face of the base byte reader that reads at offsets and fails with the map reader's texts.
class Bytes {
  public:
    Bytes(std::vector<uint8_t> bytes, std::string type)
        : owned_(std::move(bytes)), bytes_(owned_), type_(std::move(type)) {}
    Bytes(core::img::ReadBytes bytes, std::string type)
        : read_(std::move(bytes)), bytes_(read_), type_(std::move(type)) {}
    /// A view of bytes the caller keeps alive.
    Bytes(std::span<const uint8_t> bytes, std::string type)
        : bytes_(bytes), type_(std::move(type)) {}
    /// Offsets `base` to the end of a subfile, of which only these bytes were read: offsets are
    /// the subfile's, and a read before `base` fails like one past the end.
    Bytes(core::img::ReadBytes bytes, uint64_t base, std::string type)
        : read_(std::move(bytes)), bytes_(read_), base_(base), type_(std::move(type)) {}
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;

    /// The end of the bytes: offsets run from base() to here.
    uint64_t size() const { return base_ + bytes_.size(); }
    /// The offset of the first byte held: 0 but for a part of a subfile.
    uint64_t base() const { return base_; }
    const std::string& type() const { return type_; }
    /// The bytes held, from base().
    std::span<const uint8_t> all() const { return bytes_; }

    [[gnu::always_inline]] uint8_t u8(uint64_t offset) const {
        // An offset before base_ wraps to one past the end.
        if (offset - base_ < bytes_.size()) [[likely]]
            return bytes_[static_cast<size_t>(offset - base_)];
        failAt(offset, 1);
    }
    [[gnu::always_inline]] uint16_t u16(uint64_t offset) const {
        return static_cast<uint16_t>(little<2>(offset));
    }
    [[gnu::always_inline]] uint32_t u24(uint64_t offset) const { return little<3>(offset); }
    /// A two's complement 24-bit number, as map coordinates are stored.
    [[gnu::always_inline]] int32_t i24(uint64_t offset) const {
        const uint32_t v = little<3>(offset);
        return static_cast<int32_t>(v & 0x800000u ? v | 0xFF000000u : v);
    }
    [[gnu::always_inline]] int16_t i16(uint64_t offset) const {
        return static_cast<int16_t>(u16(offset));
    }
    [[gnu::always_inline]] uint32_t u32(uint64_t offset) const { return little<4>(offset); }
    /// `length` bytes from offset, checked like a value of that width.
    std::span<const uint8_t> span(uint64_t offset, uint64_t length) const {
        return bytes_.subspan(at(offset, length), static_cast<size_t>(length));
    }
    /// Whether `width` bytes at offset lie inside (false also when the sum overflows).
    bool fits(uint64_t offset, uint64_t width) const {
        return offset >= base_ && base::endWithin(offset - base_, width, bytes_.size()).has_value();
    }

    /// The common subfile header: "GARMIN " + type at 2..11 and at least 14 bytes.
    void checkSignature(const std::string& type) const;

    /// Throws the read-past-the-end failure for a value at offset.
    [[noreturn]] void pastTheEnd(uint64_t offset) const;

  private:
    // The index in bytes_ of `width` bytes at offset, checked as `width > size - offset` so no
    // sum can wrap; the failure names the value's first byte.
    // The decoders read byte by byte, so the reads and the check that passes are always inline
    // (a call cost more than the read) and the failure is worked out apart.
    [[gnu::always_inline]] size_t at(uint64_t offset, uint64_t width) const {
        // An offset before base_ wraps to one past the end.
        if (width <= bytes_.size() && offset - base_ <= bytes_.size() - width) [[likely]]
            return static_cast<size_t>(offset - base_);
        failAt(offset, width);
    }
    [[noreturn]] void failAt(uint64_t offset, uint64_t width) const;
    // `width` (at most 4) bytes at offset, least significant first; always inline, as a call
    // cost more than the read.
    template <unsigned width>
    [[gnu::always_inline]] uint32_t little(uint64_t offset) const {
        const uint8_t* b = bytes_.data() + at(offset, width);
        uint32_t v = b[0];
        if constexpr (width > 1) v |= uint32_t{b[1]} << 8;
        if constexpr (width > 2) v |= uint32_t{b[2]} << 16;
        if constexpr (width > 3) v |= uint32_t{b[3]} << 24;
        return v;
    }

    std::vector<uint8_t> owned_;
    core::img::ReadBytes read_;
    std::span<const uint8_t> bytes_;
    uint64_t base_ = 0;
    std::string type_;
};

/// The hexadecimal form of an offset used in every message of the reader ("0x1f").
std::string hex(uint64_t value);

/// A byte range [start, end) of a subfile.
struct ByteRange {
    uint64_t start = 0;
    uint64_t end = 0;
    bool operator==(const ByteRange&) const = default;
};

/// The ranges of points, indexed points, polylines and polygons inside one RGN subdivision that
/// runs from first to end with the given content byte; absent kinds have none.
RoadResult<std::array<std::optional<ByteRange>, 4>> chunkRanges(const Bytes& bytes, uint64_t first,
                                                                uint64_t end, uint8_t content);

/// Runs a decoder body, turning a ReadFailure into its RoadError.
template <typename F>
auto guarded(F&& body) -> RoadResult<decltype(body())> {
    try {
        return body();
    } catch (const ReadFailure& failure) {
        return failure.error();
    }
}

}  // namespace pathwright::roads
