// SPDX-License-Identifier: GPL-3.0-or-later
// The kit's road map on the mkgmap town: legs, the sentences of each failure, and two threads
// sharing one map.
#include "maps/road_map.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "testkit/refused_maps.h"
#include "testkit/temp_folder.h"
#include "testkit/town_map.h"

namespace pathwright::kit {
namespace {

namespace town = testkit::town;

// Turns a place on the town's grid into a coordinate. Fractions are allowed, so column 3.5 lies
// halfway between columns 3 and 4, and a row or column of -1000 lands far off the map.
Coordinate at(double row, double column) { return {town::latOf(row), town::lonOf(column)}; }

TEST(KitRoadMap, AMapThatCannotBeOpenedSaysWhy) {
    const testkit::TempFolder temp("pw-kit-road-open");
    const auto nt = testkit::ntFormatImg(temp.path());
    // The first sentence is given up to its reason. For the other two just the fixed beginning is
    // compared, since the rest depends on the temporary path and on what the core says about the
    // file.
    const struct {
        std::filesystem::path path;
        std::string sentence;  // the start of it
    } cases[] = {
        {"/",
         "The map cannot be used for planning: /: not a Garmin map folder (no Info.xml in it)"},
        {temp / "none.img", "The map cannot be used for planning: "},
        {nt, "The map cannot be used for planning: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto opened = RoadMap::open(c.path);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().kind(), RoadMapError::Case::cannotOpen);
        EXPECT_TRUE(opened.error().description().starts_with(c.sentence))
            << opened.error().description();
    }
}

TEST(KitRoadMap, LegsAndTheSentencesOfEachFailure) {
    auto built = town::townMap();
    if (!built) GTEST_SKIP() << "mkgmap is not here to build the town";
    auto opened = RoadMap::open(*built / "OSM map.gmap");
    ASSERT_TRUE(opened);
    // `opened` holds a pointer that owns the map, hence the two stars. The reference is good only
    // as long as `opened` lives.
    RoadMap& map = **opened;
    EXPECT_EQ(map.tileCount(), 3);
    EXPECT_LT(map.southWest().lat, map.northEast().lat);
    EXPECT_TRUE(map.covers(at(3, 3)));

    // One place asked twice: two equal points and nothing travelled.
    const RoadLeg still = map.route(at(3, 3.5), at(3, 3.5)).value();
    // The size is asserted first because the next line reads both points. They are compared with
    // each other and not with the point asked for, which the route may have shifted to a road.
    ASSERT_EQ(still.line.size(), 2u);
    EXPECT_EQ(still.line[0], still.line[1]);
    EXPECT_EQ(still.metres, 0);
    EXPECT_EQ(still.seconds, 0);

    struct Case {
        Coordinate from, to;
        RoadMapError::Case kind;
        const char* sentence;
    };
    // The island has a road close enough to end on, but none that joins it to the rest. This
    // separates `noWay` from `noRoadNearEnd`.
    const auto [lat, lon] = town::islandAt(3, 3);
    // The first two cases put one end far off the map each, so the error must tell start from end.
    // In the last, latitude 95 is beyond the limit of 90: this is no question of roads, so the
    // kind is `failed` and the core's reason follows the colon.
    const Case cases[] = {
        {at(-1000, 3), at(3, 3), RoadMapError::Case::noRoadNearStart,
         "The map has no road a car can use near the start."},
        {at(3, 3), at(3, -1000), RoadMapError::Case::noRoadNearEnd,
         "The map has no road a car can use near the end."},
        {at(3, 3),
         {lat, lon},
         RoadMapError::Case::noWay,
         "The map has no way by road between the two points."},
        {{95, 7},
         at(3, 3),
         RoadMapError::Case::failed,
         "The route could not be worked out: the start is not a latitude and longitude on the "
         "earth"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        const auto leg = map.route(c.from, c.to);
        ASSERT_FALSE(leg);
        EXPECT_EQ(leg.error().kind(), c.kind);
        EXPECT_EQ(leg.error().description(), c.sentence);
    }
}

TEST(KitRoadMap, TwoThreadsRouteOnOneMapOneAfterTheOther) {
    auto built = town::townMap();
    if (!built) GTEST_SKIP() << "mkgmap is not here to build the town";
    auto opened = RoadMap::open(*built / "gmapsupp.img");
    ASSERT_TRUE(opened);
    RoadMap& map = **opened;
    // Each thread writes its own leg and both are read after the joins, so the legs need no lock.
    // If a route failed, value() would throw inside the thread and end the whole program instead
    // of failing this test.
    RoadLeg a, b;
    std::thread first([&] { a = map.route(at(2, 2), at(25, 31)).value(); });
    std::thread second([&] { b = map.route(at(2, 2), at(25, 31)).value(); });
    first.join();
    second.join();
    EXPECT_EQ(a, b);
    // Two legs left empty would be equal too; the length shows that a real route across the town
    // was found.
    EXPECT_GT(a.metres, 5000);
}

// The planner holds the lock for a whole trip; a window asking whether a point is on the map
// meanwhile gets its answer. Were covers to wait for the lock, this test would never end.
TEST(KitRoadMap, CoversAnswersWhileATripHoldsTheLock) {
    auto built = town::townMap();
    if (!built) GTEST_SKIP() << "mkgmap is not here to build the town";
    auto opened = RoadMap::open(*built / "gmapsupp.img");
    ASSERT_TRUE(opened) << opened.error().description();
    RoadMap& map = **opened;
    // Held until the end of the test and so across the join below. The question has to come from
    // another thread, as a trip and a window would not share one.
    std::lock_guard trip(map.lock());
    // Each starts as the opposite of what is expected, so an answer that was never written fails
    // the checks.
    bool inside = false, outside = true;
    std::thread window([&] {
        inside = map.covers(at(3, 3));
        outside = map.covers(at(-1000, 3));
    });
    window.join();
    EXPECT_TRUE(inside);
    EXPECT_FALSE(outside);
}

}  // namespace
}  // namespace pathwright::kit
