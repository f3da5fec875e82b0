// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/base64.h"

#include <gtest/gtest.h>

#include <vector>

namespace pathwright::bridge::call {
namespace {

TEST(Base64, StandardAlphabetWithPadding) {
    struct Case {
        std::string_view bytes;
        std::string_view text;
    };
    // One byte left over gives two characters and "==", two give three and "=". The last case
    // needs its explicit length to keep the zero byte; its first three bytes split into 62, 63,
    // 62, 63, which are the two characters outside letters and digits.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {std::string_view("\xFB\xFF\xBF\x00", 4), "+/+/AA=="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        EXPECT_EQ(base64({data, c.bytes.size()}), c.text);
    }
}

TEST(Base64, PiecesGiveTheTextOfTheWhole) {
    std::vector<std::uint8_t> bytes;
    // The cast wraps at 256: 250, then 287 - 256 = 31. Eleven bytes leave two over after three
    // full groups, so the whole ends in padding.
    for (int i = 0; i < 11; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37 + 250));
    const std::string whole = base64(bytes);
    // Every way of cutting the bytes in three pieces, empty pieces included.
    for (std::size_t a = 0; a <= bytes.size(); ++a) {
        for (std::size_t b = a; b <= bytes.size(); ++b) {
            SCOPED_TRACE(::testing::Message() << "cuts at " << a << " and " << b);
            // The leading "x" shows that the appender adds to the text and does not replace it.
            std::string text = "x";
            Base64Appender appender(text);
            const std::span<const std::uint8_t> all(bytes);
            appender.append(all.subspan(0, a));
            appender.append(all.subspan(a, b - a));
            appender.append(all.subspan(b));
            appender.finish();
            EXPECT_EQ(text, "x" + whole);
        }
    }
}

}  // namespace
}  // namespace pathwright::bridge::call
