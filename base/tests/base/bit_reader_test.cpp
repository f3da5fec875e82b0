// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/bit_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pathwright::base {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BitReader, ReadsFieldsLowBitFirstAcrossBytes) {
    // 0b1011'0110, 0b0000'1101: fields of 3, 4, 5 and 4 bits, the first taken from bit 0.
    const Bytes bytes = {0xB6, 0x0D};
    BitReader r(bytes);
    EXPECT_EQ(r.bits(3), 0b110u);
    EXPECT_EQ(r.bits(4), 0b0110u);
    EXPECT_EQ(r.bits(5), 0b11011u) << "a field that spans two bytes";
    EXPECT_EQ(r.left(), 4u);
    EXPECT_EQ(r.bits(4), 0u);
    EXPECT_EQ(r.left(), 0u);
}

TEST(BitReader, EveryWidthAtEveryBitOfAByteReadsAsBitByBit) {
    // Fields of 0 to 32 bits starting at each bit of a byte, and ending 0 to 7 bits before the
    // buffer's end, against the bits taken one at a time; in a buffer too short for a field to
    // be read as one eight-byte word, and in one where the fields near its start are.
    for (std::size_t size : {6, 16}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        Bytes bytes(size);
        std::uint32_t state = 12345;
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
        auto bitAt = [&](std::uint64_t at) { return (bytes[at / 8] >> (at % 8)) & 1u; };
        for (unsigned start = 0; start < 8; ++start)
            for (unsigned width = 0; width <= 32; ++width) {
                for (std::uint64_t from :
                     {std::uint64_t{start}, bytes.size() * 8 - width - start}) {
                    SCOPED_TRACE(std::to_string(width) + " bits from bit " + std::to_string(from));
                    BitReader r(bytes);
                    for (std::uint64_t skipped = 0; skipped < from;) {
                        const auto n =
                            static_cast<unsigned>(std::min<std::uint64_t>(32, from - skipped));
                        r.bits(n);
                        skipped += n;
                    }
                    std::uint64_t want = 0;
                    for (unsigned i = 0; i < width; ++i)
                        want |= std::uint64_t{bitAt(from + i)} << i;
                    EXPECT_EQ(r.bits(width), want);
                    EXPECT_EQ(r.pos(), from + width);
                }
            }
    }
}

TEST(BitReader, SignedFieldsAreTwosComplement) {
    struct Case {
        Bytes bytes;
        unsigned width;
        std::int32_t want;
    };
    const std::vector<Case> cases = {
        {{0x07}, 3, -1},
        {{0x04}, 3, -4},
        {{0x03}, 3, 3},
        {{0x01}, 1, -1},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 32, INT32_MAX},
        {{0x00, 0x00, 0x00, 0x80}, 32, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " bits");
        BitReader r(c.bytes);
        EXPECT_EQ(r.signedBits(c.width), c.want);
    }
}

TEST(BitReader, WidthsAndEndsAreChecked) {
    const Bytes bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    BitReader r(bytes);
    EXPECT_EQ(r.bits(32), 0xFFFFFFFFu) << "the full width is a valid field";
    EXPECT_THROW(r.bits(33), BadBytes) << "wider than the number";
    EXPECT_THROW(r.bits(64), BadBytes);
    EXPECT_THROW(r.signedBits(0), BadBytes);
    EXPECT_THROW(r.bits(9), OutOfBytes);
    EXPECT_EQ(r.pos(), 32u) << "a failed read moves nothing";
    EXPECT_EQ(r.bits(0), 0u);
    EXPECT_EQ(r.bits(8), 0xFFu);
    EXPECT_THROW(r.bit(), OutOfBytes);

    BitReader empty(std::span<const std::uint8_t>{});
    EXPECT_THROW(empty.bit(), OutOfBytes);
}

}  // namespace
}  // namespace pathwright::base
