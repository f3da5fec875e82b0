// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_days.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "trip/calendar.h"
#include "trip_fixture.h"

namespace pathwright::core::trip {
namespace {
using fixture::road;
using fixture::stop;

using Times = std::vector<std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>>;

// Reduces a day to its (arrive, leave) pairs in visit order, so that a whole day can be compared
// with one literal in the case tables.
Times times(const TripDay& day) {
    Times out;
    for (const Visit& v : day.visits) out.emplace_back(v.arrive, v.leave);
    return out;
}

// One short name for an absent value in the tables; a nullopt_t converts to any optional, so it
// serves for clock times and for driving seconds alike.
constexpr std::nullopt_t none = std::nullopt;

// No trip here sets a leave time except late and far, so a first day starts at minute 450. Clock
// values are minutes, leg lengths are seconds.
TEST(TripDays, CutAtNightsWithTimesStaysAndLeaveTimes) {
    TripStop a = stop("A", 0, 0), b = stop("B", 0, 1), c = stop("C", 0, 2), d = stop("D", 0, 3);
    struct Case {
        const char* what;
        Trip trip;
        // A night stop is counted twice, as the last visit of one day and the first of the next:
        // four stops with a night on the second give 2 and 3 visits.
        std::vector<std::size_t> visitsPerDay;
        // May hold fewer entries than there are days; days beyond its end have only their number
        // and visit count checked.
        std::vector<Times> times;
    };
    // Takes the stop by value, so the shared a, b, c and d stay plain for the other cases.
    auto withStay = [](TripStop s, std::int64_t stay, bool through = false) {
        s.stayMinutes = stay;
        s.through = through;
        return s;
    };
    // The leave time given here starts the day after the night, not the day that ends there. With
    // none, the next day starts at 450 again.
    auto night = [](TripStop s, std::optional<std::int64_t> leave = none) {
        s.night = true;
        s.leaveAt = leave;
        return s;
    };
    // Three hours are 180 minutes, so leaving at 1380 arrives at 1560, which is past the 1440
    // minutes of a day and must stay so.
    Trip late = fixture::trip({a, b}, {road(a, b, 3 * 3600)});
    late.leaveAt = 1380;
    // A clock far below zero and a drive past what 64 bits hold whose sum looks like a clock.
    Trip far = fixture::trip({a, b}, {road(a, b, 7.8e20)});
    // The drive is 1.3e19 minutes, more than a signed 64-bit integer holds, while the sum with
    // this clock, about 4e18, would fit. Checking only the sum would let a false arrival through.
    far.leaveAt = -9'000'000'000'000'000'000;
    // Each leg is rounded to minutes on its own before it is added. In the stays case 90, 89 and
    // 30 seconds become 2, 1 and 1 minutes, so 450 runs to 454; rounding the sum of 209 seconds
    // once would give 453. A stretch without driving time also blanks the later visits of its day,
    // even past a road leg, because no arrival is known to count on from.
    const Case cases[] = {
        {"no stops", fixture::trip({}), {}, {}},
        {"one stop", fixture::trip({a}), {}, {}},
        {"two stops, no legs", fixture::trip({a, b}), {2}, {{{none, 450}, {none, none}}}},
        {"night on the first stop only", fixture::trip({night(a), b, c}), {3}, {}},
        {"night on stop 2 of 4",
         fixture::trip({a, night(b, 600), c, d},
                       {road(a, b, 3600), road(b, c, 1800), road(c, d, 60)}),
         {2, 3},
         {{{none, 450}, {510, none}}, {{none, 600}, {630, 630}, {631, none}}}},
        {"stays: negative leaves at once, through ignores its stay",
         fixture::trip({a, withStay(b, -10), withStay(c, 30, true), d},
                       {road(a, b, 90), road(b, c, 89), road(c, d, 30)}),
         {4},
         {{{none, 450}, {452, 452}, {453, 453}, {454, none}}}},
        {"arrival rounds halves away from zero",
         fixture::trip({a, b, c}, {road(a, b, 29), road(b, c, 30)}),
         {3},
         {{{none, 450}, {450, 450}, {451, none}}}},
        {"not wrapped at midnight", late, {2}, {{{none, 1380}, {1560, none}}}},
        {"a drive no count holds has no arrival",
         far,
         {2},
         {{{none, -9'000'000'000'000'000'000}, {none, none}}}},
        {"a straight stretch ends the day's times, the next day has them again",
         fixture::trip(
             {a, b, c, night(d), a},
             {road(a, b, 60), TripLeg::make(b, c, none, std::vector<model::Coordinate>{}, none, 5),
              road(c, d, 60), road(d, a, 120)}),
         {4, 2},
         {{{none, 450}, {451, 451}, {none, none}, {none, none}}, {{none, 450}, {452, none}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto result = days(k.trip);
        // Must stop the test on a mismatch, since the loop below indexes visitsPerDay by the day's
        // position. Fewer than two stops give no day at all.
        ASSERT_EQ(result.size(), k.visitsPerDay.size());
        for (std::size_t i = 0; i < result.size(); ++i) {
            EXPECT_EQ(result[i].number, static_cast<std::int64_t>(i + 1));
            EXPECT_EQ(result[i].visits.size(), k.visitsPerDay[i]);
            if (i < k.times.size()) {
                EXPECT_EQ(times(result[i]), k.times[i]);
            }
        }
    }
}

// A leg counts when both ids and both end positions equal those of its stops, and, if it has a
// driving time, when its route choice is the trip's.
TEST(TripDays, ALegCountsOnlyWhenItFitsExactlyAndByTheRouteRule) {
    const TripStop a = stop("A", 10, 10), b = stop("B", 10.5, 10.5);
    TripLeg moved = road(a, b, 600);
    // The difference is far below the five decimals kept in leg lines, so this fails only if
    // positions are compared unrounded.
    moved.fromAt[1] = 10.000001;
    TripLeg shorter = road(a, b, 600);
    shorter.route = RouteChoice::shorter;
    // Has no driving time, which makes it a straight leg; its route choice then plays no part and
    // it counts for a trip of either choice.
    TripLeg straightShorter =
        TripLeg::make(a, b, std::nullopt, std::vector<model::Coordinate>{{10, 10}, {10.5, 10.5}},
                      std::nullopt, 1234);
    straightShorter.route = RouteChoice::shorter;
    TripLeg otherId = road(a, b, 600);
    otherId.to = "id-b";
    struct Case {
        const char* what;
        std::vector<TripLeg> legs;
        RouteChoice tripRoute;
        bool counts;
    };
    const Case cases[] = {
        {"exact", {road(a, b, 600)}, RouteChoice::faster, true},
        {"start moved in the last decimal", {moved}, RouteChoice::faster, false},
        {"road leg of the other choice", {shorter}, RouteChoice::faster, false},
        {"road leg of the trip's choice", {shorter}, RouteChoice::shorter, true},
        {"straight leg of any choice", {straightShorter}, RouteChoice::faster, true},
        {"id differs in case", {otherId}, RouteChoice::faster, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // days, missingLegs and dropStaleLegs must agree on which legs count, so each case puts
        // the same trip through all three. Dropping comes last because it changes the trip.
        Trip trip = fixture::trip({a, b}, k.legs);
        trip.route = k.tripRoute;
        const auto result = days(trip);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0].complete, k.counts);
        EXPECT_EQ(missingLegs(trip).size(), k.counts ? 0u : 1u);
        dropStaleLegs(trip);
        EXPECT_EQ(trip.legs.size(), k.counts ? 1u : 0u);
    }
}

// The fixture gives a leg 20 metres per second of driving, so the totals follow from the seconds:
// 100 and 200 seconds make 2000 and 4000 metres.
TEST(TripDays, LinesJoinAndTotalsAddUp) {
    const TripStop a = stop("A", 1, 1), b = stop("B", 2, 2), c = stop("C", 3, 3);
    const TripLeg ab = road(a, b, 100, {{1, 1}, {1.5, 1.5}, {2, 2}});
    TripLeg bc = road(b, c, 200, {{2, 2}, {3, 3}});
    Trip joined = fixture::trip({a, b, c}, {ab, bc});
    auto day = days(joined).at(0);
    // The legs have three and two points; B's position ends one and starts the other and is kept
    // once, hence four.
    EXPECT_EQ(day.line.size(), 4u);
    EXPECT_EQ(day.metres, 100 * 20.0 + 200 * 20.0);
    EXPECT_EQ(day.drivingSeconds, 300.0);
    EXPECT_TRUE(day.alongRoads && day.complete);

    // A second start point that differs is kept; an entry of three numbers is skipped.
    bc = road(b, c, 200, {{2.00001, 2}, {3, 3}});
    // The fixture takes only two-number points, so the line is emptied and refilled by push, which
    // also accepts an entry of three numbers.
    bc.line = {};
    bc.line.push(std::vector<double>{2.00001, 2});
    bc.line.push(std::vector<double>{2.5, 2.5, 100});
    bc.line.push(std::vector<double>{3, 3});
    joined = fixture::trip({a, b, c}, {ab, bc});
    day = days(joined).at(0);
    // Three points from the first leg and two from the second: only an equal start point is
    // merged, and the three-number entry adds none.
    ASSERT_EQ(day.line.size(), 5u);
    EXPECT_EQ(day.line[3].lat, 2.00001);

    // A stretch without a leg is a straight piece: complete false, no driving time.
    joined = fixture::trip({a, b, c}, {ab});
    day = days(joined).at(0);
    EXPECT_FALSE(day.complete);
    EXPECT_FALSE(day.alongRoads);
    // One stretch without a time leaves the whole day without one; the 100 seconds of the first
    // leg are not given as a partial sum. The metres are still added up, with the straight
    // distance filling the gap.
    EXPECT_EQ(day.drivingSeconds, std::nullopt);
    EXPECT_DOUBLE_EQ(day.metres, 2000 + straightMetres(b, c));
}

// The legs are out of order, one leads to a stop that is not in the trip, and A-B is there twice.
// The first A-B wins, so the day drives 10 + 50 = 60 seconds.
TEST(TripDays, TheFirstOfTwoFittingLegsCountsAndDroppingKeepsStopOrder) {
    const TripStop a = stop("A", 1, 1), b = stop("B", 2, 2), c = stop("C", 3, 3);
    const TripStop gone = stop("Gone", 5, 5);
    Trip trip = fixture::trip({a, b, c},
                              {road(b, c, 50), road(a, gone, 1), road(a, b, 10), road(a, b, 20)});
    EXPECT_EQ(days(trip)[0].drivingSeconds, 60.0);
    // Removes the leg to the foreign stop and the second A-B, and puts A-B before B-C although it
    // was stored after it.
    dropStaleLegs(trip);
    ASSERT_EQ(trip.legs.size(), 2u);
    EXPECT_EQ(trip.legs[0].seconds, 10.0);
    EXPECT_EQ(trip.legs[1].from, b.id);
}

// Days are numbered from 1, so day 1 is firstDay itself and day 3 from 2024-02-28 is 1 March,
// after the 29th. A missing, malformed or impossible first day gives no date, and even a trailing
// space makes the text malformed.
TEST(TripDays, DatesAcrossMonthAndLeapYearEnds) {
    struct Case {
        std::optional<std::string> firstDay;
        std::int64_t day;
        std::optional<std::string> date;
    };
    const Case cases[] = {
        {"2024-02-28", 3, "2024-03-01"},  {"2023-02-28", 2, "2023-03-01"},
        {"2024-02-28", 2, "2024-02-29"},  {"2025-06-30", 3, "2025-07-02"},
        {"2025-12-31", 2, "2026-01-01"},  {"1900-02-28", 2, "1900-03-01"},
        {"2000-02-28", 2, "2000-02-29"},  {"2025-06-01", 1, "2025-06-01"},
        {"28.02.2024", 1, std::nullopt},  {"2025-02-29", 1, std::nullopt},
        {"2025-06", 1, std::nullopt},     {std::nullopt, 1, std::nullopt},
        {"2025-06-01 ", 1, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.firstDay.value_or("none"));
        Trip trip = fixture::trip({});
        trip.firstDay = k.firstDay;
        const auto date = dateOfDay(trip, k.day);
        EXPECT_EQ(date ? std::optional<std::string>(dateText(*date)) : std::nullopt, k.date);
    }
}

// Asks the geod tool for the inverse problem on a sphere and returns its output line: two
// azimuths, then the distance in metres. Returns an empty string when no output can be read, which
// the caller takes as the tool not being installed. The doubled percent sign leaves a single one
// for geod's own format option.
std::string geodMetres(double lat1, double lon1, double lat2, double lon2) {
    char command[256];
    std::snprintf(command, sizeof command,
                  "echo '%.9f %.9f %.9f %.9f' | geod +a=6371008.8 +es=0 -I +units=m -f %%.6f", lat1,
                  lon1, lat2, lon2);
    // Closes the pipe on each way out; the deleter is not run for a null pointer, so a failed
    // popen needs no extra check.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command, "r"), ::pclose);
    std::array<char, 256> out{};
    if (!pipe || !std::fgets(out.data(), out.size(), pipe.get())) return {};
    return out.data();
}

TEST(TripDays, StraightMetresMatchGeodOnTheSameSphere) {
    if (geodMetres(0, 0, 0, 1).empty()) GTEST_SKIP() << "geod (proj-bin) is not installed";
    // Includes the places where a distance formula tends to slip: across the 180th meridian, over
    // the pole, two equal points with distance zero, and a pair half a degree of longitude from
    // being antipodal.
    const std::array<double, 4> cases[] = {
        {-33.9249, 18.4241, -34.4187, 19.2345},
        {51.5, -0.12, 48.85, 2.35},
        {0, 179.9, 0, -179.9},
        {89.9, 0, 89.9, 180},
        {47.0, 8.0, 47.0, 8.0},
        {-45, 170, 45, -10.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c[0] << " " << c[1] << " " << c[2] << " " << c[3]);
        const std::string line = geodMetres(c[0], c[1], c[2], c[3]);
        double az1 = 0, az2 = 0, metres = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf", &az1, &az2, &metres), 3) << line;
        const TripLeg leg = straight(stop("A", c[0], c[1]), stop("B", c[2], c[3]));
        // One millimetre of tolerance, well above the six decimals that geod prints.
        EXPECT_NEAR(leg.metres, metres, 1e-3);
        EXPECT_FALSE(leg.seconds);
        EXPECT_EQ(leg.line.size(), 2u);
    }
}

}  // namespace
}  // namespace pathwright::core::trip
