// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app_harness.h"
#include "lines/line_store.h"
#include "state/app_settings.h"
#include "state/read_snapshot.h"
#include "state/send_list.h"
#include "testkit/unit_builders.h"

namespace pathwright::app::test {
namespace {

namespace gpx = testkit::gpx;

// A layout of nullopt stands for a storage on which no layout was recognised, as for the plain SD
// cards below. The default of 1000 free bytes is the figure the destination test expects when
// sending falls back to the primary storage.
kit::DeviceStorage storage(std::uint32_t id, std::string name, bool primary,
                           std::optional<kit::DeviceLayout> layout,
                           std::uint64_t freeBytes = 1000) {
    kit::DeviceStorage s;
    s.id = id;
    s.name = std::move(name);
    s.primary = primary;
    s.layout = layout;
    s.freeBytes = freeBytes;
    return s;
}

// The size is taken from the text itself, so the listed size and the bytes held agree.
kit::DeviceFileContent file(std::uint32_t id, std::string name, const std::string& text) {
    return {{id, std::move(name), text.size(), 1, 2},
            std::vector<std::uint8_t>(text.begin(), text.end())};
}

/// A car unit's snapshot with an ID, its Current.gpx holding the given routes.
kit::DeviceSnapshot car(const std::vector<std::string>& plannerRoutes,
                        std::vector<kit::DeviceFileContent> more = {}, std::string unitID = "111") {
    kit::DeviceSnapshot s;
    s.model = "Garmin DriveSmart 66";
    s.storages = {storage(1, "Internal Storage", true, kit::DeviceLayout::automotive)};
    std::vector<std::string> parts;
    for (const auto& name : plannerRoutes) parts.push_back(gpx::route(name, 3));
    // Current.gpx goes in first, ahead of the extra files, so it is at files[0]; the saved places
    // test relies on that position to replace it.
    s.files.push_back(
        file(10, "Current.gpx", gpxDocument("Garmin", parts, "2026-01-01T00:00:00Z")));
    for (auto& f : more) s.files.push_back(std::move(f));
    kit::DeviceIdentity identity;
    identity.garmin = kit::GarminDeviceInfo{};
    // The padding is deliberate: the tests look the unit up under plain "111", so the ID has to be
    // trimmed on the way in. An empty unitID leaves only whitespace here, which counts as having
    // no ID.
    identity.garmin->unitID = "  " + unitID + "\t";
    s.identity = identity;
    return s;
}

// Handheld and watch follow the layout of the primary storage alone, so a handheld layout on a
// storage that is not primary does not count. Reading the GPX folder as it is holds for a
// handheld, a watch or a unit mounted as a drive, which is why a car gives false over MTP but true
// as a drive.
TEST(UnitKind, ByPrimaryLayoutAndDrives) {
    struct Case {
        const char* name;
        std::vector<kit::DeviceStorage> storages;
        bool drive;
        bool handheld, watch, asIs;
    };
    using L = kit::DeviceLayout;
    const std::vector<Case> cases{
        {"car over MTP", {storage(1, "I", true, L::automotive)}, false, false, false, false},
        {"car as a drive", {storage(1, "I", true, L::automotive)}, true, false, false, true},
        {"handheld", {storage(1, "I", true, L::handheld)}, false, true, false, true},
        {"watch", {storage(1, "I", true, L::watch)}, false, false, true, true},
        {"no primary", {storage(1, "I", false, L::handheld)}, false, false, false, false},
        {"no primary, a drive", {storage(1, "I", false, L::handheld)}, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness world;
        AppModel& model = world.model(false);
        kit::DeviceSnapshot s;
        s.model = "X";
        s.storages = c.storages;
        // A mounted volume path is what makes the snapshot a drive; without one it counts as MTP.
        if (c.drive) s.volumes = {"/media/user/GARMIN"};
        model.apply(ReadSnapshot::parse(s));
        EXPECT_EQ(model.isHandheld(), c.handheld);
        EXPECT_EQ(model.isWatch(), c.watch);
        EXPECT_EQ(model.readsGPXFolderAsIs(), c.asIs);
        // The send list's handheld option follows readsGPXFolderAsIs, not isHandheld. For a car as
        // a drive, isHandheld is false while this option is true.
        EXPECT_EQ(model.sendList().routeOptions().handheld, c.asIs);
    }
}

TEST(UnitKind, SupersededByTakesTheHighestVersionAndTheFirstOnATie) {
    AppHarness world;
    AppModel& model = world.model(false);
    // The highest version is listed first and v2 last, so the result cannot come from the list
    // order. A name without a suffix ranks below the numbered ones: "Loop" and "Loop v2" both
    // point at "Loop v3", which itself has nothing above it.
    model.apply(ReadSnapshot::parse(car({"Loop v3", "Loop", "Loop v2", "Ring v2", "Ring v2 "})));
    std::map<std::string, std::optional<std::string>> by;
    for (const auto& r : model.plannerRoutes()) by[r.route.name] = r.supersededBy;
    EXPECT_EQ(by["Loop"], "Loop v3");
    EXPECT_EQ(by["Loop v2"], "Loop v3");
    EXPECT_EQ(by["Loop v3"], std::nullopt);
}

TEST(UnitKind, NewStopsAndCounts) {
    AppHarness world;
    AppModel& model = world.model(false);
    auto s = car({});
    // The planner file is swapped for one with a single waypoint, so the unit has exactly one
    // saved place, "Hut" at 46.0, 7.0, to compare the stops with.
    s.files[0] =
        file(10, "Current.gpx",
             gpxDocument("Garmin", {"  <wpt lat=\"46.0\" lon=\"7.0\"><name>Hut</name></wpt>\n"}));
    model.apply(ReadSnapshot::parse(s));
    ASSERT_EQ(model.savedPlaces().size(), 1u);
    // 0.0018° of latitude is about 0.2 km.
    StopSet set{Uuid::random(), "f", {}, true, std::nullopt};
    // A stop is already on the unit when a saved place has the same name and lies within about 0.2
    // km. The first is 0.0017° away, about 0.19 km, and is left out. The second, at 0.0019° or
    // about 0.21 km, is too far off and so is new. The third is on the very spot, but "hut"
    // differs from "Hut" in case, so it is new too.
    set.waypoints = {{{46.0017, 7.0}, "Hut", {}, {}},
                     {{46.0019, 7.0}, "Hut", {}, {}},
                     {{46.0, 7.0}, "hut", {}, {}}};
    const auto fresh = model.sendList().newStops(set);
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(fresh[0].coordinate.lat, 46.0019);
    EXPECT_EQ(fresh[1].name, "hut");
    model.sendList().setStopSets({set});
    // The count goes through the same comparison, so it gives 2 and not the 3 stops in the set.
    EXPECT_EQ(model.sendList().stopsToSend(), 2);
}

TEST(Storages, CheckedOncePerConnectionWithItsNotice) {
    AppHarness world;
    AppModel& model = world.model(false);
    auto withCard = car({});
    withCard.storages.push_back(storage(2, "SD Card", false, std::nullopt));
    model.apply(ReadSnapshot::parse(withCard));
    // Settings keep a number per unit ID and storage name: 0 once the storage has been seen, then
    // one more for a connection that comes without it. The lambda reads the settings file afresh
    // at each call, so it checks what was saved and not what the model holds in memory.
    const auto missing = [&] { return world.settingsFile()["storagesByGPS"]["111"]["SD Card"]; };
    EXPECT_EQ(missing(), 0);
    // The same connection without the card: not checked again.
    const auto without = car({});
    model.apply(ReadSnapshot::parse(without));
    EXPECT_EQ(missing(), 0);
    EXPECT_FALSE(model.notice());
    // A read that finds no unit forgets it; the next connection is checked.
    model.refreshDevice();
    world.settle();
    ASSERT_TRUE(model.connection().is<Connection::Unplugged>());
    model.apply(ReadSnapshot::parse(without));
    EXPECT_EQ(missing(), 1);
    ASSERT_TRUE(model.notice());
    EXPECT_FALSE(model.notice()->isError);
}

// The remembered choice is a storage name. It becomes a destination only if the unit has a storage
// of that name other than the primary; nullopt means the primary storage, whether that was chosen
// or is the fallback for a missing card.
TEST(Storages, RememberedDestinationOnlyForAPresentCard) {
    struct Case {
        const char* name;
        std::string remembered;
        std::optional<std::uint32_t> destination;
        std::uint64_t free;
    };
    for (const Case& c : {Case{"card", "SD Card", 2u, 5000},
                          Case{"primary", "Internal Storage", std::nullopt, 1000},
                          Case{"gone", "Other Card", std::nullopt, 1000}}) {
        SCOPED_TRACE(c.name);
        AppHarness world;
        // The key uses the model without its maker's name: the snapshot says "Garmin DriveSmart
        // 66", and the connection below shows the same short form.
        world.settings().set("sendTo:DriveSmart 66", c.remembered);
        AppModel& model = world.model(false);
        auto s = car({});
        s.storages.push_back(storage(2, "SD Card", false, std::nullopt, 5000));
        model.apply(ReadSnapshot::parse(s));
        EXPECT_EQ(model.destination(), c.destination);
        // The free space shown is that of the storage to be sent to: 5000 for the card, 1000 for
        // the primary storage.
        EXPECT_EQ(model.connection(), Connection(Connection::Ready{"DriveSmart 66", c.free}));
    }
}

TEST(MapsNeeded, PerUnitAndBaseNameWithOldKeys) {
    AppHarness world;
    // Both old keys hold entries by route name with no unit ID. They can be dealt with only once a
    // unit with its planner routes has been read, and both are gone from the settings file
    // afterwards.
    world.settings().setRaw(SettingKeys::mapsNeededByRoute, {{"Alps", {"a.img"}}});
    world.settings().setRaw(SettingKeys::mapsMissingAtImport, {{"Day 1", {"Old.img"}}});
    AppModel& model = world.model(false);
    model.apply(ReadSnapshot::parse(car({"Day 1"})));
    auto lines = world.takeLog();
    EXPECT_FALSE(world.settingsFile().contains("mapsNeededByRoute"));
    EXPECT_FALSE(world.settingsFile().contains("mapsMissingAtImport"));
    EXPECT_EQ(AppHarness::count(lines,
                                "maps missing at import: took over 1 entry kept before 1.1.27 for "
                                "this GPS (its Route Planner holds those routes); 1 calculated "
                                "without a map they were sent with"),
              1);
    ASSERT_EQ(model.plannerRoutes().size(), 1u);
    EXPECT_EQ(model.plannerRoutes()[0].missingMaps, std::vector<std::string>{"Old.img"});

    model.sendList().recordMapsNeeded({"Trip"}, {"Topo.img", "alps.IMG"});
    // Maps are recorded under the base name, so what was noted for "Trip" is also found for "Trip
    // v2" and, below, for the stage "Trip v3".
    EXPECT_EQ(model.sendList().mapsNeeded("Trip v2"),
              (std::vector<std::string>{"Topo.img", "alps.IMG"}));
    Stage stage;
    stage.id = Uuid::random();
    stage.name = "Trip v3";
    stage.origin = Stage::FromRoute{};
    model.sendList().setStages({stage});
    MapStage map;
    // The match drops the digits put before the file name and ignores case, so this stage covers
    // "Topo.img" and only "alps.IMG" is still missing.
    map.image.fileName = "20260101-120000 topo.img";
    model.sendList().setMapStages({map});
    EXPECT_EQ(model.sendList().neededMapsMissingForSend(), std::vector<std::string>{"alps.IMG"});

    // Another unit without an ID records nothing.
    model.apply(ReadSnapshot::parse(car({}, {}, "")));
    model.sendList().recordMapsNeeded({"Ride"}, {"x.img"});
    EXPECT_TRUE(model.sendList().mapsNeeded("Ride").empty());
}

TEST(MapsNeeded, OldEntriesOfAnotherUnitAreDropped) {
    AppHarness world;
    // The old entries are taken over all together or not at all. "Bad" is set aside first, as 3 is
    // not a list; of the two left, "Elsewhere" is not in the planner, so "Day 1" is dropped with
    // it even though the planner has that route.
    world.settings().setRaw(SettingKeys::mapsMissingAtImport,
                            {{"Day 1", {"Old.img"}}, {"Elsewhere", {"x.img"}}, {"Bad", 3}});
    AppModel& model = world.model(false);
    model.apply(ReadSnapshot::parse(car({"Day 1"})));
    const auto lines = world.takeLog();
    EXPECT_EQ(AppHarness::count(lines,
                                "maps missing at import: 1 of the 3 entries kept before 1.1.27 "
                                "are not lists of map names; they are left out"),
              1);
    EXPECT_EQ(AppHarness::count(lines,
                                "maps missing at import: dropped 2 entries kept before 1.1.27, as "
                                "this GPS's Route Planner does not hold all those routes, so they "
                                "were about another GPS"),
              1);
    EXPECT_TRUE(model.plannerRoutes()[0].missingMaps.empty());
}

TEST(Reading, AFailedReadKeepsTheListsOfTheLastGoodOne) {
    AppHarness world;
    world.plugMtpCar({{"Ours.gpx", gpxDocument("Pathwright", {gpx::route("Alps", 3)})}});
    AppModel& model = world.model(false);
    model.refreshDevice();
    world.settle();
    ASSERT_EQ(model.items().size(), 1u);
    kit::FakeFault fault;
    // The fault is set only after a good read, so the next read fails at the storage call while
    // the model still has one item to keep.
    fault.call = kit::FakeCall::getStorage;
    fault.errors = {"storage gone"};
    fault.code = -1;
    world.fake().fail(fault);
    model.refreshDevice();
    model.refreshDevice();  // a read is under way: nothing more starts
    world.settle();
    EXPECT_TRUE(model.connection().is<Connection::Failed>())
        << model.connection().logText().value_or("");
    EXPECT_EQ(model.items().size(), 1u);
}

// The general changed signal is put off to the event loop and merged, so three calls in one turn
// give a single emission. The group signals are not merged in that way: two tab changes count as
// two.
TEST(Observation, OneChangedPerTurnAndGroupSignals) {
    AppHarness world;
    AppModel& model = world.model(false);
    int changed = 0, tab = 0, notice = 0;
    QObject::connect(&model, &AppModel::changed, [&] { ++changed; });
    QObject::connect(&model, &AppModel::tabChanged, [&] { ++tab; });
    QObject::connect(&model, &AppModel::noticeChanged, [&] { ++notice; });
    model.setTab(Tab::plan);
    model.setTab(Tab::onGPS);
    model.show("hello", true, std::nullopt);
    EXPECT_EQ(changed, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(tab, 2);
    EXPECT_EQ(notice, 1);

    // The end of device work takes the next queued map, after the current turn.
    model.sendList().queuedMaps().push_back("/tmp/a.img");
    // Going from working to idle is what starts the queue. The map is still queued right after the
    // call and leaves the queue only when the event loop runs.
    model.setWorking("Sending");
    model.setWorking(std::nullopt);
    EXPECT_EQ(model.sendList().queuedMaps().size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.sendList().queuedMaps().empty());
    EXPECT_EQ(model.working(), "Unpacking the map");
    world.settle();  // the missing file's unpacking ends
}

}  // namespace
}  // namespace pathwright::app::test

namespace pathwright::app::test {
namespace {

TEST(MapsNeeded, OldEntriesAreTakenOverWhenThePlannerHoldsThemAndMore) {
    AppHarness world;
    world.settings().setRaw(SettingKeys::mapsMissingAtImport, {{"Day 1", {"Old.img"}}});
    AppModel& model = world.model(false);
    // Extra routes in the planner do no harm: each old entry has to be found there, but not the
    // other way round. "Day 2" has no old entry and so ends up with no missing maps.
    model.apply(ReadSnapshot::parse(car({"Day 1", "Day 2"})));
    EXPECT_EQ(model.plannerRoutes()[0].missingMaps, std::vector<std::string>{"Old.img"});
    EXPECT_TRUE(model.plannerRoutes()[1].missingMaps.empty());
}

}  // namespace
}  // namespace pathwright::app::test
