// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/byte_reader.h"

namespace pathwright::base {

/// Reads numbers of a few bits packed LSB-first: the first bit is bit 0 of the first byte,
/// as Garmin packs the coordinate deltas of map lines. Every read is checked.
class BitReader {
  public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    /// Bits not yet read.
    std::uint64_t left() const { return std::uint64_t{bytes_.size()} * 8 - pos_; }
    bool has(std::uint64_t n) const { return n <= left(); }
    std::uint64_t pos() const { return pos_; }

    /// The next n bits (0 to 32) as an unsigned number, the first bit read the lowest.
    /// n above 32 is an error: the width often comes from the bytes themselves.
    // Inlined, as the loops over a line's points read two fields a point; the faults are
    // thrown out of line.
    [[gnu::always_inline]] std::uint32_t bits(unsigned n) {
        if (n > 32 || !has(n)) [[unlikely]]
            refuse(n);
        // The (at most five) bytes the field touches, as one little-endian word: the last of
        // them holds the field's last bit, which has() put inside the bytes.
        const auto first = static_cast<std::size_t>(pos_ / 8);
        const auto shift = static_cast<unsigned>(pos_ % 8);
        std::uint64_t word = 0;
        if constexpr (std::endian::native == std::endian::little) {
            if (bytes_.size() - first >= 8) {
                // Eight bytes at once where the data has them: the field's five at most lie
                // inside.
                std::memcpy(&word, bytes_.data() + first, 8);
                pos_ += n;
                return static_cast<std::uint32_t>((word >> shift) & ((std::uint64_t{1} << n) - 1));
            }
        }
        const std::size_t count = (shift + n + 7) / 8;
        for (std::size_t k = 0; k < count; ++k) word |= std::uint64_t{bytes_[first + k]} << (8 * k);
        pos_ += n;
        return static_cast<std::uint32_t>((word >> shift) & ((std::uint64_t{1} << n) - 1));
    }
    /// The next n bits (1 to 32) as a two's complement number.
    std::int32_t signedBits(unsigned n) {
        if (n == 0) throw BadBytes("a signed field of no bits");
        const std::uint64_t v = bits(n);
        const std::uint64_t sign = std::uint64_t{1} << (n - 1);
        return static_cast<std::int32_t>(static_cast<std::int64_t>(v ^ sign) -
                                         static_cast<std::int64_t>(sign));
    }
    bool bit() { return bits(1) != 0; }
    /// Passes over the next n bits.
    void skip(std::uint64_t n) {
        if (!has(n)) [[unlikely]]
            throw OutOfBytes();
        pos_ += n;
    }

  private:
    [[noreturn, gnu::noinline, gnu::cold]] static void refuse(unsigned n) {
        if (n > 32) throw BadBytes("a field of more than 32 bits");
        throw OutOfBytes();
    }

    std::span<const std::uint8_t> bytes_;
    std::uint64_t pos_ = 0;
};

}  // namespace pathwright::base
