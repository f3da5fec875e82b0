// SPDX-License-Identifier: GPL-3.0-or-later
// The look-up of a tile's road lines by (subdivision, index) against a map filled in list order.
#include "tile/sorted_polylines.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace pathwright::roads {
namespace {

struct Line {
    uint16_t subdivision;
    uint8_t index;
    bool road;
};

// Points are left empty, since the cases here differ only in key, road flag and list position.
std::vector<Polyline> linesOf(const std::vector<Line>& lines) {
    std::vector<Polyline> out;
    for (const Line& l : lines) {
        Polyline p;
        p.subdivision = l.subdivision;
        p.index = l.index;
        p.road = l.road;
        p.label = static_cast<uint32_t>(out.size());  // tells two lines of one key apart
        out.push_back(p);
    }
    return out;
}

TEST(SortedPolylines, FindsWhatAMapOfTheFirstListedFinds) {
    struct Case {
        std::string name;
        std::vector<Line> lines;
    };
    const std::vector<Case> cases = {
        {"none", {}},
        {"no road lines", {{1, 1, false}, {1, 2, false}}},
        {"in order, one subdivision", {{0, 1, true}, {0, 2, true}, {0, 3, true}}},
        {"gaps of other lines and subdivisions without roads",
         {{2, 3, true}, {2, 4, false}, {2, 9, true}, {5, 1, true}, {7, 2, false}, {9, 255, true}}},
        {"out of order", {{4, 2, true}, {1, 7, true}, {4, 1, true}, {0, 3, true}, {1, 5, true}}},
        {"two lines of one key, in order",
         {{3, 1, true}, {3, 2, true}, {3, 2, true}, {3, 4, true}}},
        {"two lines of one key, out of order",
         {{6, 5, true}, {2, 2, true}, {6, 5, true}, {2, 1, true}, {2, 2, true}}},
        {"lowest and highest index", {{65535, 0, true}, {65535, 255, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the map and the look-up are checked by address into this vector, so it must stay
        // unchanged until the last comparison of the case.
        const std::vector<Polyline> all = linesOf(c.lines);
        std::map<SortedPolylines::Key, const Polyline*> expected;
        // emplace leaves an existing entry alone, so the first road line of a key wins: with 6/5
        // listed at positions 0 and 2, the map keeps the address of element 0. Other lines never
        // enter, so their keys expect null.
        for (const Polyline& p : all)
            if (p.road) expected.emplace(SortedPolylines::Key{p.subdivision, p.index}, &p);
        const SortedPolylines found(all);
        // Every key near those listed, and the corners of the key space.
        std::vector<SortedPolylines::Key> asked = {{0, 0}, {0, 255}, {65535, 0}, {65535, 255}};
        for (const Line& l : c.lines)
            for (int ds = -1; ds <= 1; ++ds)
                for (int di = -2; di <= 2; ++di) {
                    // Worked out in int so that a neighbour outside the key space is dropped below
                    // instead of wrapping round in the casts: around 65535/255, only subdivisions
                    // 65534 and 65535 with indices 253 to 255 remain, 6 of the 15 keys.
                    const int s = l.subdivision + ds, i = l.index + di;
                    if (s >= 0 && s <= 65535 && i >= 0 && i <= 255)
                        asked.push_back({static_cast<uint16_t>(s), static_cast<uint8_t>(i)});
                }
        // Keys may repeat where neighbourhoods overlap, which only asks the same question again.
        for (const SortedPolylines::Key& key : asked) {
            auto at = expected.find(key);
            const Polyline* want = at == expected.end() ? nullptr : at->second;
            // Comparing pointers, not contents, tells which of two lines with one key was found.
            // The index is widened to int so that a failure prints it as a number, not a
            // character.
            EXPECT_EQ(found.find(key), want) << key.first << "/" << int{key.second};
        }
    }
}

}  // namespace
}  // namespace pathwright::roads
