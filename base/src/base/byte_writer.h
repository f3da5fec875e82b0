// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pathwright::base {

/// Appends little-endian numbers to one growing buffer.
class ByteWriter {
  public:
    // A single byte needs no byte order, so it goes straight to the buffer; the wider writers
    // share unsignedLe.
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v) { unsignedLe(v, 2); }
    /// The low 24 bits of v; also takes a negative 24-bit number in two's complement.
    void u24(std::uint32_t v) { unsignedLe(v, 3); }
    // The cast keeps the two's complement bits and the top byte is dropped, so -2 goes out as FE
    // FF FF.
    void i24(std::int32_t v) { unsignedLe(static_cast<std::uint32_t>(v), 3); }
    void u32(std::uint32_t v) { unsignedLe(v, 4); }
    void i16(std::int16_t v) { unsignedLe(static_cast<std::uint16_t>(v), 2); }
    void i32(std::int32_t v) { unsignedLe(static_cast<std::uint32_t>(v), 4); }
    void u64(std::uint64_t v) { unsignedLe(v, 8); }
    void i64(std::int64_t v) { unsignedLe(static_cast<std::uint64_t>(v), 8); }
    void append(std::span<const std::uint8_t> b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
    }
    void reserve(std::size_t n) { bytes_.reserve(n); }
    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // Hands the buffer over by move, without copying its bytes; read size() or bytes() before this
    // call.
    std::vector<std::uint8_t> release() { return std::move(bytes_); }

  private:
    void unsignedLe(std::uint64_t v, int n) {
        // The lowest byte goes first and bits above n bytes are dropped without an error: 0x123456
        // in three bytes becomes 56 34 12.
        for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t> bytes_;
};

}  // namespace pathwright::base
