// SPDX-License-Identifier: GPL-3.0-or-later
// The rd_ entries on the mkgmap town: each status, the leg's record, and a leg freed twice.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "../call/held_pause.h"
#include "pathwright.h"
#include "testkit/refused_maps.h"
#include "testkit/temp_folder.h"
#include "testkit/town_map.h"

namespace {

namespace town = pathwright::testkit::town;

// Opens the town map through the C entries, routes on it and checks who owns what afterwards. A
// route answers with a status, and fills in the caller's leg only when it is 0; the leg goes back
// through rd_leg_free and an error text through rd_string_free, which this helper does after
// copying the text. The later tests share one handle between threads, for routes side by side and
// for a close in the middle of a route. Tests on the town are skipped when mkgmap cannot build it.
std::string taken(char* text) {
    std::string out = text ? text : "(none)";
    rd_string_free(text);
    return out;
}

TEST(RoadEntries, StatusesLegsAndTheirFreeing) {
    auto built = town::townMap();
    if (!built) GTEST_SKIP() << "mkgmap is not here to build the town";
    char* error = nullptr;
    RDMap* map = rd_map_open((*built / "gmapsupp.img").c_str(), &error);
    ASSERT_NE(map, nullptr) << taken(error);
    EXPECT_EQ(rd_map_tile_count(map), 3u);
    RDPoint ne{0, 0};
    // A corner that is not wanted may be null.
    rd_map_bounds(map, nullptr, &ne);
    EXPECT_GE(ne.lat, town::latOf(0));
    EXPECT_TRUE(rd_map_covers(map, town::latOf(4), town::lonOf(4)));

    struct Case {
        const char* what;
        double fromLat, fromLon, toLat, toLon;
        int32_t status;
    };
    const auto [islandLat, islandLon] = town::islandAt(15, 15);
    // The statuses: 0 for a route, 1 and 2 for no road near the start or the end, 3 for two places
    // on roads that do not connect, -1 for coordinates that cannot be right.
    const Case cases[] = {
        {"found", town::latOf(20), town::lonOf(3), town::latOf(20), town::lonOf(30), 0},
        {"no road near the start", town::latOf(-1000), town::lonOf(3), town::latOf(20),
         town::lonOf(30), 1},
        {"no road near the end", town::latOf(20), town::lonOf(3), town::latOf(20),
         town::lonOf(-1000), 2},
        {"no way", town::latOf(15), town::lonOf(15), islandLat, islandLon, 3},
        {"a latitude beyond the pole", 91, 7, town::latOf(20), town::lonOf(30), -1},
        {"an infinite longitude", town::latOf(20), town::lonOf(3), town::latOf(20), INFINITY, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RDLeg leg{};
        // A mark that no route would produce, to show below that a failed call leaves the record
        // alone.
        leg.metres = -7;
        // The last round may have freed a text, and the pointer would still hold its address.
        error = nullptr;
        const int32_t status =
            rd_map_route(map, &leg, &error, c.fromLat, c.fromLon, c.toLat, c.toLon);
        EXPECT_EQ(status, c.status);
        if (status != 0) {
            EXPECT_EQ(leg.metres, -7);  // untouched
            // Only -1 comes with a text. The statuses 1 to 3 are ordinary answers, so the free
            // below is then given null.
            EXPECT_EQ(error != nullptr, status == -1);
            rd_string_free(error);
            continue;
        }
        EXPECT_EQ(error, nullptr);
        // The ends are 27 columns apart (30 - 3) and a column is about 100 m wide, hence 2700 m.
        EXPECT_NEAR(leg.metres, 2700, 10);
        EXPECT_GT(leg.seconds, 0);
        // Has to stop the test here, because the lines below read the first and the last point.
        ASSERT_GE(leg.count, 2u);
        ASSERT_NE(leg.line, nullptr);
        EXPECT_DOUBLE_EQ(leg.line[0].lat, leg.from.lat);
        EXPECT_DOUBLE_EQ(leg.line[leg.count - 1].lon, leg.to.lon);
        EXPECT_LT(leg.fromOffRoadMetres, 3);
        // Freeing clears the pointer and the count, which is what makes the second free harmless.
        // The other fields keep their values.
        rd_leg_free(&leg);
        EXPECT_EQ(leg.line, nullptr);
        EXPECT_EQ(leg.count, 0u);
        rd_leg_free(&leg);
        EXPECT_NEAR(leg.metres, 2700, 10);
    }
    rd_map_close(map);
}

// Under the leak checker: the buffer of a leg without points is given back too.
TEST(RoadEntries, ALegWithoutPointsStillGivesBackItsBuffer) {
    RDLeg leg{};
    leg.line = new RDPoint[1];  // as a route with an empty line hands it out
    // With a count of 0 only the pointer tells that there is something to free, so rd_leg_free
    // must not go by the count.
    leg.count = 0;
    rd_leg_free(&leg);
    EXPECT_EQ(leg.line, nullptr);
}

// The C entries may be called from any thread; two routes on one fresh map at once must each
// get the answer a lone route gets, though both want the same tiles read and the same scratch.
TEST(RoadEntries, TwoThreadsRoutingOnOneMapGetTheLoneAnswer) {
    auto built = town::townMap();
    if (!built) GTEST_SKIP() << "mkgmap is not here to build the town";
    const std::string img = (*built / "gmapsupp.img").string();
    struct Answer {
        // A status no route in these tests answers with, so an answer that was never filled in
        // shows up.
        int32_t status = -9;
        double metres = 0;
        size_t count = 0;
    };
    // Each call has its own leg and error, so the map is all that the threads share. The numbers
    // are copied out before the leg is freed.
    auto routeOn = [](RDMap* map, double toLon) {
        RDLeg leg{};
        char* error = nullptr;
        Answer got;
        got.status = rd_map_route(map, &leg, &error, town::latOf(20), town::lonOf(3),
                                  town::latOf(20), toLon);
        rd_string_free(error);
        got.metres = leg.metres;
        got.count = leg.count;
        rd_leg_free(&leg);
        return got;
    };
    // Different ends for the two threads, so that an answer mixed up between them would show.
    const double ends[] = {town::lonOf(30), town::lonOf(25)};
    Answer lone[2];
    // Each route that serves as the measure runs on a newly opened map, with no earlier route on
    // it.
    for (int i = 0; i < 2; ++i) {
        RDMap* map = rd_map_open(img.c_str(), nullptr);
        ASSERT_NE(map, nullptr);
        lone[i] = routeOn(map, ends[i]);
        ASSERT_EQ(lone[i].status, 0);
        rd_map_close(map);
    }
    // A fresh map in every round, since only the first routes on it compete to read the tiles.
    // That makes 20 * 2 * 5 = 200 routes in all.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        RDMap* map = rd_map_open(img.c_str(), nullptr);
        ASSERT_NE(map, nullptr);
        Answer together[2][5];
        std::vector<std::thread> threads;
        // The index is captured by value because the loop goes on while the thread runs. Each
        // thread writes only to its own row, so the answers need no lock.
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                for (Answer& a : together[t]) a = routeOn(map, ends[t]);
            });
        // Both threads must have ended before the map is closed and their answers are read.
        for (std::thread& thread : threads) thread.join();
        rd_map_close(map);
        for (int t = 0; t < 2; ++t)
            for (const Answer& a : together[t]) {
                EXPECT_EQ(a.status, lone[t].status);
                // Compared exactly, without a tolerance: the same search must give the same
                // number.
                EXPECT_EQ(a.metres, lone[t].metres);
                EXPECT_EQ(a.count, lone[t].count);
            }
    }
}

// A window closes its map while a background route on it runs: the route ends on the map it
// started with, and only later calls find the handle closed.
TEST(RoadEntries, ACloseWhileARouteRunsTakesEffectWhenTheRouteEnds) {
    auto built = town::townMap();
    if (!built) GTEST_SKIP() << "mkgmap is not here to build the town";
    RDMap* map = rd_map_open((*built / "gmapsupp.img").c_str(), nullptr);
    ASSERT_NE(map, nullptr);
    int32_t status = -9;
    double metres = 0;
    {
        // Set up before the thread starts, so that the route runs into it.
        pathwright::bridge::call::HeldPause pause;
        std::thread route([&] {
            RDLeg leg{};
            char* error = nullptr;
            status = rd_map_route(map, &leg, &error, town::latOf(20), town::lonOf(3),
                                  town::latOf(20), town::lonOf(30));
            metres = leg.metres;
            rd_leg_free(&leg);
            rd_string_free(error);
        });
        // The order is what the test is about. A close before the route is under way would get it
        // refused, and a close that waited for the route would never return, since the route is
        // let go only afterwards.
        pause.waitUntilHeld();
        rd_map_close(map);
        pause.letGo();
        route.join();
    }
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(metres, 2700, 10);

    RDLeg leg{};
    char* error = nullptr;
    EXPECT_EQ(rd_map_route(map, &leg, &error, town::latOf(20), town::lonOf(3), town::latOf(20),
                           town::lonOf(30)),
              -1);
    EXPECT_EQ(taken(error), "the map is not open");
    EXPECT_EQ(rd_map_tile_count(map), 0u);
    EXPECT_FALSE(rd_map_covers(map, town::latOf(4), town::lonOf(4)));
    // Closing a closed handle again is allowed.
    rd_map_close(map);
}

TEST(RoadEntries, OpeningFailuresGiveTheMapReadersTexts) {
    char* error = nullptr;
    EXPECT_EQ(rd_map_open("/nonexistent-folder", &error), nullptr);
    EXPECT_EQ(taken(error), "/nonexistent-folder: not a Garmin map folder (no Info.xml in it)");
    EXPECT_EQ(rd_map_open("/nonexistent-folder", nullptr), nullptr);

    // Two kinds of map that cannot be read, each as a single file and as a folder. The text begins
    // with the map's name.
    pathwright::testkit::TempFolder folder("pw-rd-refused");
    const std::string nt = " is in Garmin's newer NT format, which the planner cannot read.";
    const std::string locked = " is a locked Garmin map. Garmin encrypts its own maps";
    const std::pair<std::string, std::string> cases[] = {
        {pathwright::testkit::ntFormatImg(folder.path()).string(), "NT" + nt},
        {pathwright::testkit::lockedImg(folder.path()).string(), "Locked" + locked},
        {pathwright::testkit::ntFormatFolder(folder.path(), "Packed").string(), "Packed" + nt},
        {pathwright::testkit::lockedFolder(folder.path(), "Sealed").string(), "Sealed" + locked},
    };
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(path);
        error = nullptr;
        EXPECT_EQ(rd_map_open(path.c_str(), &error), nullptr);
        // Only the beginning is compared, because the text for a locked map goes on after the part
        // given above.
        EXPECT_EQ(taken(error).substr(0, text.size()), text);
    }
}

}  // namespace
