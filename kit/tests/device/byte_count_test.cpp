// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/byte_count.h"

#include <gtest/gtest.h>

#include <limits>

namespace pathwright::kit {
namespace {

// Checks the text of a byte count around the points where rounding or the unit changes. Each row
// pairs a count with its exact text. Units step by 1000, not 1024, and the decimals grow with
// them: none in KB, up to one in MB and up to two from GB on, with trailing zeros dropped.
TEST(ByteCount, FileStyle) {
    struct Case {
        std::uint64_t bytes;
        std::string text;
    };
    // 999'950'000 is 999.95 MB, which rounds to 1000.0 at one decimal and therefore moves up to 1
    // GB.
    const Case cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},  // half rounds up
        {999'499, "999 KB"},
        {999'500, "1 MB"},  // would be 1000 KB: the next unit instead
        {1'000'000, "1 MB"},
        {1'049'999, "1 MB"},
        {1'050'000, "1.1 MB"},
        {3'200'000, "3.2 MB"},
        {999'950'000, "1 GB"},
        {3'210'000'000, "3.21 GB"},
        {3'600'000'000, "3.6 GB"},
        {3'205'000'000, "3.21 GB"},
        {1'000'000'000'000, "1 TB"},
        {1'234'567'890'123'456, "1.23 PB"},
        {std::numeric_limits<std::uint64_t>::max(), "18.45 EB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(formatByteCount(c.bytes), c.text);
    }
}

}  // namespace
}  // namespace pathwright::kit
