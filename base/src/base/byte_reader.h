// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace pathwright::base {

/// Thrown when bytes from outside cannot be read as asked; decoders catch this one type.
struct BadBytes : std::runtime_error {
    explicit BadBytes(const std::string& what) : std::runtime_error(what) {}
};

/// Thrown by ByteReader when a read would run past its bytes.
struct OutOfBytes : BadBytes {
    OutOfBytes() : BadBytes("read past the end of the bytes") {}
};

/// a + b, or nothing when the sum does not fit in 64 bits.
inline std::optional<std::uint64_t> addOffsets(std::uint64_t a, std::uint64_t b) {
    if (b > UINT64_MAX - a) return std::nullopt;
    return a + b;
}

/// offset + length when [offset, offset + length) lies within size bytes, else nothing.
inline std::optional<std::uint64_t> endWithin(std::uint64_t offset, std::uint64_t length,
                                              std::uint64_t size) {
    if (offset > size || length > size - offset) return std::nullopt;
    return offset + length;
}

/// The one reader of bytes from outside: every read checks the bytes left first.
/// Numbers are little-endian unless the name says otherwise.
class ByteReader {
  public:
    explicit ByteReader(std::span<const std::uint8_t> bytes, std::size_t pos = 0)
        : bytes_(bytes), pos_(pos > bytes.size() ? bytes.size() : pos) {}

    std::size_t pos() const { return pos_; }
    std::size_t size() const { return bytes_.size(); }
    std::size_t left() const { return bytes_.size() - pos_; }
    bool has(std::size_t n) const { return n <= bytes_.size() - pos_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

    void need(std::size_t n) const {
        if (n > bytes_.size() - pos_) throw OutOfBytes();
    }
    void skip(std::size_t n) {
        need(n);
        pos_ += n;
    }
    void seek(std::size_t pos) {
        if (pos > bytes_.size()) throw OutOfBytes();
        pos_ = pos;
    }
    /// Seeks to an offset read from the bytes, which may be any 64-bit number.
    void seek64(std::uint64_t pos) {
        if (pos > bytes_.size()) throw OutOfBytes();
        pos_ = static_cast<std::size_t>(pos);
    }

    std::uint8_t u8() {
        need(1);
        return bytes_[pos_++];
    }
    std::uint16_t u16le() { return static_cast<std::uint16_t>(unsignedLe(2)); }
    std::uint32_t u24le() { return static_cast<std::uint32_t>(unsignedLe(3)); }
    std::uint32_t u32le() { return static_cast<std::uint32_t>(unsignedLe(4)); }
    std::uint64_t u64le() { return unsignedLe(8); }
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::int16_t i16le() { return static_cast<std::int16_t>(u16le()); }
    /// A two's complement 24-bit number, as map coordinates are stored.
    std::int32_t i24le() {
        const std::uint32_t v = u24le();
        return static_cast<std::int32_t>(v & 0x800000u ? v | 0xFF000000u : v);
    }
    std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }
    std::int64_t i64le() { return static_cast<std::int64_t>(u64le()); }

    /// An unsigned number of 0 to 8 bytes in the given byte order.
    std::uint64_t unsignedOf(std::size_t n, bool littleEndian) {
        return littleEndian ? unsignedLe(n) : unsignedBe(n);
    }
    std::uint64_t unsignedLe(std::size_t n) {
        checkWidth(n);
        need(n);
        std::uint64_t v = 0;
        for (std::size_t i = n; i-- > 0;) v = (v << 8) | bytes_[pos_ + i];
        pos_ += n;
        return v;
    }
    std::uint64_t unsignedBe(std::size_t n) {
        checkWidth(n);
        need(n);
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = (v << 8) | bytes_[pos_ + i];
        pos_ += n;
        return v;
    }
    /// The next n bytes, without copying.
    std::span<const std::uint8_t> take(std::size_t n) {
        need(n);
        auto s = bytes_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    /// A reader over the next n bytes; this one moves past them.
    ByteReader takeReader(std::size_t n) { return ByteReader(take(n)); }
    /// A reader over [offset, offset + length) of these bytes, whatever the position;
    /// both numbers may come from the bytes themselves.
    ByteReader sub(std::uint64_t offset, std::uint64_t length) const {
        if (!endWithin(offset, length, bytes_.size())) throw OutOfBytes();
        return ByteReader(
            bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
    }

  private:
    // More than 8 bytes would shift the first ones out of the number unseen.
    static void checkWidth(std::size_t n) {
        if (n > 8) throw BadBytes("a number of more than 8 bytes");
    }
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_;
};

}  // namespace pathwright::base
