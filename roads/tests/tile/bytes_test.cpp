// SPDX-License-Identifier: GPL-3.0-or-later
#include "tile/bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pathwright::roads {
namespace {

// Checks how a byte view decodes little-endian values, refuses offsets outside its bytes, verifies
// a subfile's signature and splits a subdivision into ranges. Reads expected to fail are wrapped
// in lambdas and run through failureOf, which turns a thrown ReadFailure into its text and gives
// "no failure" when the body returns, so one string comparison covers both outcomes. An exception
// of another type passes through it and fails the test. chunkRanges hands its error back in its
// result, so its test inspects that instead.
template <typename F>
std::string failureOf(F&& body) {
    try {
        body();
    } catch (const ReadFailure& failure) {
        return failure.error().text();
    }
    return "no failure";
}

TEST(Bytes, ReadsLittleEndianAndNamesTheOffsetOfAValuePastTheEnd) {
    const Bytes bytes(std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80}, "TRE");
    EXPECT_EQ(bytes.i24(0), -1);
    // Bytes 00 00 80 make 0x800000; its top bit is the sign of a 24-bit value, so this is the
    // lowest one, -2^23.
    EXPECT_EQ(bytes.i24(3), -8388608);
    EXPECT_EQ(bytes.u16(2), 0x00FF);
    EXPECT_EQ(bytes.u32(1), 0x0000FFFFu);
    struct Case {
        const char* name;
        std::function<void()> read;
        const char* text;
    };
    // The text names where the read starts, not the first missing byte: u32(3) needs bytes 3 to 6
    // of six and reports 0x3. UINT64_MAX - 1 plus four wraps to 2, which would look in range if
    // only the end were compared. A shift by 64 is undefined for a 64-bit value, so it must be
    // refused before shifting.
    const Case cases[] = {
        {"u8 at the end", [&] { bytes.u8(6); }, "TRE: read past the end at 0x6"},
        {"u16 across the end", [&] { bytes.u16(5); }, "TRE: read past the end at 0x5"},
        {"u32 across the end", [&] { bytes.u32(3); }, "TRE: read past the end at 0x3"},
        {"i24 far out", [&] { bytes.i24(0x10000); }, "TRE: read past the end at 0x10000"},
        {"sum that wraps", [&] { bytes.u32(UINT64_MAX - 1); }, "offset overflow"},
        {"checked sum", [&] { addOffsets(UINT64_MAX, 1); }, "offset overflow"},
        {"shift by the width", [&] { shiftOffset(1, 64); }, "offset overflow"},
        {"shift losing bits", [&] { shiftOffset(uint64_t{1} << 40, 30); }, "offset overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(c.read), c.text);
    }
    EXPECT_EQ(shiftOffset(3, 4), 48u);
}

// A part of a subfile read from its middle keeps the subfile's offsets: reads inside it see the
// bytes, and one before or past it fails naming the offset asked for.
TEST(Bytes, APartReadsAtTheSubfilesOffsets) {
    core::img::ReadBytes held{0x11, 0x22, 0x33, 0x44, 0x55};
    const Bytes part(std::move(held), 0x100, "RGN");
    EXPECT_EQ(part.base(), 0x100u);
    // The size is the end offset in the subfile, 0x100 + 5, not the number of bytes held.
    EXPECT_EQ(part.size(), 0x105u);
    EXPECT_EQ(part.all().size(), 5u);
    EXPECT_EQ(part.u8(0x100), 0x11);
    EXPECT_EQ(part.u8(0x104), 0x55);
    EXPECT_EQ(part.u16(0x103), 0x5544);
    EXPECT_EQ(part.u24(0x102), 0x554433u);
    EXPECT_EQ(part.u32(0x101), 0x55443322u);
    // Indexes into a span count from its own start, so [1] is offset 0x103.
    EXPECT_EQ(part.span(0x102, 2)[1], 0x44);
    EXPECT_TRUE(part.fits(0x100, 5));
    EXPECT_FALSE(part.fits(0x101, 5));
    EXPECT_FALSE(part.fits(0xFF, 1));
    EXPECT_FALSE(part.fits(0, 1));
    struct Case {
        const char* name;
        std::function<void()> read;
        const char* text;
    };
    // The u32 at 0xFE would end inside the part, at 0x101, yet fails because its first byte lies
    // before the base.
    const Case cases[] = {
        {"u8 just before", [&] { part.u8(0xFF); }, "RGN: read before the bytes read at 0xff"},
        {"u8 at the start of the subfile", [&] { part.u8(0); },
         "RGN: read before the bytes read at 0x0"},
        {"u32 straddling the start", [&] { part.u32(0xFE); },
         "RGN: read before the bytes read at 0xfe"},
        {"u8 at the end", [&] { part.u8(0x105); }, "RGN: read past the end at 0x105"},
        {"u16 across the end", [&] { part.u16(0x104); }, "RGN: read past the end at 0x104"},
        {"span across the end", [&] { part.span(0x103, 3); }, "RGN: read past the end at 0x103"},
        {"sum that wraps", [&] { part.u32(UINT64_MAX - 1); }, "offset overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(c.read), c.text);
    }
}

TEST(Bytes, CommonHeaderTest) {
    // The mark goes in at offset 2 and is cut off where a short header ends.
    auto header = [](size_t size, const std::string& type) {
        std::vector<uint8_t> bytes(size, 0);
        const std::string mark = "GARMIN " + type;
        for (size_t i = 0; i < mark.size() && 2 + i < size; ++i) bytes[2 + i] = mark[i];
        return bytes;
    };
    struct Case {
        size_t size;
        std::string written;
        std::string text;
    };
    // The ten characters of the mark fill offsets 2 to 11, so 11 bytes cut it short. With 13 it
    // fits, but byte 13 is still needed.
    const Case cases[] = {
        {11, "NOD", "NOD: read past the end at 0x2"},
        {13, "NOD", "NOD: read past the end at 0xd"},
        {14, "NOD", "no failure"},
        {40, "NET", "NOD: not a GARMIN NOD file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes bytes(header(c.size, c.written), "NOD");
        EXPECT_EQ(failureOf([&] { bytes.checkSignature("NOD"); }), c.text);
    }
}

TEST(ChunkRanges, SplitsASubdivisionByItsPointers) {
    // Subdivision from 0 to 40; the pointers are read from its start.
    std::vector<uint8_t> raw(40, 0);
    auto pointer = [&](size_t at, uint16_t value) {
        raw[at] = static_cast<uint8_t>(value);
        raw[at + 1] = static_cast<uint8_t>(value >> 8);
    };
    pointer(0, 12);
    pointer(2, 4);  // before the previous kind's start: that kind's range is empty
    pointer(4, 30);
    const Bytes bytes(raw, "RGN");
    using R = std::optional<ByteRange>;
    struct Case {
        uint8_t content;
        // An absent kind has no range at all, unlike a present kind whose range is empty, such as
        // {12, 12}.
        std::array<R, 4> ranges;
    };
    // Every present kind but the first has a two-byte pointer, and the data starts after them: at
    // 0 for one kind, 2 for two, 6 for four.
    const Case cases[] = {
        {0x00, {R{}, R{}, R{}, R{}}},
        {0x40, {R{}, R{}, R{{0, 40}}, R{}}},
        {0x50, {R{{2, 12}}, R{}, R{{12, 40}}, R{}}},
        {0xF0, {R{{6, 12}}, R{{12, 12}}, R{{4, 30}}, R{{30, 40}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.content});
        auto got = chunkRanges(bytes, 0, 40, c.content);
        ASSERT_TRUE(got) << got.error().text();
        EXPECT_EQ(*got, c.ranges);
    }
    // Two kinds need one pointer, at bytes 39 and 40, but the bytes end at 40.
    auto cut = chunkRanges(bytes, 39, 40, 0x50);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().text(), "RGN: read past the end at 0x27");
}

}  // namespace
}  // namespace pathwright::roads
