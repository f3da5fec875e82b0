// SPDX-License-Identifier: GPL-3.0-or-later
// The vector searches stop where the byte-at-a-time ones do, for every byte value at every place
// in and around a block of sixteen, and when nothing stops them before the end.
#include "gpx/byte_stops.h"

#include <gtest/gtest.h>

#include <string>

namespace pathwright::core::gpx_read::stops {
namespace {

TEST(ByteStops, StopWhereTheByteAtATimeSearchStops) {
    for (int value = 0; value < 256; ++value) {
        for (std::size_t place = 0; place < 40; ++place) {
            std::string text(40, 'a');
            text[place] = static_cast<char>(value);
            SCOPED_TRACE("byte " + std::to_string(value) + " at " + std::to_string(place));
            for (std::size_t from : {std::size_t{0}, std::size_t{3}, std::size_t{17}}) {
                EXPECT_EQ(nextInText(text.data(), from, text.size()),
                          nextInTextPlain(text.data(), from, text.size()));
                for (char quote : {'"', '\''}) {
                    EXPECT_EQ(nextInValue(text.data(), from, text.size(), quote),
                              nextInValuePlain(text.data(), from, text.size(), quote));
                }
            }
        }
    }
}

TEST(ByteStops, StopsAreTheBytesTheScanLooksAt) {
    struct Case {
        std::string text;
        std::size_t inText;
        std::size_t inValue;  // quoted by '"'
    };
    const Case cases[] = {
        {"0123456789abcdefghij", 20, 20},
        {"0123456789abcdef\"hij", 20, 16},
        {"0123456789abcde'<hij", 16, 16},
        {"0123456789ab\tcdef&hij", 17, 12},
        {"0123456789abcdefg]ij", 17, 20},
        {"0123456789abcdefgh\xEF\xBB\xBF", 18, 18},
        {"0123456789abcdef\xC3\xA9ghij\x7F\x01", 23, 23},
        {"0123 4567 89ab cdef ghij", 24, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(nextInText(c.text.data(), 0, c.text.size()), c.inText);
        EXPECT_EQ(nextInValue(c.text.data(), 0, c.text.size(), '"'), c.inValue);
    }
}

}  // namespace
}  // namespace pathwright::core::gpx_read::stops
