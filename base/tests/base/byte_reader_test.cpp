// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/byte_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/byte_writer.h"

namespace pathwright::base {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each row reads from a fresh reader over the same eight counting bytes, so the wanted value
// itself shows the byte order. The first byte lands lowest in the little-endian reads, 0x0201 for
// two bytes, and highest in the big-endian one, 0x010203 for three.
TEST(ByteReader, ReadsLittleEndianNumbersOfEachWidth) {
    const Bytes bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    struct Case {
        const char* what;
        std::uint64_t (*read)(ByteReader&);
        std::uint64_t want;
    };
    // Lambdas that capture nothing convert to the plain function pointer in Case. The ones that
    // spell out std::uint64_t widen a narrower result, since the pointer type has to match
    // exactly.
    const std::vector<Case> cases = {
        {"u8", [](ByteReader& r) -> std::uint64_t { return r.u8(); }, 0x01},
        {"u16", [](ByteReader& r) -> std::uint64_t { return r.u16le(); }, 0x0201},
        {"u24", [](ByteReader& r) -> std::uint64_t { return r.u24le(); }, 0x030201},
        {"u32", [](ByteReader& r) -> std::uint64_t { return r.u32le(); }, 0x04030201},
        {"u64", [](ByteReader& r) -> std::uint64_t { return r.u64le(); }, 0x0807060504030201},
        {"big-endian 3", [](ByteReader& r) { return r.unsignedBe(3); }, 0x010203},
        {"no bytes", [](ByteReader& r) { return r.unsignedLe(0); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteReader r(bytes);
        EXPECT_EQ(c.read(r), c.want);
    }
}

TEST(ByteReader, SignedNumbersExtendTheirSign) {
    struct Case {
        Bytes bytes;
        std::int64_t want24;
    };
    // The top bit of the third byte carries the sign. 00 00 80 is 0x800000, or 8388608, and taking
    // off 2^24 gives -8388608, the lowest 24-bit value; FF FF 7F is the highest.
    const std::vector<Case> cases = {
        {{0xFF, 0xFF, 0xFF}, -1},
        {{0x00, 0x00, 0x80}, -8388608},
        {{0xFF, 0xFF, 0x7F}, 8388607},
        {{0x00, 0x00, 0x00}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want24);
        ByteReader r(c.bytes);
        EXPECT_EQ(r.i24le(), c.want24);
    }
    const Bytes minus2 = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ByteReader r(minus2);
    EXPECT_EQ(r.i64le(), -2);
}

TEST(ByteReader, ReadsPastTheEndFailAndLeaveThePositionAlone) {
    const Bytes bytes = {1, 2, 3};
    // Starting at position 1 leaves two bytes, one too few for the three-byte reads below.
    ByteReader r(bytes, 1);
    EXPECT_THROW(r.u24le(), OutOfBytes);
    EXPECT_EQ(r.pos(), 1u);
    EXPECT_THROW(r.skip(SIZE_MAX), OutOfBytes) << "a huge count must not wrap round";
    EXPECT_THROW(r.take(3), OutOfBytes);
    // The buffer ends at 3, so 4 is the first position past the end.
    EXPECT_THROW(r.seek(4), OutOfBytes);
    // Cut down to 32 bits, 2^40 would become 0, a position that fits, so the whole 64-bit value
    // has to be compared.
    EXPECT_THROW(r.seek64(std::uint64_t{1} << 40), OutOfBytes);
    EXPECT_THROW(r.unsignedLe(9), BadBytes) << "more than 8 bytes do not fit a number";
    // Bytes 1 and 2 of the buffer still come out after all the failures, which shows that none of
    // them moved the position.
    EXPECT_EQ(r.u16le(), 0x0302);
    EXPECT_EQ(r.left(), 0u);
    EXPECT_THROW(r.u8(), OutOfBytes);
}

TEST(ByteReader, SubReadersSeeOnlyTheirRange) {
    const Bytes bytes = {0, 1, 2, 3, 4, 5};
    // The parent stands at 5 to show that sub counts its offset from the start of the buffer, not
    // from the current position: sub(2, 3) covers the bytes 2, 3 and 4.
    const ByteReader whole(bytes, 5);
    ByteReader part = whole.sub(2, 3);
    EXPECT_EQ(part.size(), 3u);
    EXPECT_EQ(part.u16le(), 0x0302);
    EXPECT_EQ(part.u8(), 4);
    EXPECT_THROW(part.u8(), OutOfBytes) << "byte 5 belongs to the parent, not the range";

    struct Case {
        std::uint64_t offset, length;
        bool fits;
    };
    // An empty range may start at the very end (6+0) but not beyond it (7+0). In the last two rows
    // the sum of offset and length wraps to 0, so a plain check of the sum would let them through.
    const std::vector<Case> cases = {
        {0, 6, true},  {6, 0, true},           {5, 2, false},
        {7, 0, false}, {1, UINT64_MAX, false}, {UINT64_MAX, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
        if (c.fits) {
            EXPECT_EQ(whole.sub(c.offset, c.length).size(), c.length);
        } else {
            EXPECT_THROW(whole.sub(c.offset, c.length), OutOfBytes);
        }
    }

    ByteReader r(bytes, 1);
    // Unlike sub, takeReader starts at the current position and moves the parent past what it
    // handed out, here from 1 to 3.
    ByteReader next = r.takeReader(2);
    EXPECT_EQ(r.pos(), 3u);
    EXPECT_EQ(next.u16le(), 0x0201);
}

TEST(OffsetSums, ReportOverflowAndRanges) {
    EXPECT_EQ(addOffsets(1, 2), 3u);
    EXPECT_EQ(addOffsets(UINT64_MAX, 0), UINT64_MAX);
    EXPECT_FALSE(addOffsets(UINT64_MAX, 1));
    // 2^63 twice is 2^64, which wraps to exactly 0, so the overflow must be reported even though
    // neither number is near the maximum.
    EXPECT_FALSE(addOffsets(std::uint64_t{1} << 63, std::uint64_t{1} << 63));
    // The limit is inclusive: 2+3 ends at 5 and fits, while 2+4 ends at 6 and does not.
    EXPECT_EQ(endWithin(2, 3, 5), 5u);
    EXPECT_FALSE(endWithin(2, 4, 5));
    EXPECT_FALSE(endWithin(UINT64_MAX - 1, 2, UINT64_MAX)) << "the end must not wrap round";
}

TEST(ByteWriter, WhatItWritesReadsBack) {
    ByteWriter w;
    w.u8(0xAB);
    w.u16(0x1234);
    w.u24(0xFEDCBA);
    w.i24(-5);
    w.u32(0xDEADBEEF);
    w.i16(-300);
    w.i32(-70000);
    w.u64(0x0102030405060708);
    w.i64(-9);
    // The writer adds no padding or tags, so the size is the plain sum of the widths, 35 bytes,
    // and the reads below must follow the order of the writes.
    EXPECT_EQ(w.size(), 1u + 2 + 3 + 3 + 4 + 2 + 4 + 8 + 8);
    ByteReader r(w.bytes());
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.u16le(), 0x1234);
    EXPECT_EQ(r.u24le(), 0xFEDCBAu);
    EXPECT_EQ(r.i24le(), -5);
    EXPECT_EQ(r.u32le(), 0xDEADBEEFu);
    EXPECT_EQ(r.i16le(), -300);
    EXPECT_EQ(r.i32le(), -70000);
    EXPECT_EQ(r.u64le(), 0x0102030405060708u);
    EXPECT_EQ(r.i64le(), -9);
    EXPECT_EQ(r.left(), 0u);
}

}  // namespace
}  // namespace pathwright::base
