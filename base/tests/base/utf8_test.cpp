// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace pathwright::base::utf8 {
namespace {

// The tests run byte strings through the search for the first fault and the repair, then write
// code points and read them forwards and backwards. This constant is U+FFFD in UTF-8, the mark the
// repair puts in place of each bad sequence.
const std::string kBad = "\xEF\xBF\xBD";

TEST(Utf8, BadSequencesAreFoundAndEachReplacedOnce) {
    struct Case {
        const char* what;
        std::string bytes;
        // Index of the first bad byte and the number of bad bytes; a length of 0 means the text
        // ended inside a sequence, as for E2 82 at the end.
        std::optional<Fault> fault;
        std::string repaired;
    };
    // Some literals are split because a hex escape would otherwise take in a following letter such
    // as c or a. C0 AF gives two marks, as neither byte can start a sequence, while E2 82 before
    // an a gives one for both.
    const std::vector<Case> cases = {
        {"ascii longer than a word", "abcdefghijk", std::nullopt, "abcdefghijk"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", std::nullopt,
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a stray continuation byte",
         "ab\x80"
         "c",
         Fault{2, 1}, "ab" + kBad + "c"},
        {"an overlong two-byte form", "\xC0\xAF", Fault{0, 1}, kBad + kBad},
        {"an overlong three-byte form", "\xE0\x80\xAF", Fault{0, 1}, kBad + kBad + kBad},
        {"a surrogate", "a\xED\xA0\x80", Fault{1, 1}, "a" + kBad + kBad + kBad},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", Fault{0, 1}, kBad + kBad + kBad + kBad},
        {"a lead byte that starts nothing",
         "\xFF"
         "a",
         Fault{0, 1}, kBad + "a"},
        {"a sequence broken by ascii",
         "\xE2\x82"
         "a",
         Fault{0, 2}, kBad + "a"},
        {"cut short at the end", "ab\xE2\x82", Fault{2, 0}, "ab" + kBad},
        {"a zero byte is text", std::string("a\0b", 3), std::nullopt, std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fault = firstFault(c.bytes);
        ASSERT_EQ(fault.has_value(), c.fault.has_value());
        if (fault) {
            EXPECT_EQ(fault->index, c.fault->index);
            EXPECT_EQ(fault->length, c.fault->length);
        }
        EXPECT_EQ(lenient(c.bytes), c.repaired);
        EXPECT_FALSE(firstFault(lenient(c.bytes))) << "a repaired text is valid";
    }
}

TEST(Utf8, CodePointsReadBothWaysAndWriteBack) {
    const std::vector<char32_t> points = {U'a', 0xE9, 0x20AC, 0x1F600, 0x10FFFF};
    std::string text;
    for (char32_t p : points) append(text, p);
    std::size_t pos = 0;
    for (char32_t p : points) EXPECT_EQ(next(text, pos), p);
    EXPECT_EQ(pos, text.size());
    // Starts from the end the forward pass reached and must come back to 0 over the same 14 bytes.
    for (auto it = points.rbegin(); it != points.rend(); ++it) EXPECT_EQ(previous(text, pos), *it);
    EXPECT_EQ(pos, 0u);

    const std::string cut = "a\xE2\x82";
    pos = 1;
    EXPECT_EQ(next(cut, pos), 0xFFFDu);
    EXPECT_EQ(pos, cut.size()) << "a sequence cut short ends the text";
    EXPECT_TRUE(isAscii("plain text, more than eight bytes"));
    // The first byte above 7F is at index 17, beyond two full words of eight, so the tail must be
    // checked as well.
    EXPECT_FALSE(isAscii("plain text, then \xC3\xA9"));
}

}  // namespace
}  // namespace pathwright::base::utf8
