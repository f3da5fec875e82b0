#include "call/base64.h"

#include <gtest/gtest.h>

namespace pathwright::bridge::call {
namespace {

TEST(Base64, StandardAlphabetWithPadding) {
    struct Case {
        std::string_view bytes;
        std::string_view text;
    };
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

}  // namespace
}  // namespace pathwright::bridge::call
