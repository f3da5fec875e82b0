// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/day_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace pathwright::kit {
namespace {

// Checks that the text DayCache::print writes for a trip parses to the same JSON as
// Codec<Trip>::encode gives. everyField() builds a trip whose stops and legs set the optional
// values in some places and leave them out in others, under a name with quotes, a backslash and
// non-ASCII letters. The test changes a new copy of it for each case and compares the two outputs.
Trip everyField() {
    Trip trip(Uuid::random(), "Name \"quoted\" \\ and ünïcode", "2027-06-01", 450, {}, {},
              std::chrono::system_clock::now());
    trip.setShorter(true);
    TripStop a(Uuid::random(), "A", {-33.92584, 18.42322}, false, 30, false, 480);
    TripStop b(Uuid::random(), "B", {-34.0, 19.0}, true, 0, true);
    TripStop c(Uuid::random(), "C", {-34.5, 19.25});
    trip.stops = {a, b, c};
    const Coordinate line[] = {{-33.92584, 18.42322}, {-33.95, 18.7}, {-34.0, 19.0}};
    trip.legs.emplace_back(a, b, 61234.5, 3600.0, line, std::string("Karoo"));
    trip.legs.back().route = RouteChoice::shorter;
    trip.legs.emplace_back(b, c, 1000, std::nullopt, std::span<const Coordinate>{}, std::nullopt);
    return trip;
}

// The days are asked for with the printed trip: it must read as the tree it stands for.
TEST(DayCachePrint, ReadsAsTheTripsTree) {
    struct Case {
        const char* what;
        void (*change)(Trip&);
    } cases[] = {
        {"every field", [](Trip&) {}},
        {"no first day, no route choice",
         [](Trip& t) {
             t.firstDay.reset();
             t.route.reset();
         }},
        {"no legs", [](Trip& t) { t.legs.clear(); }},
        {"odd numbers in a line",
         [](Trip& t) {
             // Signed zero, very large and very small exponents, a sum that is not exactly 0.3,
             // values JSON has no number for, and entries with one number or none.
             t.legs[0].line = {{0.0, -0.0},
                               {1e-7, 123456789.0},
                               {1e21, 5e-324},
                               {0.1 + 0.2, -180.0},
                               {std::numeric_limits<double>::quiet_NaN(), INFINITY},
                               {1.0},
                               {}};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Trip trip = everyField();
        c.change(trip);
        std::string printed;
        DayCache::print(trip, printed);
        const Json tree = Codec<Trip>::encode(trip);
        // The encoded tree goes through dump and parse as well, so both sides are compared in the
        // form they have after being written as text, NaN and infinity included.
        EXPECT_EQ(Json::parse(printed), Json::parse(tree.dump())) << printed;
    }
}

}  // namespace
}  // namespace pathwright::kit
