// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/name_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pathwright::kit {
namespace {

// Pins down the order in which file names are shown: digit runs go by value, letters without case
// or accents, and bytes that are no valid UTF-8 after characters. naturalCompare answers -1, 0 or
// 1 for a pair, while sortByName works from a key per name and has to arrive at the same order.
// Names that compare equal keep the order they came in, which the sorting tests depend on.
TEST(NaturalCompare, DigitRunsByValueLettersWithoutCase) {
    struct Case {
        std::string a;
        std::string b;
        int order;
    };
    // Folding decides the punctuation cases: "Z" becomes "z" (7A) and so follows "_" (5F), while
    // "[" (5B) precedes "a" (61). Without its accent "Étape 2" is "etape 2", and 2 is less than
    // 10.
    const Case cases[] = {
        {"Track 2.gpx", "Track 10.gpx", -1},
        {"Track 10.gpx", "Track 9.gpx", 1},
        {"a.gpx", "B.gpx", -1},
        {"Ride.GPX", "ride.gpx", 0},
        {"file007", "file7", 0},
        {"file0", "file00", 0},
        {"x99999999999999999999999", "x100000000000000000000000", -1},  // past 64 bits
        {"Ride", "Ride 2", -1},
        {"", "a", -1},
        {"Äpfel", "äPFEL", 0},
        {"2024-03-05", "2024-3-6", -1},
        {"\u00c9tape 2", "etape 10", -1},  // accents are not decisive
        {"\u00e9tape", "f", -1},
        {"a\xff", "a\xc3\xa9", 1},  // a stray byte after any character
        {"Z", "_", 1},              // letters fold to lower case before they are compared
        {"[", "a", -1},
        {"@b", "@B", 0},
        {"\u00c5", "a", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(naturalCompare(c.a, c.b), c.order);
        // Swapping the names must flip the sign; a sort given an order that contradicts itself has
        // no defined result.
        EXPECT_EQ(naturalCompare(c.b, c.a), -c.order);
    }
}

// Sorting takes each name's order from a key made once; it must be the order of naturalCompare,
// equal names in their own order, across digit runs, case, accents and stray bytes.
TEST(NaturalCompare, SortingByNameIsTheOrderOfTheComparison) {
    // Several names are equal to each other, such as "007" and "7", so ties are tested as well.
    // The circled, fullwidth and superscript digits have no order stated here; both ways of
    // sorting just have to agree on them.
    const std::vector<std::string> names = {"Track 10.gpx",
                                            "track 2.gpx",
                                            "TRACK 02.gpx",
                                            "Track 1.gpx",
                                            "Track.gpx",
                                            "Track .gpx",
                                            "007",
                                            "7",
                                            "0",
                                            "00",
                                            "a0",
                                            "a00b",
                                            "a 0",
                                            "a-1",
                                            "a/1",
                                            "a:1",
                                            "a9z",
                                            "a10",
                                            "\u00c9tape 2",
                                            "etape 10",
                                            "\u00e9tape",
                                            "f",
                                            "a\xff",
                                            "a\xc3\xa9",
                                            "Z",
                                            "_",
                                            "[",
                                            "@b",
                                            "@B",
                                            "\u00c5",
                                            "x99999999999999999999999",
                                            "x100000000000000000000000",
                                            "",
                                            "2024-03-05",
                                            "2024-3-6",
                                            "\u2460.gpx",
                                            "\uff11.gpx",
                                            "\u00b2x",
                                            "1\u00b2",
                                            "K\u212a"};
    std::vector<std::string> sorted = names;
    // The view points into the caller's string, which is why the lambda takes the name by
    // reference.
    sortByName(sorted, [](const std::string& name) -> std::string_view { return name; });
    std::vector<std::string> compared = names;
    // A plain sort could put "007" and "7" either way round, and the two lists would differ for no
    // reason.
    std::stable_sort(compared.begin(), compared.end(), naturalLess);
    EXPECT_EQ(sorted, compared);
}

TEST(NaturalCompare, SortingKeepsTheOrderOfEqualNames) {
    // position records where an item started, which tells equal names apart after sorting.
    struct Item {
        std::string name;
        int position;
    };
    std::vector<Item> items{
        {"Track 10", 0}, {"track 2", 1}, {"TRACK 2", 2}, {"Track 02", 3}, {"Track 1", 4}};
    sortByName(items);
    std::vector<int> positions;
    for (const Item& item : items) positions.push_back(item.position);
    // Track 1 (4) leads, the three names with value 2 stay as 1, 2, 3, and Track 10 (0) ends the
    // list.
    EXPECT_EQ(positions, (std::vector<int>{4, 1, 2, 3, 0}));
}

}  // namespace
}  // namespace pathwright::kit
