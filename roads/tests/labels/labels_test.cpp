// SPDX-License-Identifier: GPL-3.0-or-later
// Labels from LBL bytes built here: the 6-bit codes, the code pages, cleaning and the bounds.
#include "labels/labels.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pathwright::roads {
namespace {

// An LBL subfile with a header of `headerLength` bytes, the label section right after it.
std::vector<uint8_t> lbl(uint8_t encoding, const std::vector<uint8_t>& section,
                         uint16_t codePage = 0, uint8_t shift = 0, uint16_t headerLength = 0xAC) {
    std::vector<uint8_t> bytes(headerLength, 0);
    bytes[0] = static_cast<uint8_t>(headerLength);
    bytes[1] = static_cast<uint8_t>(headerLength >> 8);
    std::memcpy(bytes.data() + 2, "GARMIN LBL", 10);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0x15, headerLength);
    put32(0x19, static_cast<uint32_t>(section.size()));
    bytes[0x1D] = shift;
    bytes[0x1E] = encoding;
    if (headerLength >= 0xAC) {
        bytes[0xAA] = static_cast<uint8_t>(codePage);
        bytes[0xAB] = static_cast<uint8_t>(codePage >> 8);
    }
    bytes.insert(bytes.end(), section.begin(), section.end());
    return bytes;
}

// Packs 6-bit codes four to three bytes, after a leading byte so label 1 is the first code.
std::vector<uint8_t> sixBit(const std::vector<unsigned>& codes) {
    std::vector<uint8_t> out = {0};
    for (size_t i = 0; i < codes.size(); i += 4) {
        uint32_t group = 0;
        for (size_t j = 0; j < 4; ++j)
            group = group << 6 | (i + j < codes.size() ? codes[i + j] : 0x30);
        out.push_back(static_cast<uint8_t>(group >> 16));
        out.push_back(static_cast<uint8_t>(group >> 8));
        out.push_back(static_cast<uint8_t>(group));
    }
    return out;
}

std::vector<uint8_t> withNul(std::string_view text) {
    std::vector<uint8_t> out = {0};
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    return out;
}

TEST(Labels, DecodesEachFormAndCleansIt) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"lower-case shifts", lbl(6, sixBit({0x08, 0x1C, 0x05, 0x0C, 0x1C, 0x0C, 0x0F, 0x30})),
         "HeLlO"},
        {"a symbol then a digit", lbl(6, sixBit({0x1B, 0x0E, 0x21, 0x30})), ".1"},
        {"a symbol with no character", lbl(6, sixBit({0x01, 0x1B, 0x10, 0x02, 0x30})), "AB"},
        {"cut at 0x1D", lbl(6, sixBit({0x01, 0x1D, 0x02})), "A"},
        {"the upper symbols", lbl(6, sixBit({0x1B, 0x38, 0x1B, 0x1A, 0x1B, 0x3C, 0x30})), "[:_"},
        // The shift is the fourth code of the first group and applies to the first of the next.
        {"a shift across groups", lbl(6, sixBit({0x01, 0x02, 0x03, 0x1B, 0x0D, 0x30})), "ABC-"},
        {"the shift waits for a letter", lbl(6, sixBit({0x1C, 0x21, 0x00, 0x01, 0x02})), "1 aB"},
        {"1251", lbl(9, withNul("\xC0\xE1"), 1251), "\u0410\u0431"},
        {"1252", lbl(9, withNul("\xC0\x80"), 1252), "\u00C0\u20AC"},
        {"1250",
         lbl(9,
             withNul("\xA3\xF3"
                     "d\x9F"),
             1250),
         "\u0141\u00F3d\u017A"},
        {"another page reads as 1252", lbl(9, withNul("\xC0"), 437), "\u00C0"},
        {"an undefined byte", lbl(9, withNul("a\x81"), 1252), "a\uFFFD"},
        {"no code page field", lbl(9, withNul("\xC0"), 1251, 0, 0x60), "\u00C0"},
        {"UTF-8",
         lbl(10, withNul("Stra\xC3\x9F"
                         "e \xE6\x9D\xB1")),
         "Stra\u00DFe \u6771"},
        {"bad UTF-8", lbl(10, withNul("a\xFF")), "a\uFFFD"},
        {"blanks", lbl(10, withNul("  North \t  Street \x01\x1E ")), "North Street"},
        {"blanks only", lbl(10, withNul("   ")), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto labels = Labels::parse(c.bytes);
        ASSERT_TRUE(labels) << labels.error().text();
        EXPECT_EQ(labels->text(1), c.text);
    }
}

// A label section that ends without a NUL: the last label runs to the section's end, read in
// one pass however long it is.
TEST(Labels, AnUnterminatedLabelRunsToTheEndOfItsSection) {
    std::vector<uint8_t> section(1, 0);
    section.resize(1 + (1u << 20), 0xE9);
    auto labels = Labels::parse(lbl(9, section, 1252));
    ASSERT_TRUE(labels);
    const auto text = labels->text(1);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->size(), 2u << 20);
    EXPECT_EQ(text->substr(text->size() - 2), "\u00E9");
}

TEST(Labels, OffsetsOutsideTheSectionGiveNothing) {
    // Section of 4 bytes with a shift of 1: label 1 is byte 2, label 2 would be byte 4.
    auto labels = Labels::parse(lbl(10, {0, 0, 'A', 0}, 0, 1));
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->text(1), "A");
    EXPECT_EQ(labels->text(2), std::nullopt);
    EXPECT_EQ(labels->text(0), std::nullopt);
    EXPECT_EQ(labels->text(0x3FFFFF), std::nullopt);
    // A 6-bit label running to the section's end without an end code stops there.
    auto open = Labels::parse(lbl(6, {0, 0x04, 0x20}));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(1), "AB");
    auto wide = Labels::parse(lbl(10, withNul("A"), 0, 40));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->text(1), std::nullopt);
}

TEST(Labels, RefusesWhatIsNoLabelFile) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string error;
    };
    std::vector<uint8_t> wrongName = lbl(6, {});
    wrongName[11] = 'X';
    std::vector<uint8_t> longSection = lbl(10, {0, 'A', 0});
    longSection[0x19] = 4;
    const Case cases[] = {
        {"short", std::vector<uint8_t>(30, 0), "not a GARMIN LBL file"},
        {"signature", wrongName, "not a GARMIN LBL file"},
        {"encoding", lbl(7, {}), "labels in an encoding not known (7)"},
        {"section", longSection,
         "its label data (4 bytes at 0xac) runs past the end of the file (175 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto labels = Labels::parse(c.bytes);
        ASSERT_FALSE(labels);
        EXPECT_EQ(labels.error().text(), c.error);
    }
}

TEST(Labels, PointOfInterestRecordsStayInsideTheirSection) {
    std::vector<uint8_t> bytes = lbl(10, withNul("Fuel"));
    // Point-of-interest section of 6 bytes at the end, multiplier 1: records at 0 and 2.
    const uint32_t at = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), {0, 0, 0x01, 0x00, 0xC0, 0});
    for (int i = 0; i < 4; ++i) {
        bytes[0x57 + i] = static_cast<uint8_t>(at >> (8 * i));
        bytes[0x5B + i] = static_cast<uint8_t>(6 >> (8 * i));
    }
    bytes[0x5F] = 1;
    auto labels = Labels::parse(bytes);
    ASSERT_TRUE(labels);
    // The top two bits of the third byte are flags, not label.
    EXPECT_EQ(labels->poiLabel(1), 1u);
    EXPECT_EQ(labels->text(*labels->poiLabel(1)), "Fuel");
    EXPECT_EQ(labels->poiLabel(2), std::nullopt);
    EXPECT_EQ(labels->poiLabel(0x3FFFFF), std::nullopt);
}

}  // namespace
}  // namespace pathwright::roads
