// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app_harness.h"
#include "lines/line_store.h"
#include "service/watch_files.h"
#include "state/app_settings.h"
#include "state/unit_changes.h"
#include "testkit/peers.h"
#include "testkit/unit_builders.h"

namespace pathwright::app::test {
namespace {

namespace gpx = testkit::gpx;
using Files = std::vector<std::pair<std::string, std::string>>;

// The first argument sets these files apart from the "Garmin Desktop App" ones further down. In
// the rename tests a file made here gets a stamped fresh name, while the others keep their name or
// take the route's.
std::string ownFile(const std::vector<std::string>& parts) {
    return gpxDocument("Pathwright", parts);
}

// Returns the first item that matches in both name and kind, or null. A route and a track may
// share a name, so the kind decides between them. The pointer goes into the model's own list, so
// the tests look items up again after an action has settled.
const DeviceItem* findItem(const AppModel& model, const std::string& name,
                           DeviceItem::Kind kind = DeviceItem::Kind::route) {
    for (const auto& i : model.items())
        if (i.name == name && i.kind == kind) return &i;
    return nullptr;
}

// A handheld drive with the given files on it. They are written before the model is taken and
// settled, so a test starts with them already listed.
struct Handheld {
    AppHarness world;
    testkit::DriveUnit drive;
    AppModel* model = nullptr;
    explicit Handheld(const Files& files) {
        drive = testkit::addDriveUnit(world.tree(), testkit::DriveKind::handheld);
        for (const auto& [name, bytes] : files)
            testkit::FixtureTree::write(drive.gpx / name, bytes);
        model = &world.model();
        world.settle();
    }
    // Groups the listed names by the file that holds them, in the model's order. One file with two
    // routes gives one entry with two names, which shows whether parts stayed together.
    std::map<std::string, std::vector<std::string>> files() const {
        std::map<std::string, std::vector<std::string>> on;
        for (const auto& i : model->items()) on[i.file.name].push_back(i.name);
        return on;
    }
};

// Only the length of the stamp is checked, not its digits. "Ridge" needs 5 + 1 + 11 + 4 = 21
// characters. The exact length also keeps "Circle track ..." (28) from passing for the stem
// "Circle" (22).
bool isFreshName(const std::string& file, const std::string& stem) {
    // stem + " " + MMDD-HHMMSS + ".gpx"
    return file.size() == stem.size() + 1 + 11 + 4 && file.starts_with(stem + " ") &&
           file.ends_with(".gpx");
}

TEST(UnitRename, PartsKeepTheirSuffixesAndOurFileGetsAFreshName) {
    Handheld unit(
        {{"Trek.gpx", ownFile({gpx::route("Trek (1/2)", 3), gpx::route("Trek (2/2)", 3)})}});
    AppModel& model = *unit.model;
    // Only the suffix differs: nothing to do.
    model.unitChanges().rename(*findItem(model, "Trek (1/2)"), "Trek (2/2)");
    // Checked without settling first. A rename that starts sets the working word before it
    // returns, as the next call shows, so an empty value here means that none began.
    EXPECT_EQ(model.working(), std::nullopt);

    // One part is passed in, yet both are renamed. The blanks and the line break around the typed
    // name are dropped, and each part keeps its own suffix, giving "Ridge (1/2)" and "Ridge
    // (2/2)".
    model.unitChanges().rename(*findItem(model, "Trek (1/2)"), "  Ridge\n");
    EXPECT_EQ(model.working(), "Renaming");
    unit.world.settle();
    EXPECT_EQ(model.working(), std::nullopt);
    const auto files = unit.files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(isFreshName(files.begin()->first, "Ridge")) << files.begin()->first;
    EXPECT_EQ(files.begin()->second, (std::vector<std::string>{"Ridge (1/2)", "Ridge (2/2)"}));
    // Looks at the disk itself, since the model's list could drop the old file while it still lay
    // there.
    EXPECT_FALSE(fs::exists(unit.drive.gpx / "Trek.gpx"));
}

TEST(UnitRename, TheNameIsWrittenEscapedAndReadsBackExactly) {
    PW_NEED_PEER("xmllint");
    Handheld unit({{"Alps.gpx", ownFile({gpx::route("Alps", 3)})}});
    AppModel& model = *unit.model;
    model.unitChanges().rename(*findItem(model, "Alps"), "A & B <x>");
    unit.world.settle();
    const DeviceItem* renamed = findItem(model, "A & B <x>");
    ASSERT_TRUE(renamed);
    const fs::path file = unit.drive.gpx / renamed->file.name;
    // A separate XML parser reads the name, so an escaping mistake that the app's own reader would
    // undo still shows. The local-name() tests match the elements whatever namespace they are in.
    const auto name = testkit::runPeer(
        "xmllint", {"--nonet", "--xpath", "string(//*[local-name()='rte']/*[local-name()='name'])",
                    file.string()});
    ASSERT_TRUE(name.ok()) << name.output();
    // The parser undoes one level of escaping, so a name escaped twice would come out with "&amp;"
    // in it. The line break at the end is xmllint's own.
    EXPECT_EQ(name.out, "A & B <x>\n");
}

TEST(UnitRename, ARouteFollowedByATrackRenamesBoth) {
    // Both files hold the name "Loop", one as a route and one as a track. Only the route is handed
    // to the rename, so the track's new name shows that the pair is kept together.
    Handheld unit({{"Loop.gpx", ownFile({gpx::route("Loop", 3)})},
                   {"Loop track.gpx", ownFile({gpx::track("Loop", 5)})}});
    AppModel& model = *unit.model;
    model.unitChanges().rename(*findItem(model, "Loop"), "Circle");
    unit.world.settle();
    const DeviceItem* route = findItem(model, "Circle");
    const DeviceItem* track = findItem(model, "Circle", DeviceItem::Kind::track);
    ASSERT_TRUE(route);
    ASSERT_TRUE(track);
    EXPECT_TRUE(isFreshName(route->file.name, "Circle")) << route->file.name;
    EXPECT_TRUE(isFreshName(track->file.name, "Circle track")) << track->file.name;
    EXPECT_EQ(model.items().size(), 2u);
    // Counts the entries of the backups folder: two, as many as the files that were renamed.
    EXPECT_EQ(std::distance(fs::directory_iterator(unit.world.backups()), fs::directory_iterator()),
              2);
}

TEST(UnitRename, AForeignFileIsRenamedOnlyWhenItsNameCameFromTheRoute) {
    struct Case {
        const char* file;
        const char* route;
        const char* to;
        const char* fileAfter;
        const char* alsoThere;  ///< another file of the folder, or empty
    };
    // "Walk.gpx" is the route's name plus the extension, so the file follows to "Hike.gpx".
    // "export-3.gpx" has nothing of "Run" in it, so only the route inside changes. In the last
    // case "Hike.gpx" exists already, so the file stays "Walk.gpx" with the renamed route in it.
    for (const Case& c : {Case{"Walk.gpx", "Walk", "Hike", "Hike.gpx", ""},
                          Case{"export-3.gpx", "Run", "Jog", "export-3.gpx", ""},
                          // The name is taken: that file is not replaced by this one.
                          Case{"Walk.gpx", "Walk", "Hike", "Walk.gpx", "Hike.gpx"}}) {
        SCOPED_TRACE(std::string(c.file) + " " + c.alsoThere);
        Files files = {{c.file, gpxDocument("Garmin Desktop App", {gpx::route(c.route, 3)})}};
        // Tests the first character: an empty string means that no second file is added.
        if (*c.alsoThere)
            files.push_back(
                {c.alsoThere, gpxDocument("Garmin Desktop App", {gpx::route("Keep", 3)})});
        Handheld unit(files);
        AppModel& model = *unit.model;
        model.unitChanges().rename(*findItem(model, c.route), c.to);
        unit.world.settle();
        const DeviceItem* renamed = findItem(model, c.to);
        ASSERT_TRUE(renamed);
        EXPECT_EQ(renamed->file.name, c.fileAfter);
        if (*c.alsoThere) {
            // "Keep" is the route inside the file that was there first. It would be gone from the
            // list if the rename had written over that file.
            EXPECT_TRUE(findItem(model, "Keep"));
        }
    }
}

TEST(UnitRename, NothingForTheSameNameBlanksOrWhileBusy) {
    Handheld unit({{"Alps.gpx", ownFile({gpx::route("Alps", 3)})}});
    AppModel& model = *unit.model;
    // A copy, not a pointer, so it stays valid for all the calls below whatever happens to the
    // model's list.
    const DeviceItem alps = *findItem(model, "Alps");
    // The same name, and three that are empty once the blanks are dropped. Each must return
    // without setting the working word.
    for (const char* to : {"Alps", "   ", " \n", ""}) {
        model.unitChanges().rename(alps, to);
        EXPECT_EQ(model.working(), std::nullopt) << to;
    }
    // Stands in for another action in progress. The rename must neither replace its word nor wait
    // for its turn: after the word is cleared and the model settles, the route is still "Alps".
    model.setWorking("Deleting");
    model.unitChanges().rename(alps, "Other");
    EXPECT_EQ(model.working(), "Deleting");
    model.setWorking(std::nullopt);
    unit.world.settle();
    EXPECT_TRUE(findItem(model, "Alps"));
}

// A car unit with a memory card: one skipped route on each storage, the card's with a pin that
// held it to its planned line.
struct CarWithCard {
    AppHarness world;
    AppModel* model = nullptr;
    std::uint32_t card = 1;  ///< below the internal storage's id
    /// The stray the planner remembered, 20 m off the route's second point (its hold pin).
    kit::Coordinate pin{46.948 + 0.0009 + 0.00018, 7.447 + 0.0004};

    CarWithCard() {
        // Kept under "Day 9", though the card's route is called "Day 9 v2". The resend test still
        // finds one hold pin on that route, so the version suffix does not part it from its line.
        kit::LineStore::store().rememberStrays("Day 9", {pin});
        kit::Track line;
        line.name = "Day 9";
        // Each step goes 0.0009 degrees north, about 100 m. The second point is 46.9489, 7.4474,
        // and the pin lies another 0.00018 degrees north of it, about 20 m.
        for (int i = 0; i < 5; ++i)
            line.points.push_back(
                {{46.948 + i * 0.0009, 7.447 + i * 0.0004}, std::nullopt, std::nullopt});
        // Throws because gtest's ASSERT macros return from the function they stand in, which a
        // constructor does not allow.
        if (!kit::LineStore::store().remember("Day 9", line)) throw std::runtime_error("line");
        // This stamp is a month older than the one in Current.gpx below. With that and both file
        // names in the waiting list, the tests find exactly these two routes to send again.
        world.settings().set(SettingKeys::currentStamp, std::string("2026-05-01T10:00:00Z"));
        world.settings().set(SettingKeys::waitingFiles,
                             std::vector<std::string>{"Cape.gpx", "Day.gpx"});
        world.plugMtpCar(
            {{"Current.gpx",
              gpxDocument("Garmin DriveSmart 66", {gpx::route("Home", 2)}, "2026-06-01T10:00:00Z")},
             {"Cape.gpx", ownFile({gpx::route("Cape", 3)})}});
        world.fake().addStorage("SD Card", 4'000'000'000, 3'000'000'000, card);
        const auto folder = world.fake().addFolder(card, 0, "GPX");
        world.fake().addFile(card, folder, "Day.gpx", ownFile({gpx::route("Day 9 v2", 3)}));
        model = &world.model();
        world.settle();
    }
};

TEST(UnitResend, TwoStoragesTwoUploadsSmallerIdFirstAndPinsBannedAfterSuccess) {
    CarWithCard car;
    AppModel& model = *car.model;
    ASSERT_EQ(model.unitChanges().resendable().size(), 2u);
    // The list has the internal storage's route first, so the order of the uploads is the ids'.
    ASSERT_EQ(model.unitChanges().resendable().front().name, "Cape");
    // The pin must be there before the upload, or the check for the banned one at the end would
    // prove little.
    ASSERT_EQ(findItem(model, "Day 9 v2")->holdPins.size(), 1u);
    model.unitChanges().resendSkipped();
    EXPECT_EQ(model.working(), "Re-sending");
    car.world.settle();
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text,
              "Re-sent 2 routes under fresh names. Day 9 v2 go without their extra pins: the GPS "
              "has no road for one of those stretches and will detour there. Unplug the GPS and "
              "let it restart.");
    const DeviceItem* cape = findItem(model, "Cape");
    const DeviceItem* day = findItem(model, "Day 9 v2");
    ASSERT_TRUE(cape);
    ASSERT_TRUE(day);
    EXPECT_TRUE(isFreshName(cape->file.name, "Cape")) << cape->file.name;
    // The route goes back to the storage it came from, not to the internal one.
    EXPECT_EQ(day->file.storageID, car.card);
    // The card's storage went first, so its new file is the older object.
    EXPECT_LT(day->file.id, cape->file.id);
    // Built again from the planned line, holding to no point near the stray.
    ASSERT_GE(day->points.size(), 2u);
    // The limit of 0.05 km rules out a point on the line's second point, only 0.02 km from the
    // stray. Its neighbours on the line are farther off than the limit.
    for (const auto& point : day->points)
        EXPECT_GE(kit::Geo::distanceKm(point.coordinate, car.pin), 0.05) << point.name;
    EXPECT_EQ(kit::LineStore::store().strays("Day 9").banned.size(), 1u);
}

TEST(UnitResend, AFailedUploadKeepsTheHoldPins) {
    CarWithCard car;
    AppModel& model = *car.model;
    kit::FakeFault fault;
    fault.call = kit::FakeCall::sendFile;
    fault.errors = {"PTP transfer failed"};
    car.world.fake().fail(fault);
    model.unitChanges().resendSkipped();
    car.world.settle();
    ASSERT_TRUE(model.notice());
    EXPECT_TRUE(model.notice()->isError);
    // The ban follows a successful upload only. Here the stray stays a plain one, so the route
    // keeps its hold pin for the next try.
    EXPECT_TRUE(kit::LineStore::store().strays("Day 9").banned.empty());
    // The old file is still listed under its old name, so a failed upload does not cost the user
    // the route.
    EXPECT_EQ(findItem(model, "Day 9 v2")->file.name, "Day.gpx");
}

// Both files hold a route called "Cape", so the stem alone would give two uploads made in the same
// second the same name. The second one gets the stem "Cape 2".
TEST(UnitResend, TwoRoutesOfOneNameGetTwoFileNames) {
    AppHarness world;
    world.settings().set(SettingKeys::currentStamp, std::string("2026-05-01T10:00:00Z"));
    world.settings().set(SettingKeys::waitingFiles, std::vector<std::string>{"A.gpx", "B.gpx"});
    world.plugMtpCar({{"Current.gpx", gpxDocument("Garmin DriveSmart 66", {gpx::route("Home", 2)},
                                                  "2026-06-01T10:00:00Z")},
                      {"A.gpx", ownFile({gpx::route("Cape", 3)})},
                      {"B.gpx", ownFile({gpx::route("Cape", 4)})}});
    AppModel& model = world.model();
    world.settle();
    ASSERT_EQ(model.unitChanges().resendable().size(), 2u);
    model.unitChanges().resendSkipped();
    world.settle();
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text,
              "Re-sent 2 routes under fresh names. Unplug the GPS and let it restart.");
    std::set<std::string> names;
    for (const auto& i : model.items()) names.insert(i.file.name);
    ASSERT_EQ(names.size(), 2u);
    // The set sorts by text. A stamp starts with the month's first digit, 0 or 1, so "Cape 0..."
    // or "Cape 1..." comes before "Cape 2 ..." at any time of the year.
    EXPECT_TRUE(isFreshName(*names.begin(), "Cape")) << *names.begin();
    EXPECT_TRUE(isFreshName(*names.rbegin(), "Cape 2")) << *names.rbegin();
}

TEST(UnitRename, NothingOnAWatch) {
    AppHarness world;
    const auto unit = testkit::addDriveUnit(world.tree(), testkit::DriveKind::watch);
    const auto course =
        kit::WatchFiles::course("Loop", {{46.9, 7.4}, {46.91, 7.41}, {46.92, 7.40}});
    ASSERT_TRUE(course);
    testkit::FixtureTree::write(unit.gpx / course->fileName,
                                std::string(course->data.begin(), course->data.end()));
    AppModel& model = world.model();
    world.settle();
    ASSERT_TRUE(model.isWatch());
    ASSERT_EQ(model.items().size(), 1u);
    // The course is listed like other items, so the refusal comes from the rename itself. As
    // above, no settling is needed to see that nothing started.
    model.unitChanges().rename(model.items().front(), "Circle");
    EXPECT_EQ(model.working(), std::nullopt);
}

}  // namespace
}  // namespace pathwright::app::test
