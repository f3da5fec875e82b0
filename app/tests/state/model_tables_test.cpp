// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <QLocale>

#include "app_harness.h"
#include "state/app_settings.h"
#include "state/drawn_map.h"
#include "state/history/history_keeper.h"
#include "state/planner/planner.h"
#include "state/send_list.h"

namespace pathwright::app::test {
namespace {

using namespace std::chrono_literals;

// Checks how the models read and write settings, time their notices, select rows and word their
// texts. Tables of cases cover the values at the edges, while longer sequences cover state that
// builds up from one call to the next. The settings cases store raw values before the model is
// made, because it takes them over at its start. Notices run on the harness's own clock, so a
// minute passes without waiting, and the trip log texts need the fixed time zone and locale of
// Berlin.
TEST(Settings, FallbacksAtStart) {
    struct Case {
        const char* name;
        // Raw JSON, so a case can hold a wrong type or a value that the model's own setters might
        // not store.
        nlohmann::json stored;  // the whole settings object
        std::function<void(const AppModel&)> check;
    };
    // Values out of range are treated in two ways. A panel width of 2000 is brought down to 820,
    // but a spacing of 5 or 150 goes back to 30, not to the nearer limit. The limits 10 and 100
    // themselves are accepted.
    const std::vector<Case> cases{
        {"panel 300", {{"panelWidth", 300}}, [](auto& m) { EXPECT_EQ(m.panelWidth(), 404); }},
        {"panel 2000", {{"panelWidth", 2000}}, [](auto& m) { EXPECT_EQ(m.panelWidth(), 820); }},
        {"panel 600", {{"panelWidth", 600}}, [](auto& m) { EXPECT_EQ(m.panelWidth(), 600); }},
        {"panel text", {{"panelWidth", "wide"}}, [](auto& m) { EXPECT_EQ(m.panelWidth(), 404); }},
        {"spacing 5",
         {{"spacingKm", 5}},
         [](auto& m) { EXPECT_EQ(m.sendList().options().spacingKm, 30); }},
        {"spacing 150",
         {{"spacingKm", 150}},
         [](auto& m) { EXPECT_EQ(m.sendList().options().spacingKm, 30); }},
        {"spacing 10",
         {{"spacingKm", 10}},
         [](auto& m) { EXPECT_EQ(m.sendList().options().spacingKm, 10); }},
        {"spacing 100",
         {{"spacingKm", 100}},
         [](auto& m) { EXPECT_EQ(m.sendList().options().spacingKm, 100); }},
        {"plan map not a UUID",
         {{"planMap", "nope"}},
         [](auto& m) { EXPECT_FALSE(m.planner().state().planMapID); }},
        {"base maps missing", nlohmann::json::object(),
         [](auto& m) {
             // With nothing stored, these are the values of a first start.
             EXPECT_EQ(m.drawnMap().state().planBaseMap, BaseMapStyle::garmin);
             EXPECT_EQ(m.drawnMap().state().otherBaseMap, BaseMapStyle::satellite);
             EXPECT_TRUE(m.historyKeeper().state().historyNewestFirst);
             EXPECT_EQ(m.historyKeeper().state().historyView, HistoryView::byDate);
         }},
        {"base map other case",
         {{"baseMap", "Map"}},
         [](auto& m) { EXPECT_EQ(m.drawnMap().state().otherBaseMap, BaseMapStyle::satellite); }},
        {"categories clamped",
         {{"hiddenPlaceCategories", {3, 300, -2}}},
         [](auto& m) {
             // Each number is brought into the range of a byte: 300 becomes 255, -2 becomes 0 and
             // 3 stays. The set also puts them in order.
             EXPECT_EQ(m.drawnMap().state().hiddenPlaceCategories,
                       (std::set<std::uint8_t>{0, 3, 255}));
         }},
        {"categories not numbers",
         {{"hiddenPlaceCategories", {"a"}}},
         [](auto& m) { EXPECT_FALSE(m.drawnMap().state().hiddenPlaceCategories); }},
        {"newest first false",
         {{"historyNewestFirst", false}},
         [](auto& m) { EXPECT_FALSE(m.historyKeeper().state().historyNewestFirst); }},
        {"newest first of another type",
         {{"historyNewestFirst", 0}},
         [](auto& m) { EXPECT_TRUE(m.historyKeeper().state().historyNewestFirst); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness per case, so a value stored for one case cannot answer for the next.
        AppHarness world;
        for (const auto& [key, value] : c.stored.items()) world.settings().setRaw(key, value);
        c.check(world.model(false));
    }
}

TEST(Settings, WritesOnAssignment) {
    AppHarness world;
    AppModel& model = world.model(false);
    model.setPanelWidth(500);
    EXPECT_EQ(world.settingsFile()["panelWidth"], 500);
    // The later form changes nothing in the file until it is committed, so a width that changes
    // many times in a row needs just one write.
    model.setPanelWidthLater(640);
    EXPECT_EQ(world.settingsFile()["panelWidth"], 500);
    model.commitPanelWidth();
    EXPECT_EQ(world.settingsFile()["panelWidth"], 640);

    model.drawnMap().setHiddenPlaceCategories(std::set<std::uint8_t>{7, 2});
    // Written in rising order whatever order they were given in, because the categories are held
    // in a set.
    EXPECT_EQ(world.settingsFile()["hiddenPlaceCategories"], nlohmann::json({2, 7}));
    model.planner().setPlanMapID(Uuid::random());
    EXPECT_TRUE(world.settingsFile().contains("planMap"));
    // No map means that the key is gone from the file, not that it holds a null.
    model.planner().setPlanMapID(std::nullopt);
    EXPECT_FALSE(world.settingsFile().contains("planMap"));

    // The rebuild runs once the turn ends, so a stage is on the list for it to build.
    Stage stage;
    stage.id = Uuid::random();
    stage.name = "Cape";
    kit::Route route;
    route.name = "Cape";
    for (int i = 0; i < 3; ++i)
        route.points.push_back({{46.9 + i * 0.001, 7.4}, "P", kit::RoutePointKind::via, {}});
    stage.origin = Stage::FromRoute{route};
    model.sendList().setStages({stage});
    const auto before = model.sendList().rebuilds();
    // Assigning equal options must do nothing: no rebuild, and no settings key for a value that
    // nobody changed.
    model.sendList().setOptions(model.sendList().options());
    world.settle();
    EXPECT_EQ(model.sendList().rebuilds(), before);
    EXPECT_FALSE(world.settingsFile().contains("spacingKm"));
    auto options = model.sendList().options();
    options.maxPoints = 80;
    model.sendList().setOptions(options);
    world.settle();  // stored off the main thread
    // Exactly one rebuild for the change, counted after settling because it does not run inside
    // setOptions.
    EXPECT_EQ(model.sendList().rebuilds(), before + 1);
    // Only maxPoints was changed, yet the spacing is now in the file with its default of 30: a
    // change stores it along with the rest.
    EXPECT_EQ(world.settingsFile()["spacingKm"], 30);
}

TEST(Settings, ChangingTheTabClosesTheSaveQuestionOnlyWhenItDiffers) {
    AppHarness world;
    AppModel& model = world.model(false);
    model.setTab(Tab::history);
    // Put in place after the first change of tab, which would otherwise have closed it.
    model.historyKeeper().edit([](HistoryState& s) {
        s.gpxSaveAsk = GPXSaveAsk{GPXSavePlace::history, false};
    });
    // Choosing the tab that is already open must leave the question standing; only the move to
    // another tab below clears it.
    model.setTab(Tab::history);
    EXPECT_EQ(model.historyKeeper().state().gpxSaveAsk, (GPXSaveAsk{GPXSavePlace::history, false}));
    model.setTab(Tab::toSend);
    EXPECT_FALSE(model.historyKeeper().state().gpxSaveAsk);
}

TEST(Notices, TimesOnTheManualClock) {
    AppHarness world;
    AppModel& model = world.model(false);
    model.show("first", false, std::nullopt);
    world.advance(10s);
    model.show("second", false, std::nullopt);
    // At 20 s the second notice is 10 s old and still there, so the first one's time did not end
    // it. It is gone at 24 s, which puts its life above 10 and at most 14 seconds.
    world.advance(10s);
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text, "second");
    world.advance(4s);
    EXPECT_FALSE(model.notice());

    model.show("plain", false, std::nullopt);
    // An error stays until something replaces it. It also outlives the time that was running for
    // the plain notice before it.
    model.show("broken", true, std::nullopt);
    world.advance(60s);
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text, "broken");

    // A notice with a path stays longer than a plain one: still there after 39 s, gone at 40 s.
    model.show("copy me", false, std::string("/tmp/x"));
    world.advance(39s);
    EXPECT_TRUE(model.notice());
    world.advance(1s);
    EXPECT_FALSE(model.notice());

    model.show("", false, std::nullopt);
    // An empty text is still a notice, and it gets its own line in the log like the others.
    EXPECT_EQ(model.notice()->text, "");
    const auto lines = world.takeLog();
    // One line for each notice, also for "plain", which was replaced at once and had no time on
    // the screen.
    for (const char* text : {"first", "second", "plain", "broken", "copy me", ""})
        EXPECT_EQ(AppHarness::count(lines, text), 1) << text;
}

TEST(Selection, ClicksTicksAndPruning) {
    AppHarness world;
    AppModel& model = world.model(false);
    std::vector<Stage> stages(8);
    for (auto& s : stages) {
        s.id = Uuid::random();
        s.origin = Stage::FromRoute{};
    }
    model.sendList().setStages(stages);
    // Looks the row up in the local list, so after an erase the same number means another stage.
    const auto row = [&](int i) { return Selection::stage(stages[i].id); };
    // Both ends belong to the run: run(2, 5) is four rows.
    const auto run = [&](int from, int to) {
        std::set<Selection> rows;
        for (int i = from; i <= to; ++i) rows.insert(row(i));
        return rows;
    };

    model.click(row(2), {true, false});  // no anchor: a plain click
    EXPECT_EQ(model.selection(), run(2, 2));
    model.click(row(5), {});
    // The first flag extends from the anchor, here upwards from row 5 to row 2, and the anchor
    // stays on row 5.
    model.click(row(2), {true, false});
    EXPECT_EQ(model.selection(), run(2, 5));
    EXPECT_EQ(model.anchor(), row(5));
    // The new range replaces the old one instead of adding to it: rows 2 to 4 drop out and 5 to 7
    // remain.
    model.click(row(7), {true, false});
    EXPECT_EQ(model.selection(), run(5, 7));

    // The second flag turns a single row on or off and leaves the others selected.
    model.click(row(5), {false, true});
    EXPECT_EQ(model.selection(), run(6, 7));
    // A selection stays within one list, so a row of the history drops the stages even with the
    // flag that otherwise adds.
    model.click(Selection::history("h1"), {false, true});  // another list: alone
    EXPECT_EQ(model.selection(), std::set<Selection>{Selection::history("h1")});
    model.click(Selection::history("h1"), {false, true});
    EXPECT_TRUE(model.selection().empty());
    // Turning a row off still makes it the anchor, although nothing is selected now.
    EXPECT_EQ(model.anchor(), Selection::history("h1"));

    model.toggleTick(row(1));
    model.toggleTick(row(1));
    EXPECT_TRUE(model.selection().empty());

    // The list of logs is empty here: selecting all of it gives an empty selection and takes the
    // anchor away too.
    model.selectAll(RowList::logs);
    EXPECT_TRUE(model.selection().empty());
    EXPECT_FALSE(model.anchor());

    model.select(row(3));
    // Row 3 was selected by its ID. Once its stage is gone, pruning must drop it and not pass the
    // selection to the stage that moved up.
    stages.erase(stages.begin() + 3);
    model.sendList().setStages(stages);
    model.pruneSelection();
    EXPECT_TRUE(model.selection().empty());
}

class Berlin : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Copied into a string because setenv may invalidate the pointer from getenv. A missing TZ
        // is kept apart from an empty one, so that TearDown can unset it.
        saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        // The expected texts have English month names with the day first, which depends on the
        // default locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    void TearDown() override {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        QLocale::setDefault(QLocale::system());
    }
    std::optional<std::string> saved_;
};

// Spreads the points evenly from start to end, all at one place: 3 points over 5380 s lie at 0,
// 2690 and 5380 s. A single point gets the start time, which avoids dividing by zero.
kit::Track trackOf(double startSeconds, double seconds, int points) {
    kit::Track track;
    track.name = "Log";
    for (int i = 0; i < points; ++i)
        track.points.push_back({{46.9, 7.4},
                                std::nullopt,
                                kit::instantFromSeconds(
                                    startSeconds + (points > 1 ? seconds * i / (points - 1) : 0))});
    return track;
}

TEST_F(Berlin, TripLogTexts) {
    // 2026-06-01 06:00:00 UTC is 08:00 in Berlin.
    const double start = 1780293600;
    // Less than two hours after the start and in the same year, so only the case from 2025 shows a
    // year in its title.
    const auto now = std::chrono::system_clock::from_time_t(1780300000);
    struct Case {
        const char* name;
        kit::Track track;
        std::string title, note, fileName;
    };
    kit::Track untimed;
    untimed.name = "Plain";
    // Lengths are rounded to the nearest minute, but times of day are cut. 89:40 reads as 1 h 30
    // min, though its end at 09:29:40 shows as 09:29. 59:20 stays at 59 min and 59:30 becomes 1 h
    // 00 min. A single point has no length to show.
    std::vector<Case> cases{
        {"89:40", trackOf(start, 89 * 60 + 40, 3), "1 Jun, 08:00",
         "1 h 30 min \u00b7 until 09:29 \u00b7 3 points", "GPS log 2026-06-01 08.00.gpx"},
        {"59:20", trackOf(start, 59 * 60 + 20, 2), "1 Jun, 08:00",
         "59 min \u00b7 until 08:59 \u00b7 2 points", "GPS log 2026-06-01 08.00.gpx"},
        {"59:30", trackOf(start, 59 * 60 + 30, 2), "1 Jun, 08:00",
         "1 h 00 min \u00b7 until 08:59 \u00b7 2 points", "GPS log 2026-06-01 08.00.gpx"},
        {"last year", trackOf(start - 365 * 86400.0, 0, 1), "1 Jun 2025, 08:00",
         "until 08:00 \u00b7 1 points", "GPS log 2025-06-01 08.00.gpx"},
        {"no times", untimed, "Plain", "0 points", "GPS log Plain.gpx"},
    };
    kit::Track named = untimed;
    // The ending is already in the name and must not be added a second time.
    named.name = "Ride.gpx";
    cases.push_back({"a name ending .gpx", named, "Ride.gpx", "0 points", "GPS log Ride.gpx"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TripLog log;
        log.name = c.track.name;
        log.track = c.track;
        EXPECT_EQ(log.title(now), c.title);
        EXPECT_EQ(log.note(), c.note);
        EXPECT_EQ(log.fileName(), c.fileName);
    }
}

TEST(Records, ConnectionLinesAndRenaming) {
    // Searching and reading give no line for the log; the lasting states do.
    EXPECT_FALSE(Connection(Connection::Searching{}).logText());
    EXPECT_FALSE(Connection(Connection::Reading{}).logText());
    EXPECT_EQ(Connection(Connection::Unplugged{}).logText(), "GPS: not connected");
    EXPECT_EQ(Connection(Connection::Failed{"The GPS has no GPX folder."}).logText(),
              "GPS: not responding: The GPS has no GPX folder.");
    // Compares the first 52 characters, exactly the length of the expected text, and leaves the
    // rest of the sentence open.
    EXPECT_EQ(Connection(Connection::Unidentified{}).logText()->substr(0, 52),
              "GPS: a Garmin is on USB, Garmin's maker ID 091e, but");

    DeviceItem inCurrent;
    inCurrent.file.name = "Current.gpx";
    inCurrent.status = DeviceItem::Status::waiting;
    EXPECT_FALSE(inCurrent.canRename());
    DeviceItem imported;
    imported.file.name = "Trip.gpx";
    imported.status = DeviceItem::Status::imported;
    EXPECT_FALSE(imported.canRename());
    // Only the status changes here, from imported to skipped, and that alone makes the same file
    // one that can be renamed.
    imported.status = DeviceItem::Status::skipped;
    EXPECT_TRUE(imported.canRename());

    MapStage stage;
    // The time stamp of a backup copy and the space after it are dropped for sending, while the
    // rest of the name stays as it is.
    stage.image.fileName = "20260601-101500 Alps.img";
    EXPECT_EQ(stage.sendName(), "Alps.img");
}

}  // namespace
}  // namespace pathwright::app::test
