// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_words.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "trip/trip_days.h"
#include "trip/trip_route.h"
#include "trip_fixture.h"

namespace pathwright::core::trip {
namespace {

// Checks the short texts made for times, durations, stays and dates, and how a day's stops are
// placed on its line. Most cases are tables of input and expected text. Day labels are also
// compared with the system's date command, which must be the GNU one. The route test builds its
// days by hand so that stops compete for the same points.
TEST(TripWords, ClockHoursAndStay) {
    const std::pair<std::int64_t, const char*> clocks[] = {{0, "00:00"},       {450, "07:30"},
                                                           {1439, "23:59"},    {1440, "00:00 +1"},
                                                           {1500, "01:00 +1"}, {2880, "00:00 +2"}};
    for (const auto& [minutes, text] : clocks) EXPECT_EQ(clock(minutes), text) << minutes;
    // Seconds round to the nearest minute, halves upwards: 3870 s is 64.5 minutes, so 65, shown as
    // 1 h 05. Hours do not wrap at a day, so 93600 s gives 26 h.
    const std::pair<double, const char*> hourTexts[] = {{0, "0 h 00"},    {29, "0 h 00"},
                                                        {30, "0 h 01"},   {3870, "1 h 05"},
                                                        {5400, "1 h 30"}, {93600, "26 h 00"}};
    for (const auto& [seconds, text] : hourTexts) EXPECT_EQ(hours(seconds), text) << seconds;
    // Too large for a whole number of minutes, so there is no text; the same goes for a value that
    // is not a number.
    EXPECT_EQ(hours(1e300), std::nullopt);
    EXPECT_EQ(hours(std::nan("")), std::nullopt);
    // Unlike the hours above, minutes are not padded and are dropped when zero: 65 gives 1 h 5 and
    // 120 gives 2 h.
    const std::pair<std::int64_t, const char*> stays[] = {
        {0, "0 min"}, {45, "45 min"}, {60, "1 h"},    {65, "1 h 5"},
        {120, "2 h"}, {121, "2 h 1"}, {150, "2 h 30"}};
    for (const auto& [minutes, text] : stays) EXPECT_EQ(stay(minutes), text) << minutes;
}

// The date goes into a shell command between quotes, so pass only fixed texts. The C locale gives
// English names and UTC keeps the day from shifting. A failed command returns an empty text, which
// matches no label.
std::string gnuDate(const char* date) {
    const std::string command = std::string("LC_ALL=C TZ=UTC date -d '") + date + "' '+%a %-d %b'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::array<char, 64> out{};
    if (!pipe || !std::fgets(out.data(), out.size(), pipe.get())) return {};
    std::string text = out.data();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

TEST(TripWords, DayLabelsAgreeWithGnuDate) {
    EXPECT_EQ(dayLabel("2026-01-05"), "Mon 5 Jan");
    // Covers a leap day, the end of February in a century year, and both sides of 1970.
    for (const char* date :
         {"2026-01-05", "2024-02-29", "2000-03-01", "1999-12-31", "1970-01-01", "1969-12-31",
          "2100-02-28", "2025-06-01", "2025-10-12", "1600-07-04"}) {
        SCOPED_TRACE(date);
        EXPECT_EQ(dayLabel(date), gnuDate(date));
    }
    for (const char* bad :
         {"2026-02-30", "2025-13-01", "2025-00-10", "05.01.2026", "", "2026-01-05x"})
        EXPECT_EQ(dayLabel(bad), std::nullopt) << bad;
}

TEST(TripRoute, NamesAndStopsOnTheLine) {
    using fixture::stop;
    TripStop a = stop("Cape Town", 0, 0), b = stop("B", 0, 0.9), c = stop("Hermanus", 0, 3),
             d = stop("Knysna", 0, 4);
    // A through stop is passed without a visit, so it stays out of the route name.
    b.through = true;
    const std::vector<model::Coordinate> line{{0, 0}, {0, 1}, {0, 2}, {0, 3}};
    Trip trip = fixture::trip({a, b, c}, {fixture::road(a, c, 60, line)});
    trip.legs[0].to = c.id;
    trip.legs[0].toAt = {c.lat, c.lon};
    auto all = days(trip);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(routeName(all[0], trip), "Cape Town - Hermanus");

    // Middle stops: through B holds a point; both nearest the first point land on the second.
    TripStop e = stop("E", 0, -1);
    TripDay day;
    day.number = 2;
    day.line = line;
    day.visits = {
        {a, {}, {}}, {b, {}, {}}, {e, {}, {}}, {stop("Late", 0, 3.2), {}, {}}, {d, {}, {}}};
    auto track = trackForDay(day, routeName(day, 2));
    ASSERT_TRUE(track);
    EXPECT_EQ(track->name, "Day 2 Cape Town - Knysna");
    // The through stop becomes the line's own point at longitude 1, not its own position at 0.9.
    ASSERT_EQ(track->holding.size(), 1u);
    EXPECT_EQ(track->holding[0].lon, 1);
    EXPECT_EQ(track->points[0].name, "Cape Town");
    EXPECT_EQ(track->points[1].name, "E");
    // A stop nearest the last point lands on the last but one.
    EXPECT_EQ(track->points[2].name, "Late");
    EXPECT_EQ(track->points[3].name, "Knysna");

    // Three points leave one middle place. X is nearest the first point and Y the last, so both
    // land on point 1, and the later one keeps the name.
    day.line = {{0, 0}, {0, 1}, {0, 2}};
    day.visits = {{a, {}, {}}, {stop("X", 0, 0), {}, {}}, {stop("Y", 0, 2), {}, {}}, {d, {}, {}}};
    track = trackForDay(day, "n");
    ASSERT_TRUE(track);
    EXPECT_EQ(track->points[1].name, "Y");
    // One point cannot be both start and end, so there is no track.
    day.line = {{0, 0}};
    EXPECT_FALSE(trackForDay(day, "n"));
}

}  // namespace
}  // namespace pathwright::core::trip
