// SPDX-License-Identifier: GPL-3.0-or-later
// The kit's leg calculation: on the mkgmap town through the map's lock, through a router
// function (legs, no road, a throw), and the off-road pairs read back as stops.
#include "trip/trip_planner.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "testkit/town_map.h"
#include "trip/day_cache.h"

namespace pathwright::kit {
namespace {

namespace town = testkit::town;

// Checks the leg calculation of TripPlanner on a road map, through a router function written in
// the test, and with neither. Each test starts from a new townTrip(), whose three stops need two
// legs: West to East has a road, East to Island has none and must come back in the OffRoad result.
// Further tests compare the days worked out together with the legs against those the trip gives
// itself, and turn pairs of id texts back into stops.
Uuid uuidOf(const char* text) { return *Uuid::parse(text); }

const TripStop west(uuidOf("11111111-1111-4111-8111-111111111111"), "West",
                    {town::latOf(20), town::lonOf(3)});
const TripStop east(uuidOf("22222222-2222-4222-8222-222222222222"), "East",
                    {town::latOf(20), town::lonOf(30)});
const TripStop island(uuidOf("33333333-3333-4333-8333-333333333333"), "Island",
                      {town::islandAt(15, 15).first, town::islandAt(15, 15).second});

// The legs start empty, so the calculation has both pairs to fill. The id, the stops and the time
// of change are fixed, so every call returns an equal trip.
Trip townTrip() {
    return Trip(uuidOf("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"), "Town", std::nullopt,
                Trip::usualLeaveAt, {west, east, island}, {}, *parseIso("2025-06-01T08:30:00Z"));
}

TEST(KitTripPlanner, LegsOnARoadMap) {
    auto built = town::townMap();
    if (!built) GTEST_SKIP() << "mkgmap is not here to build the town";
    auto opened = RoadMap::open(*built / "gmapsupp.img");
    ASSERT_TRUE(opened);
    RoadMap& map = **opened;
    Trip trip = townTrip();
    const TripPlanner::OffRoad offRoad = TripPlanner::calculate(trip, &map, "Town").value();
    // Only the pair without a road is reported. It still gets a leg, one that is not along roads,
    // so three stops always end up with two legs here.
    EXPECT_EQ(offRoad, (TripPlanner::OffRoad{{east, island}}));
    ASSERT_EQ(trip.legs.size(), 2u);
    EXPECT_TRUE(trip.legs[0].alongRoads());
    EXPECT_NEAR(trip.legs[0].metres, 2700, 10);
    EXPECT_EQ(trip.legs[0].map, "Town");
    EXPECT_FALSE(trip.legs[1].alongRoads());
    // The lock is free again for the map's other users.
    ASSERT_TRUE(map.lock().try_lock());
    // A successful try_lock leaves the lock held by the test, which must give it back before the
    // map is used again.
    map.lock().unlock();

    // Without a map every leg is straight and nothing is off road.
    Trip bare = townTrip();
    EXPECT_TRUE(TripPlanner::calculate(bare, nullptr, std::nullopt)->empty());
    ASSERT_EQ(bare.legs.size(), 2u);
    EXPECT_FALSE(bare.legs[0].alongRoads());
}

TEST(KitTripPlanner, LegsThroughARouterFunction) {
    int asked = 0;
    const TripPlanner::Router router = [&](Coordinate from,
                                           Coordinate to) -> std::optional<RoadLeg> {
        ++asked;
        // The router sees coordinates, not stops, so the island is known by its latitude. The
        // empty answer means no road, and the planner must turn it into an off-road pair, not an
        // error.
        if (to.lat == island.lat) return std::nullopt;
        RoadLeg leg;
        leg.metres = 2000;
        leg.seconds = 120;
        // Three points, with the middle one at half the longitude, so the size check below can
        // tell this line from a straight one of two points.
        leg.line = {from, {from.lat, (from.lon + to.lon) / 2}, to};
        return leg;
    };
    Trip trip = townTrip();
    EXPECT_EQ(TripPlanner::calculate(trip, std::string("Mine"), router).value(),
              (TripPlanner::OffRoad{{east, island}}));
    // One question for each pair, the one without a road included.
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(trip.legs.size(), 2u);
    EXPECT_EQ(trip.legs[0].seconds, 120.0);
    EXPECT_EQ(trip.legs[0].line.size(), 3u);
    EXPECT_EQ(trip.legs[0].map, "Mine");

    // A router that throws: its own error comes out, and the trip stays as it was.
    struct Lost : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    Trip untouched = townTrip();
    const Trip before = untouched;
    // Lost is declared inside this test, so catching exactly that type shows the router's
    // exception arrives unchanged and is not replaced by a more general error.
    EXPECT_THROW((void)TripPlanner::calculate(untouched, std::nullopt,
                                              [](Coordinate, Coordinate) -> std::optional<RoadLeg> {
                                                  throw Lost("the tiles went away");
                                              }),
                 Lost);
    EXPECT_EQ(untouched, before);

    // No router: as without a map.
    Trip bare = townTrip();
    EXPECT_TRUE(TripPlanner::calculate(bare, std::nullopt, TripPlanner::Router())->empty());
    EXPECT_FALSE(bare.legs[0].alongRoads());
}

// The days that come with the calculation are the worked trip's own, as trip.days gives them.
TEST(KitTripPlanner, TheDaysWorkedOutWithTheLegsAreTheTripsOwn) {
    auto built = town::townMap();
    std::shared_ptr<RoadMap> map;
    // Without mkgmap, or when the image does not open, map stays null. The cases on the map are
    // then skipped, while the straight ones still run.
    if (built)
        if (auto opened = RoadMap::open(*built / "gmapsupp.img")) map = std::move(*opened);
    // A night stop with a stay of 45 minutes that leaves at minute 600 of the day, 10:00. The
    // cases that insert it put it between West and East.
    const TripStop middle(Uuid::random(), "Middle", {town::latOf(10), town::lonOf(15)}, false, 45,
                          true, 600);
    struct Case {
        const char* what;
        bool onTheMap;
        // A plain function pointer takes only lambdas without captures, so the extra stop is
        // handed in as an argument.
        void (*change)(Trip&, const TripStop&);
    } cases[] = {
        {"straight, one day", false, [](Trip&, const TripStop&) {}},
        {"straight, a night and dates", false,
         [](Trip& t, const TripStop& m) {
             t.stops.insert(t.stops.begin() + 1, m);
             t.firstDay = "2026-03-07";
         }},
        {"on the map, a leg kept and an island", true, [](Trip&, const TripStop&) {}},
        {"on the map, a night, the shortest way", true,
         [](Trip& t, const TripStop& m) {
             t.stops.insert(t.stops.begin() + 1, m);
             t.setShorter(true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.onTheMap && !map) continue;
        Trip trip = townTrip();
        c.change(trip, middle);
        RoadMap* on = c.onTheMap ? map.get() : nullptr;
        if (c.onTheMap) {
            // One leg already there: the days count it where the answer puts it.
            ASSERT_TRUE(TripPlanner::calculate(trip, on, "Town"));
            // With the first leg gone, the next calculation has a gap to fill in front of the leg
            // that remains, not at the end of the list.
            trip.legs.erase(trip.legs.begin());
        }
        ASSERT_TRUE(TripPlanner::calculateWithDays(trip, on, "Town"));
        const auto memo = DayCache::shared().peek(trip);
        ASSERT_TRUE(memo) << "the days are in the memo without another call";
        Trip fresh = trip;
        fresh.touch();
        EXPECT_EQ(*memo, fresh.days());
        // Two empty lists would pass the comparison above, so the days must also be there.
        EXPECT_FALSE(memo->empty());
        // The plain calculation leaves the memo alone.
        Trip plain = townTrip();
        c.change(plain, middle);
        ASSERT_TRUE(TripPlanner::calculate(plain, on, "Town"));
        EXPECT_FALSE(DayCache::shared().peek(plain));
    }
}

TEST(KitTripPlanner, OffRoadPairsBecomeTheTripsStops) {
    const Trip trip = townTrip();
    const std::string w = west.id.text(), e = east.id.text();
    std::string lowerEast = e;
    for (char& c : lowerEast) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Entries with one id or three, with an id that no stop has, or with text that is no UUID are
    // left out. Of the six entries two remain, and one of them names the same stop twice, which is
    // allowed.
    const TripPlanner::OffRoad got =
        TripPlanner::offRoad({{w, e},
                              {w},
                              {w, e, e},
                              {w, "44444444-4444-4444-8444-444444444444"},
                              {"not an id", e},
                              {e, lowerEast}},
                             trip);
    EXPECT_EQ(got, (TripPlanner::OffRoad{{west, east}, {east, east}}));
}

}  // namespace
}  // namespace pathwright::kit
