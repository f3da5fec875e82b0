// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_split.h"

#include <gtest/gtest.h>

#include "trip/trip_days.h"
#include "trip_fixture.h"

namespace pathwright::core::trip {
namespace {
using fixture::road;
using fixture::stop;

// Marks a night stop with a star, so that one list of texts shows the stops, their order and their
// nights.
std::vector<std::string> stopNames(const Trip& trip) {
    std::vector<std::string> out;
    for (const TripStop& s : trip.stops) out.push_back(s.name + (s.night ? "*" : ""));
    return out;
}

// Each case gives a limit in seconds of driving a day, then the stops and the driving time of each
// day expected after the split.
TEST(TripSplit, SetsNightsAndInsertsNightStops) {
    TripStop a = stop("A", 0, 0), b = stop("B", 0, 1), c = stop("C", 0, 2);
    TripStop bThrough = b;
    bThrough.through = true;
    TripStop bNight = b;
    bNight.night = true;
    const double h = 3600;
    struct Case {
        const char* what;
        Trip trip;
        double max;
        std::vector<std::string> stops;
        // Holds only days that have a driving time; it is empty for the trip with a stretch that
        // has none.
        std::vector<double> daySeconds;
    };
    // A night goes on the last stop that can take it before the limit is passed; a through stop
    // cannot, so a new stop is cut into the leg. With a limit of 5 hours and B passed through
    // after 4, one hour of the next 4-hour leg is left: the cut lies at a quarter and the days are
    // 5 and 3 hours. Inserted nights are numbered and named after the stop that follows them.
    const Case cases[] = {
        {"below 600 nothing changes, nights kept",
         fixture::trip({a, bNight, c}, {road(a, b, 60), road(b, c, 60)}),
         599,
         {"A", "B*", "C"},
         {60, 60}},
        {"600 clears a night the limit does not need",
         fixture::trip({a, bNight, c}, {road(a, b, 60), road(b, c, 60)}),
         600,
         {"A", "B", "C"},
         {120}},
        {"the night falls on the middle stop",
         fixture::trip({a, b, c}, {road(a, b, 4 * h), road(b, c, 4 * h)}),
         5 * h,
         {"A", "B*", "C"},
         {4 * h, 4 * h}},
        {"a through stop takes no night: one is inserted at a quarter",
         fixture::trip({a, bThrough, c}, {road(a, b, 4 * h), road(b, c, 4 * h)}),
         5 * h,
         {"A", "B", "Night 1, before C*", "C"},
         {5 * h, 3 * h}},
        {"one leg of 12 h gets two nights",
         fixture::trip({a, c}, {road(a, c, 12 * h)}),
         5 * h,
         {"A", "Night 1, before C*", "Night 2, before C*", "C"},
         {5 * h, 5 * h, 2 * h}},
        {"exactly the limit plus one second takes no night",
         fixture::trip({a, c}, {road(a, c, 5 * h + 1)}),
         5 * h,
         {"A", "C"},
         {5 * h + 1}},
        {"stretches without driving time never take a night",
         fixture::trip({a, b, c}, {road(a, b, 4 * h)}),
         5 * h,
         {"A", "B", "C"},
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Trip trip = k.trip;
        // No value means success, including a limit below 600 that changes nothing; a failure
        // returns its reason as text.
        ASSERT_EQ(splitIntoDays(trip, k.max), std::nullopt);
        EXPECT_EQ(stopNames(trip), k.stops);
        std::vector<double> seconds;
        for (const TripDay& day : days(trip)) {
            if (day.drivingSeconds) seconds.push_back(*day.drivingSeconds);
        }
        ASSERT_EQ(seconds.size(), k.daySeconds.size());
        for (std::size_t i = 0; i < seconds.size(); ++i)
            EXPECT_NEAR(seconds[i], k.daySeconds[i], 1e-6);
        // The two halves of a cut leg must fit the new stop exactly, otherwise the trip would need
        // calculating again. Only the case that starts with a missing leg is exempt.
        EXPECT_TRUE(missingLegs(trip).empty() || k.daySeconds.empty());
    }
}

TEST(TripSplit, TheCutIsClampedAndLiesOnTheLine) {
    // 4 h 59 min 50 s, then a 1 h leg with no stop to take the night: the share 10/3600 is
    // raised to 5 %, three minutes into the leg.
    TripStop a = stop("A", 0, 0), b = stop("B", 0, 1), c = stop("C", 0, 2);
    // Keeps the night off B, which would otherwise take it and leave the second leg uncut.
    b.through = true;
    Trip trip = fixture::trip({a, b, c}, {road(a, b, 5 * 3600 - 10), road(b, c, 3600)});
    trip.legs[1].map = "Alps";
    ASSERT_EQ(splitIntoDays(trip, 5 * 3600), std::nullopt);
    ASSERT_EQ(trip.stops.size(), 4u);
    const TripStop& night = trip.stops[2];
    EXPECT_TRUE(night.night);
    // The leg runs from longitude 1 to 2, so 5 % along it is 1.05, and 5 % of its 3600 seconds are
    // the 180 checked below.
    EXPECT_NEAR(night.lon, 1.05, 1e-9);
    EXPECT_EQ(night.lat, 0);
    ASSERT_EQ(trip.legs.size(), 3u);
    EXPECT_NEAR(*trip.legs[1].seconds, 180, 1e-9);
    EXPECT_EQ(trip.legs[1].map, "Alps");
    EXPECT_EQ(trip.legs[1].line[trip.legs[1].line.size() - 1][1], round5(night.lon));
    // The night stop's own position is not rounded, so both new legs count for it.
    EXPECT_TRUE(missingLegs(trip).empty());

    // A leg without usable points puts the night on the following stop's position.
    Trip bare = fixture::trip(
        {a, c},
        {TripLeg::make(a, c, 12 * 3600.0, std::vector<model::Coordinate>{}, std::nullopt, 100)});
    // Twelve hours at a limit of five need two nights; with no line to cut, the position comes
    // from C while the driving time is still divided.
    ASSERT_EQ(splitIntoDays(bare, 5 * 3600), std::nullopt);
    ASSERT_EQ(bare.stops.size(), 4u);
    EXPECT_EQ(bare.stops[1].lon, c.lon);
}

// Each leg of three limits takes two nights; 500 such legs take exactly the most one run inserts.
Trip longLegs(int legs) {
    std::vector<TripStop> stops;
    std::vector<TripLeg> list;
    for (int i = 0; i <= legs; ++i) {
        stops.push_back(stop("S" + std::to_string(i), 0, i * 0.01));
        // Three times the limit of 600 seconds used below; both stops are already in the list when
        // the leg between them is made.
        if (i > 0) list.push_back(road(stops[i - 1], stops[i], 3 * 600.0));
    }
    return fixture::trip(stops, list);
}

// 501 legs would need 1002 inserted stops, two over the most. The whole trip is compared
// afterwards, so no night may be left set or cleared by the failed run.
TEST(TripSplit, MoreThanTheMostNightsFailsAndLeavesTheTrip) {
    const Trip before = longLegs(501);
    Trip trip = before;
    const auto failure = splitIntoDays(trip, 600);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure,
              "the trip would need more than 1000 new night stops at a limit of 600 seconds a "
              "day; it was left as it was");
    EXPECT_EQ(trip, before);
    trip = longLegs(500);
    ASSERT_EQ(splitIntoDays(trip, 600), std::nullopt);
    // Only inserted stops count towards the most: 500 legs bring two each, while the stops between
    // the legs take their nights without adding to the number.
    EXPECT_EQ(trip.stops.size(), 501u + 1000u);
    // A hand-edited leg of 10^12 seconds ends after a few hundred nights, cut at 5 % each.
    Trip huge = fixture::trip({stop("A", 0, 0), stop("B", 0, 1)});
    huge.legs = {road(huge.stops[0], huge.stops[1], 1e12)};
    ASSERT_EQ(splitIntoDays(huge, 18000), std::nullopt);
    // As long as more than 360000 seconds remain, 5 % of the rest is longer than the limit, so
    // each cut leaves 95 %. That takes about 290 nights, and about 20 of the full 18000 seconds
    // follow, well below the most.
    EXPECT_LT(huge.stops.size(), 1002u);
}

}  // namespace
}  // namespace pathwright::core::trip
