// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app_harness.h"
#include "platform/network_watch.h"
#include "state/drawn_map.h"

namespace pathwright::app::test {
namespace {

// Checks which ground map the PLAN tab and the other tabs show, how a choice is stored and logged,
// and how a network source's reports become a signal and log lines. The base map tests take the
// model with the argument false and drive model.drawnMap(), then read back its state, the settings
// file and the log. One harness serves a whole table of cases, so each pass first resets what the
// pass before it left. The drawn Garmin map is a value with a null first member; these tests use
// only its presence and its name.
std::optional<DrawnGarminMap> someTiles(const std::string& name) {
    return DrawnGarminMap{nullptr, "plan", name};
}

TEST(BaseMap, StartValuesFollowTheStoredTextsExactly) {
    struct Case {
        std::optional<std::string> plan, other;
        BaseMapStyle planStyle, otherStyle;
    };
    // Only the exact lower-case texts count. "Satellite" leaves the plan at garmin and "MAP"
    // leaves the other tabs at satellite, the same values as when nothing is stored.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, BaseMapStyle::garmin, BaseMapStyle::satellite},
        {"satellite", "map", BaseMapStyle::satellite, BaseMapStyle::map},
        {"map", "garmin", BaseMapStyle::map, BaseMapStyle::garmin},
        {"Garmin", "Garmin", BaseMapStyle::garmin, BaseMapStyle::satellite},
        {"Satellite", "MAP", BaseMapStyle::garmin, BaseMapStyle::satellite},
        {"", "satellite", BaseMapStyle::garmin, BaseMapStyle::satellite},
    };
    AppHarness world;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan.value_or("-") + " / " + c.other.value_or("-"));
        // The model goes before the settings change and is built again afterwards, so the values
        // checked are those a new model starts with, not ones kept from the case before.
        world.dropModel();
        world.settings().remove("planBaseMap");
        world.settings().remove("baseMap");
        // A missing text leaves its key absent, which is a different case from the empty text
        // stored by the last row.
        if (c.plan) world.settings().set("planBaseMap", *c.plan);
        if (c.other) world.settings().set("baseMap", *c.other);
        const AppModel& model = world.model(false);
        EXPECT_EQ(model.drawnMap().state().planBaseMap, c.planStyle);
        EXPECT_EQ(model.drawnMap().state().otherBaseMap, c.otherStyle);
    }
}

TEST(BaseMap, EachTabWritesItsOwnGroundAndSaysWhatItShows) {
    struct Case {
        Tab tab;
        BaseMapStyle style;
        bool drawn;  // a Garmin map named Alps is drawn
        std::string note;
        std::string key;  // the one key written
    };
    // The note names the drawn map only where the style is garmin: the second row has Alps drawn
    // but says satellite. With garmin chosen and nothing drawn, it says "the planner's map".
    const std::vector<Case> cases{
        {Tab::onGPS, BaseMapStyle::map, false, "map: shows map on the other tabs", "baseMap"},
        {Tab::history, BaseMapStyle::satellite, true, "map: shows satellite on the other tabs",
         "baseMap"},
        {Tab::plan, BaseMapStyle::garmin, false, "map: shows the planner's map on the PLAN tab",
         "planBaseMap"},
        {Tab::plan, BaseMapStyle::garmin, true, "map: shows Alps on the PLAN tab", "planBaseMap"},
        {Tab::toSend, BaseMapStyle::garmin, true, "map: shows Alps on the other tabs", "baseMap"},
    };
    AppHarness world;
    AppModel& model = world.model(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // Both keys go, so that finding the other tab group's key afterwards could only mean that
        // setBaseMap wrote it.
        world.settings().remove("planBaseMap");
        world.settings().remove("baseMap");
        model.setTab(c.tab);
        model.drawnMap().edit(
            [&](PlacesState& s) { s.garminMap = c.drawn ? someTiles("Alps") : std::nullopt; });
        // Copied after the tab and the drawn map are set, so the comparison at the end covers
        // setBaseMap alone.
        const PlacesState before = model.drawnMap().state();
        world.takeLog();
        model.drawnMap().setBaseMap(c.style);
        // Written even when it does not change.
        model.drawnMap().setBaseMap(c.style);
        EXPECT_EQ(AppHarness::count(world.takeLog(), c.note), 2);
        // baseMap() takes no tab: it answers for the tab set last.
        EXPECT_EQ(model.drawnMap().baseMap(), c.style);
        const auto file = world.settingsFile();
        EXPECT_EQ(file.value(c.key, ""), rawValue(c.style));
        EXPECT_FALSE(file.contains(c.key == "baseMap" ? "planBaseMap" : "baseMap"));
        if (c.tab == Tab::plan)
            EXPECT_EQ(model.drawnMap().state().otherBaseMap, before.otherBaseMap);
        else
            EXPECT_EQ(model.drawnMap().state().planBaseMap, before.planBaseMap);
    }
}

TEST(BaseMap, TheGarminMapShowsWhereItIsChosenOrTheComputerIsOffline) {
    struct Case {
        Tab tab;
        BaseMapStyle plan, other;
        bool drawn, online, shows;
    };
    using S = BaseMapStyle;
    // The map shows when it is drawn and either the tab's own ground is garmin or the computer is
    // offline. So history with satellite shows it offline but not online, and a plan on garmin
    // with nothing drawn shows none even offline.
    const std::vector<Case> cases{
        {Tab::history, S::satellite, S::garmin, true, true, true},
        {Tab::history, S::garmin, S::garmin, false, true, false},
        {Tab::history, S::garmin, S::satellite, true, true, false},
        {Tab::history, S::garmin, S::satellite, true, false, true},
        {Tab::plan, S::garmin, S::satellite, true, true, true},
        {Tab::plan, S::map, S::garmin, true, true, false},
        {Tab::plan, S::map, S::garmin, true, false, true},
        {Tab::plan, S::garmin, S::garmin, false, false, false},
        {Tab::onGPS, S::satellite, S::satellite, true, false, true},
    };
    AppHarness world;
    AppModel& model = world.model(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.tab)) + " " + rawValue(c.plan) + " " + rawValue(c.other) +
                     (c.drawn ? " drawn" : "") + (c.online ? " online" : " offline"));
        model.setTab(c.tab);
        // Both grounds are set by name, whatever the tab, so a row can give the tab in front one
        // style and the rest another.
        model.drawnMap().setPlanBaseMap(c.plan);
        model.drawnMap().setOtherBaseMap(c.other);
        model.drawnMap().edit(
            [&](PlacesState& s) { s.garminMap = c.drawn ? someTiles("A") : std::nullopt; });
        EXPECT_EQ(model.drawnMap().showsGarminMap(c.online), c.shows);
    }
    // Going offline and back changes what is shown, never the choice.
    EXPECT_EQ(world.settingsFile().value("baseMap", ""), "satellite");
}

// Keeps the function handed to start(), so a test can report online or offline by calling it. What
// start() returns says whether this source can tell at all.
class FakeNetwork : public NetworkWatch::Source {
  public:
    bool start(std::function<void(bool)> changed) override {
        ++starts;
        listener = std::move(changed);
        return available;
    }
    bool available = true;
    int starts = 0;
    std::function<void(bool)> listener;
};

TEST(NetworkWatch, NotesOnlyChangesAndStartsOnce) {
    AppHarness world;  // for the log
    auto source = std::make_unique<FakeNetwork>();
    // Taken before the move, which empties source; it stays usable only as long as the watch keeps
    // the fake.
    FakeNetwork& network = *source;
    NetworkWatch watch(std::move(source));
    std::vector<bool> heard;
    QObject::connect(&watch, &NetworkWatch::onlineChanged, [&](bool on) { heard.push_back(on); });
    EXPECT_TRUE(watch.online());
    watch.start();
    watch.start();
    EXPECT_EQ(network.starts, 1);
    world.takeLog();
    // The watch begins online, so the first true is no change. Then false is one, its repeat is
    // dropped, true is one and its repeat is dropped: two signals and one log line each way.
    for (bool on : {true, false, false, true, true}) network.listener(on);
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
    const auto lines = world.takeLog();
    EXPECT_EQ(AppHarness::count(lines,
                                "offline: the map shows the lines on plain ground until "
                                "this computer is online again"),
              1);
    EXPECT_EQ(AppHarness::count(lines, "online again: the map is back"), 1);
    watch.setOnline(false);
    EXPECT_FALSE(watch.online());

    auto none = std::make_unique<FakeNetwork>();
    // Set before start(), which then returns false: the watch stays online and says why once,
    // though it is started twice.
    none->available = false;
    NetworkWatch without(std::move(none));
    without.start();
    without.start();
    EXPECT_TRUE(without.online());
    EXPECT_EQ(AppHarness::count(world.takeLog(),
                                "map: nothing here tells whether the computer is online (no "
                                "network information for Qt); the window takes it as online"),
              1);
}

}  // namespace
}  // namespace pathwright::app::test
