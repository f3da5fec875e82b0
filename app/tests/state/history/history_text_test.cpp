// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/history/history_text.h"

#include <gtest/gtest.h>

#include "history_world.h"

namespace pathwright::app::test {
namespace {

using Clock = std::chrono::system_clock;

// Checks the texts shown for a recording: its title, duration, note and caption, and whether its
// name is one that units give by themselves. The helper builds an entry in memory, so no file or
// history is needed. Most tests run through a table of inputs with the exact text expected for
// each. Texts with clock times depend on the local zone, so those tests hold a TimeZone for their
// whole length, while start times are given in UTC.
kit::HistoryEntry walk(std::time_t start, double seconds, double km, std::string name) {
    kit::HistoryEntry entry;
    entry.id = "w";
    entry.name = std::move(name);
    entry.start = Clock::from_time_t(start);
    // A clock duration counts whole ticks, so the seconds, which may have a fraction, need an
    // explicit cast.
    entry.end = entry.start +
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    entry.lengthKm = km;
    return entry;
}

// Johannesburg keeps UTC+2 all year, so the local times below never move.
TEST(HistoryText, TitleHasTheYearOnlyOutsideThisYear) {
    TimeZone zone("Africa/Johannesburg");
    // 04:10 UTC is 06:10 in the zone set above, the time each title shows.
    const auto entry = walk(utc(2026, 11, 10, 4, 10), 3600, 2, "Active Log");
    // The last case has a current time before the recording: any other year brings the year in,
    // not just a later one.
    struct Case {
        std::time_t now;
        std::string title;
    } cases[] = {
        {utc(2026, 12, 31, 21, 0), "Tue 10 Nov, 06:10"},
        // 23:00 local on 31 December is still this year; 22:00 UTC is already the next.
        {utc(2026, 12, 31, 22, 0), "Tue 10 Nov 2026, 06:10"},
        {utc(2025, 1, 1, 0, 0), "Tue 10 Nov 2026, 06:10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(HistoryText::title(entry, Clock::from_time_t(c.now)), c.title);
    }
    EXPECT_EQ(HistoryText::shortDay(entry.start), "Tue 10 Nov");
}

// Minutes are rounded before the form is chosen: 3599 s is 59.98 min, becomes 60 and so reads "1 h
// 00 min". Halves go up, as 5430 s is 90.5 min and gives 1 h 31 min, while 89 s is 1.48 min and
// gives 1.
TEST(HistoryText, DurationsInMinutesBelowAnHourThenHoursAndMinutes) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{59, "1 min"},        {3599, "1 h 00 min"}, {3600, "1 h 00 min"},
                 {5430, "1 h 31 min"}, {0, "0 min"},         {89, "1 min"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(HistoryText::duration(c.seconds), c.text);
    }
}

TEST(HistoryText, NoteHasSpeedFromAMinuteAndOnlyNamesAUnitDidNotGive) {
    TimeZone zone("Africa/Johannesburg");
    const std::time_t start = utc(2026, 11, 10, 4, 10);
    // Speed is length over time: 1.9 km in 4020 s, or 1.117 h, is 1.7 km/h. At 59 s it is left
    // out, at 60 s it is there. That 59 s walk also ends at 06:10, since clock times drop the
    // seconds while the duration rounds them.
    struct Case {
        double seconds;
        double km;
        std::string name;
        std::string note;
    } cases[] = {
        {4020, 1.9, "Active Log", "06:10\u201307:17 \u00b7 1 h 07 min \u00b7 1.7 km/h"},
        {4020, 1.9, "Cape Recife",
         "06:10\u201307:17 \u00b7 1 h 07 min \u00b7 1.7 km/h \u00b7 Cape Recife"},
        {59, 0.1, "Cape Recife", "06:10\u201306:10 \u00b7 1 min \u00b7 Cape Recife"},
        {60, 0.1, "", "06:10\u201306:11 \u00b7 1 min \u00b7 6.0 km/h"},
        {600, 1, "2026-11-10 06:10:00", "06:10\u201306:20 \u00b7 10 min \u00b7 6.0 km/h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(HistoryText::note(walk(start, c.seconds, c.km, c.name)), c.note);
    }
}

TEST(HistoryText, GenericNamesAreTheOnesUnitsGive) {
    // Fixed names must match as a whole, in either case, so "Active Log 2" and "Tracks" are not
    // generic. Dates count only with a time after them, and the form with a month name needs all
    // six digits of it. An empty name is not generic.
    struct Case {
        const char* name;
        bool generic;
    } cases[] = {
        {"Active Log", true},
        {"ACTIVE LOG", true},
        {"Track", true},
        {"Current Track", true},
        {"Aktuelles Tracklog", true},
        {"Trip Log", true},
        {"MAR-14-25 092653", true},
        {"2025-03-14 09:26", true},
        {"2025-03-14T09.26.53 x", true},
        {"Active Log 2", false},
        {"Tracks", false},
        {"MAR-14-25 0926", false},
        {"2025-03-14", false},
        {"Cape Recife", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HistoryText::isGenericName(c.name), c.generic);
    }
}

TEST(HistoryText, CaptionSaysWhereFromWhenKeptAndWhereTheFileIs) {
    TimeZone zone("Africa/Johannesburg");
    // Provides the home folder that the caption shortens to "~".
    testkit::XdgHome home;
    auto entry = walk(utc(2026, 11, 10, 4, 10), 600, 1, "Active Log");
    entry.file = "Active Log.gpx";
    entry.kept = Clock::from_time_t(utc(2026, 11, 12, 18, 30));
    entry.source = "Oregon 300";
    const auto now = Clock::from_time_t(utc(2026, 12, 1, 0, 0));
    EXPECT_EQ(HistoryText::caption(entry, home / "home/Tracks", now),
              "Recorded on the Oregon 300, kept on Thu 12 Nov at 20:30. Its file is "
              "~/Tracks/Active Log.gpx.");
    // A source that is a file name turns "Recorded on the" into "Added from". The folder now lies
    // outside the home folder, so its path is written in full.
    entry.source = "BaseCamp export.gpx";
    EXPECT_EQ(HistoryText::caption(entry, "/srv/walks", now),
              "Added from BaseCamp export.gpx, kept on Thu 12 Nov at 20:30. Its file is "
              "/srv/walks/Active Log.gpx.");
}

}  // namespace
}  // namespace pathwright::app::test
