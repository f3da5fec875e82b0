#include "base/bit_reader.h"

#include <gtest/gtest.h>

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
