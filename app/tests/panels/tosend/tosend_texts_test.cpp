// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/tosend/tosend_texts.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cstdlib>
#include <ctime>
#include <tuple>

#include "../../look/look_application.h"
#include "look/type.h"
#include "panels/tosend/before_sending.h"
#include "panels/tosend/fitted_label.h"
#include "panels/tosend/send_bar.h"

namespace pathwright::app::tosend {
namespace {

// Berlin's clock and an American locale, put back afterwards.
class BerlinEnglish {
  public:
    BerlinEnglish() : locale_(QLocale()) {
        if (const char* tz = std::getenv("TZ")) oldTZ_ = tz;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~BerlinEnglish() {
        if (oldTZ_)
            setenv("TZ", oldTZ_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        QLocale::setDefault(locale_);
    }

  private:
    QLocale locale_;
    std::optional<std::string> oldTZ_;
};

kit::SystemTime utcAt(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return std::chrono::system_clock::from_time_t(timegm(&t));
}

TEST(ToSendTexts, RouteHeadingCountsTicksAndRoundsTheTickedLength) {
    struct Case {
        std::int64_t ticked, stages;
        double km;
        const char* title;
        const char* note;
    };
    const Case cases[] = {
        {2, 5, 12.5, "2 OF 5 TICKED", "13 km to send"},
        {0, 1, 0, "0 OF 1 TICKED", "0.0 km to send"},
        {1, 1, 9.96, "1 OF 1 TICKED", "10.0 km to send"},
        {3, 3, 10.4, "3 OF 3 TICKED", "10 km to send"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto heading = routeHeading(c.ticked, c.stages, c.km);
        EXPECT_EQ(heading.title, QString::fromUtf8(c.title));
        EXPECT_EQ(heading.note, QString::fromUtf8(c.note));
    }
}

TEST(ToSendTexts, StageNoteSaysPinsPartsTrackStopsHoldsAndSource) {
    struct Case {
        StageNoteFacts facts;
        const char* note;
    };
    const Case cases[] = {
        {{false, "Alps.gpx", 48, 2, false, false, 3, 0, {}},
         "48 pins in 2 routes · 3 stops · Alps.gpx"},
        {{false, "Ride", 12, 1, false, false, 1, 0, {}}, "12 pins · 1 stop · Ride"},
        {{false, "Ride", 12, 1, false, false, 0, 0, {}}, "12 pins · Ride"},
        {{false, "Ride", 60, 1, true, true, 0, 2, {}},
         "60 pins and the track (more than the GPS is known to take) · 2 hold the line · Ride"},
        {{true, "Ride", 60, 3, true, true, 4, 2, {}},
         "goes as a course: the line itself, to follow · Ride"},
        {{false, "Ride", 10, 1, false, false, 0, 0, std::string("Day 2")},
         "waits for the trip Day 2 to be deleted on the GPS screen · 10 pins · Ride"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(stageNote(c.facts), QString::fromUtf8(c.note));
    }
}

TEST(ToSendTexts, StageFactsInTheUsersLocaleAndTimeZone) {
    BerlinEnglish here;
    auto figures = [](std::optional<kit::SystemTime> start, std::optional<kit::SystemTime> end,
                      std::optional<double> seconds) {
        kit::TrackFigures f;
        f.points = 1204;
        f.start = start;
        f.end = end;
        f.seconds = seconds;
        return f;
    };
    // 08:12 and 11:47 in Berlin's winter are 07:12 and 10:47 UTC.
    auto morning = figures(utcAt(2026, 12, 16, 7, 12), utcAt(2026, 12, 16, 10, 47), 12900);
    morning.ascentM = 412.2;
    morning.descentM = 397.5;
    auto night = figures(utcAt(2026, 12, 16, 22, 40), utcAt(2026, 12, 16, 23, 20), 2400);
    auto untimed = figures({}, {}, {});
    untimed.areaKm2 = 12.34;
    auto outAndBack = figures({}, {}, {});
    outAndBack.areaKm2 = 0.04;
    auto halfTimed = figures(utcAt(2026, 12, 16, 7, 12), {}, 600);
    auto noDuration = figures(utcAt(2026, 12, 16, 7, 12), utcAt(2026, 12, 16, 10, 47), {});
    struct Case {
        kit::TrackFigures figures;
        const char* facts;
    };
    const Case cases[] = {
        {morning, "1,204 points · 08:12–11:47, 3 h 35 · up 412 m, down 398 m"},
        {night, "1,204 points · 23:40–17 Dec 00:20, 0 h 40"},
        {untimed, "1,204 points · 12.3 sq km"},
        {outAndBack, "1,204 points"},
        {halfTimed, "1,204 points"},
        {noDuration, "1,204 points · 08:12–11:47, –"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.facts);
        EXPECT_EQ(stageFacts(c.figures), QString::fromUtf8(c.facts));
    }
}

TEST(ToSendTexts, StopSetAndMapNotes) {
    struct StopCase {
        bool ready;
        std::size_t fresh, stops;
        const char* note;
    };
    const StopCase stopCases[] = {
        {false, 0, 4, "become saved places · Cafes"},
        {true, 0, 4, "all already saved on the GPS · Cafes"},
        {true, 3, 4, "3 new, the rest already on the GPS · Cafes"},
        {true, 4, 4, "become saved places · Cafes"},
    };
    for (const auto& c : stopCases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(stopSetNote(c.ready, c.fresh, c.stops, "Cafes"), QString::fromUtf8(c.note));
    }
    EXPECT_EQ(mapNote(0, "Alps.img", "the Map folder", "Alps"),
              "Alps.img · goes into the Map folder · takes a few minutes");
    EXPECT_EQ(mapNote(12, "Alps.img", "the Map folder", "Alps"),
              "12 tiles packed from Alps · Alps.img");
    EXPECT_EQ(megabytes(419430), "0");
    EXPECT_EQ(megabytes(536870912), "512");
}

TEST(ToSendTexts, FooterSentences) {
    look::test::needApplication();
    BerlinEnglish here;
    EXPECT_EQ(courseNote(),
              "This watch gets each route as a course: the line itself, to follow (up to 3,000 "
              "points). Maps and stops are not sent to a watch.");
    // Raised above the slider's spacing, the note says the slider does not apply.
    const std::tuple<double, double, const char*> pinNotes[] = {
        {25, 25,
         "This GPS gets a pin at least every 25 km and at most 50 to a route (a longer one goes "
         "in parts), and each track as well, to follow."},
        {250.9, 30,
         "PIN EVERY does not apply to this GPS: it follows the track sent with a route, which "
         "gets a pin at least every 250 km and at most 50 to a route (a longer one goes in "
         "parts)."},
    };
    for (const auto& [effective, set, note] : pinNotes)
        EXPECT_EQ(pinNote(effective, set, 50), note);
    EXPECT_EQ(missingMapsWarning({"Alps.IMG", "gmapsupp.img", "Topo"}),
              "These routes were sent before with Alps, gmapsupp, Topo, which is not on the GPS "
              "now; it would calculate them on other roads. Drop the map's .gmapi or .img on the "
              "app and send it first.");
    EXPECT_EQ(elsewhereWarning("Day 1", "card"),
              "Day 1 is also in a file on the card. The GPS imports both, so it would have two "
              "routes of that name; delete the other one on the GPS tab first.");
    kit::DeviceStorage card;
    card.freeBytes = 2'750'000'000;
    card.gpxPath = "GPX";
    card.mapPath = "Map";
    EXPECT_EQ(pickerHelp(card), "2.75 GB free · routes in GPX, maps in Map");
    card.gpxPath.reset();
    card.mapPath.reset();
    EXPECT_EQ(pickerHelp(card),
              "2.75 GB free · routes in a new GPX folder, maps in a new Map folder");
}

TEST(ToSendTexts, FirstStepNamesEveryTripOnce) {
    look::test::needApplication();
    struct Case {
        std::vector<std::string> trips;
        bool handheld;
        const char* step;
    };
    const Case cases[] = {
        {{"Day 2"}, false, "Unplug the GPS. On its screen: Apps → Route Planner → Day 2 → Delete."},
        {{"Day 2", "Day 3"},
         false,
         "Unplug the GPS. On its screen: Apps → Route Planner → Day 2 → Delete. Then the same "
         "for Day 3."},
        {{"Day 2", "Day 3", "Day 4"},
         false,
         "Unplug the GPS. On its screen: Apps → Route Planner → Day 2 → Delete. Then the same "
         "for Day 3 and Day 4."},
        {{"Day 2", "Day 3", "Day 4", "Day 5"},
         false,
         "Unplug the GPS. On its screen: Apps → Route Planner → Day 2 → Delete. Then the same "
         "for Day 3, Day 4 and Day 5."},
        {{"Day 2"},
         true,
         "Unplug the GPS. On its screen: its list of saved routes → Day 2 → Delete."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(BeforeSending::firstStep(c.trips, c.handheld), QString::fromUtf8(c.step));
    }
    BeforeSending one({"Day 2"}, false);
    EXPECT_EQ(one.texts().front(), "BEFORE THIS FIX CAN GO");
    EXPECT_EQ(one.texts()[2],
              "Plug it in again. The button below wakes up once that trip is gone.");
    BeforeSending two({"Day 2", "Day 3"}, false);
    EXPECT_EQ(two.texts().front(), "BEFORE THESE FIXES CAN GO");
    EXPECT_EQ(two.texts()[2],
              "Plug it in again. The button below wakes up once those trips are gone.");
}

TEST(SendBarText, TitleAndEnabledFollowTheState) {
    using F = SendBar::Facts;
    const Connection ready = Connection::Ready{"DriveSmart", 0};
    auto facts = [&](Connection c, std::int64_t routes, std::int64_t stops,
                     std::vector<std::uint64_t> maps) {
        F f;
        f.connection = std::move(c);
        f.routes = routes;
        f.stops = stops;
        f.mapBytes = std::move(maps);
        f.listHoldsRoutesOrMaps = routes > 0 || !f.mapBytes.empty();
        return f;
    };
    F watch = facts(ready, 1, 0, {});
    watch.watch = true;
    F watchStops = watch;
    watchStops.stops = 3;
    F blocked = facts(ready, 2, 0, {});
    blocked.blocking = {"Day 2"};
    F blockedMany = blocked;
    blockedMany.blocking = {"Day 2", "Day 3"};
    F blockedUnplugged = blocked;
    blockedUnplugged.connection = Connection::Unplugged{};
    F working = facts(ready, 2, 0, {});
    working.working = "Sending 40 %";
    F unticked = facts(ready, 0, 0, {});
    unticked.listHoldsRoutesOrMaps = true;
    F stopSetsOnly = facts(ready, 0, 0, {});

    struct Case {
        F facts;
        const char* title;
        bool enabled;
    };
    const Case cases[] = {
        {facts(ready, 2, 3, {536870912}), "SEND 2 ROUTES + 3 STOPS + THE MAP (512 MB) TO THE GPS",
         true},
        {watch, "SEND 1 COURSE TO THE WATCH", true},
        {watchStops, "SEND 1 COURSE + 3 STOPS TO THE WATCH", true},
        {facts(ready, 0, 0, {1572864, 1572864}), "SEND 2 MAPS (3 MB) TO THE GPS", true},
        {facts(ready, 0, 1, {}), "SEND 1 STOP TO THE GPS", true},
        {facts(Connection::Unplugged{}, 2, 0, {}), "PLUG IN THE GPS TO SEND", false},
        {facts(Connection::Searching{}, 2, 0, {}), "PLUG IN THE GPS TO SEND", false},
        {facts(Connection::Ejected{"eTrex"}, 2, 0, {}), "PLUG IN THE GPS TO SEND", false},
        {facts(Connection::InUse{"Garmin Express", 12}, 2, 0, {}), "GPS IS LOCKED: CANNOT SEND",
         false},
        {facts(Connection::Failed{"no"}, 2, 0, {}), "GPS NOT RESPONDING", false},
        {facts(Connection::Unidentified{}, 2, 0, {}), "UNPLUG THE GPS AND PLUG IT IN AGAIN", false},
        {facts(Connection::Reading{}, 2, 0, {}), "READING THE GPS…", false},
        {blocked, "FIRST DELETE DAY 2 ON THE GPS SCREEN", false},
        {blockedMany, "FIRST DELETE 2 TRIPS ON THE GPS SCREEN", false},
        {blockedUnplugged, "PLUG IN THE GPS TO SEND", false},
        {working, "SENDING 40 %…", false},
        {unticked, "NOTHING TICKED", false},
        {stopSetsOnly, "NOTHING TO SEND YET", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(SendBar::title(c.facts), QString::fromUtf8(c.title));
        EXPECT_EQ(SendBar::enabled(c.facts), c.enabled);
    }
}

TEST(FittedLabel, ShrinksToSeventyPercentThenElides) {
    look::test::needApplication();
    const QFont font = look::faceFont(look::Face::DinCondensed, 23, 1.6);
    const QString title = QStringLiteral("SEND 2 ROUTES + 3 STOPS + THE MAP (512 MB) TO THE GPS");
    const int natural = QFontMetrics(font).horizontalAdvance(title);
    const auto wide = FittedLabel::fit(font, title, natural + 4);
    EXPECT_EQ(wide.scale, 1);
    EXPECT_EQ(wide.shown, title);
    const auto tight = FittedLabel::fit(font, title, natural * 85 / 100);
    EXPECT_GT(tight.scale, 0.75);
    EXPECT_LT(tight.scale, 0.9);
    EXPECT_FALSE(tight.shown.endsWith(QStringLiteral("…")));
    const auto narrow = FittedLabel::fit(font, title, natural / 3);
    EXPECT_EQ(narrow.scale, FittedLabel::smallest);
    EXPECT_TRUE(narrow.shown.endsWith(QStringLiteral("…")));
}

}  // namespace
}  // namespace pathwright::app::tosend
