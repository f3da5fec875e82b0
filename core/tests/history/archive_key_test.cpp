// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/archive_key.h"

#include <gtest/gtest.h>

// The key is name, bar and decimal size; a bar in the name is not escaped and the largest 64-bit
// size fits.
TEST(ArchiveKey, NameBarSize) {
    EXPECT_EQ(pathwright::core::history::archiveKey("A.fit", 12), "A.fit|12");
    EXPECT_EQ(pathwright::core::history::archiveKey("A.fit", 0), "A.fit|0");
    EXPECT_EQ(pathwright::core::history::archiveKey("x|y.gpx", 18446744073709551615ull),
              "x|y.gpx|18446744073709551615");
}
