// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "app_harness.h"
#include "lines/line_store.h"
#include "service/watch_files.h"
#include "state/app_settings.h"
#include "state/read_lists.h"
#include "state/read_snapshot.h"
#include "state/send_list.h"
#include "state/unit_changes.h"
#include "testkit/unit_builders.h"

namespace pathwright::app::test {
namespace {

namespace gpx = testkit::gpx;

// Tests how a read of a GPS unit becomes the model's state: planner routes, logs, saved places,
// the status of each item and the lists kept in the settings. Most tests fill the fake car unit or
// a drive, make the model and settle, then change files or settings, call refreshDevice() and
// settle again before checking. The later ones skip the bus and feed a snapshot built by hand to
// ReadSnapshot or ReadLists, to compare the ways of taking it in. The Current.gpx built here is
// shared by many of them; its stamp is what a test changes to act out a restart of the unit.
std::string current(const std::string& stamp) {
    return gpxDocument("Garmin DriveSmart 66",
                       {gpx::route("Day 10", 3), gpx::route("Trip v2", 3), gpx::route("Day 9", 3),
                        gpx::route("Trip v3", 3), gpx::waypoint("Home"), gpx::track("Morning", 4),
                        gpx::track("Evening", 6)},
                       stamp);
}

// Finds the first item of that name and throws if there is none, so a missing item fails the test
// with its name. The reference points into the model's list, so tests look the item up again after
// a refresh.
const DeviceItem& item(const AppModel& model, const std::string& name) {
    for (const auto& i : model.items())
        if (i.name == name) return i;
    throw std::runtime_error("no item " + name);
}

struct CarWorld {
    AppHarness world;
    // The harness member is built before this body runs, so the strays land in the line store's
    // temporary folder and not in the user's own. They have to be there before the model reads the
    // unit.
    CarWorld(const std::string& stamp) {
        // A held route: the pin at its second point is a stray the planner remembered.
        kit::LineStore::store().rememberStrays("Day 9", {{46.948 + 0.0009, 7.447 + 0.0004}});
        world.plugMtpCar({
            {"Current.gpx", current(stamp)},
            {"Ours.gpx", gpxDocument("Pathwright", {gpx::route("Alps", 3)})},
            {"temp.gpx", gpxDocument("Garmin", {gpx::route("Scratch", 2)})},
            {"BC.gpx", gpxDocument("Garmin Desktop App", {gpx::route("Desk", 2)})},
            {"Held.gpx", gpxDocument("Pathwright", {gpx::route("Day 9 v2", 3)})},
            {"Stops.gpx", gpxDocument("Pathwright", {gpx::waypoint("A"), gpx::waypoint("B")})},
        });
    }
};

TEST(Apply, CarUnitItemsPlannerLogsAndListsKeptPerUnit) {
    CarWorld car("2026-06-01T10:00:00Z");
    AppModel& model = car.world.model();
    car.world.settle();
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    EXPECT_EQ(model.gpsUnit(), "3321234567");

    std::vector<std::string> planner;
    for (const auto& r : model.plannerRoutes()) planner.push_back(r.route.name);
    // The order is by number and not by text or place in the file: Current.gpx lists Day 10 first,
    // yet Day 9 comes before it.
    EXPECT_EQ(planner, (std::vector<std::string>{"Day 9", "Day 10", "Trip v2", "Trip v3"}));
    // Trip v2 and Trip v3 share the base name Trip, so the higher version supersedes the lower one
    // and is itself superseded by none.
    EXPECT_EQ(model.plannerRoutes()[2].supersededBy, "Trip v3");
    EXPECT_EQ(model.plannerRoutes()[3].supersededBy, std::nullopt);

    ASSERT_EQ(model.logs().size(), 2u);
    for (const auto& log : model.logs()) EXPECT_FALSE(log.data.empty()) << log.name;
    EXPECT_EQ(model.savedPlaces().size(), 1u);

    struct Expect {
        const char* name;
        DeviceItem::Status status;
    };
    // One item for each way a file can stand. Alps has no trip of its name in the planner and
    // waits; Scratch and Desk come from files with other creators; Day 9 v2 is held back by the
    // Day 9 still in the planner; the file with only waypoints becomes a single item named after
    // their count.
    for (const Expect& e : {Expect{"Alps", DeviceItem::Status::waiting},
                            Expect{"Scratch", DeviceItem::Status::basecamp},
                            Expect{"Desk", DeviceItem::Status::basecamp},
                            Expect{"Day 9 v2", DeviceItem::Status::skipped},
                            Expect{"2 stops", DeviceItem::Status::stops}}) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(item(model, e.name).status, e.status);
    }
    const DeviceItem& held = item(model, "Day 9 v2");
    EXPECT_EQ(held.blockedBy, "Day 9");
    EXPECT_EQ(held.holdPins.size(), 1u);
    // The two waypoints count as one part, since they are shown as one item.
    EXPECT_EQ(item(model, "2 stops").partsInFile, 1);
    EXPECT_FALSE(model.isOurs(item(model, "Desk").file));
    EXPECT_TRUE(model.isOurs(item(model, "Alps").file));

    const auto stored = car.world.settingsFile();
    ASSERT_TRUE(stored.contains("importStateByGPS"));
    const auto& unit = stored["importStateByGPS"]["3321234567"];
    EXPECT_EQ(unit["currentStamp"], "2026-06-01T10:00:00Z");
    // Held.gpx is in both lists: it waits on the unit and is also skipped. Stops.gpx, temp.gpx and
    // BC.gpx are in neither.
    EXPECT_EQ(unit["waitingFiles"], nlohmann::json({"Held.gpx", "Ours.gpx"}));
    EXPECT_EQ(unit["skippedFiles"], nlohmann::json({"Held.gpx"}));
    // The unit has an ID, so its state goes under that ID and the flat key at the top level is not
    // written.
    EXPECT_FALSE(stored.contains("waitingFiles"));
    // Bases are stored without their version, so Trip v2 and Trip v3 give one entry. The order
    // here is that of text, which puts Day 10 before Day 9.
    EXPECT_EQ(stored["plannerBasesSeen"], nlohmann::json({"Day 10", "Day 9", "Trip"}));
}

TEST(Apply, AStampChangeTurnsWaitingIntoSkippedAndWarnsOfTheBlockingTrip) {
    CarWorld car("2026-06-01T10:00:00Z");
    AppModel& model = car.world.model();
    car.world.settle();
    ASSERT_EQ(item(model, "Alps").status, DeviceItem::Status::waiting);

    // A corrected version on the list to send that replaces Day 10. Current.gpx still holds Day 10
    // after the restart, and that pairing is what brings up the notice below.
    Stage fix;
    fix.id = Uuid::random();
    fix.name = "Day 10 v2";
    fix.replaces = "Day 10";
    fix.origin = Stage::FromRoute{};
    model.sendList().setStages({fix});

    // The unit restarted: its Current.gpx carries a new stamp.
    car.world.fake().setData(
        car.world.fake().find(car.world.fake().storages()[0].id, "GPX/Current.gpx")->id,
        current("2026-06-02T07:00:00Z"));
    // The new stamp is only noticed by a new read, and the read's result arrives through the event
    // loop, hence the settle before any check.
    model.refreshDevice();
    car.world.settle();
    EXPECT_EQ(item(model, "Alps").status, DeviceItem::Status::skipped);
    ASSERT_TRUE(model.notice());
    EXPECT_TRUE(model.notice()->isError);
    EXPECT_EQ(model.notice()->text,
              "The GPS restarted, but the trip Day 10 is still in its Route Planner, so the "
              "corrected version cannot go yet. Restarting is not enough: unplug the GPS and "
              "delete it on its screen, Apps \u2192 Route Planner. Deleting a file in this app "
              "does not remove a trip.");
    const auto unit = car.world.settingsFile()["importStateByGPS"]["3321234567"];
    // Ours.gpx was waiting under the old stamp and is still not in the planner under the new one,
    // so it joins Held.gpx among the skipped files.
    EXPECT_EQ(unit["skippedFiles"], nlohmann::json({"Held.gpx", "Ours.gpx"}));

    // Read again with the same stamp: it stays skipped.
    model.setNotice(std::nullopt);
    model.refreshDevice();
    car.world.settle();
    EXPECT_EQ(item(model, "Alps").status, DeviceItem::Status::skipped);
    EXPECT_FALSE(model.notice());
}

TEST(Apply, FlatListsAreTakenOverOnceAsTheFirstUnitsAndStayForUnitsWithoutAnID) {
    CarWorld car("2026-06-01T10:00:00Z");
    // The flat keys must be in the settings before the model is made, because its first read is
    // the one that takes them over.
    car.world.settings().set(SettingKeys::currentStamp, std::string("2026-05-01T10:00:00Z"));
    car.world.settings().set(SettingKeys::waitingFiles, std::vector<std::string>{"Ours.gpx"});
    AppModel& model = car.world.model();
    car.world.settle();
    // The stamp differs from the flat one, so the flat waiting file counts as skipped.
    EXPECT_EQ(item(model, "Alps").status, DeviceItem::Status::skipped);
    const auto stored = car.world.settingsFile();
    // Taking the lists over copies them: the flat one keeps its value beside the new entry for the
    // unit.
    EXPECT_EQ(stored["waitingFiles"], nlohmann::json({"Ours.gpx"}));
    EXPECT_TRUE(stored["importStateByGPS"].contains("3321234567"));
}

TEST(Apply, HandheldAndWatchDrivesShowEverythingOnGPSAndWriteNoLists) {
    // A watch takes its courses as FIT files, which the read shows as tracks.
    for (auto [kind, expected] :
         {std::pair{testkit::DriveKind::handheld, 2u}, std::pair{testkit::DriveKind::watch, 1u}}) {
        SCOPED_TRACE(static_cast<int>(kind));
        AppHarness world;
        const auto unit = testkit::addDriveUnit(world.tree(), kind);
        if (kind == testkit::DriveKind::watch) {
            const auto course =
                kit::WatchFiles::course("Loop", {{46.9, 7.4}, {46.91, 7.41}, {46.92, 7.40}});
            ASSERT_TRUE(course);
            // The course is binary data, carried in a std::string only because the fixture writer
            // takes one. The file name is the one course() chose.
            testkit::FixtureTree::write(unit.gpx / course->fileName,
                                        std::string(course->data.begin(), course->data.end()));
        } else {
            testkit::FixtureTree::write(
                unit.gpx / "Mix.gpx",
                gpxDocument("Pathwright", {gpx::route("Alps", 3), gpx::track("Walk", 4)}));
        }
        AppModel& model = world.model();
        world.settle();
        ASSERT_TRUE(model.connection().is<Connection::Ready>());
        ASSERT_EQ(model.items().size(), expected);
        for (const auto& i : model.items()) EXPECT_EQ(i.status, DeviceItem::Status::onGPS);
        const auto stored = world.settingsFile();
        // Neither the flat keys nor the state per unit may appear, since nothing on these drives
        // waits to be imported.
        for (const char* key :
             {"waitingFiles", "skippedFiles", "importedFiles", "currentStamp", "importStateByGPS"})
            EXPECT_FALSE(stored.contains(key)) << key;
        EXPECT_TRUE(model.deletedTrips().empty());
    }
}

TEST(Apply, DeletedTripsAreThoseSeenBeforeWithARememberedLine) {
    CarWorld car("2026-06-01T10:00:00Z");
    kit::Track line;
    line.name = "Gone";
    line.points = {{{46.9, 7.4}, std::nullopt, std::nullopt},
                   {{46.95, 7.45}, std::nullopt, std::nullopt}};
    // Both names get a remembered line, so that Alps can only stay off the deleted trips because
    // it is still on the unit.
    ASSERT_TRUE(kit::LineStore::store().remember("Gone", line));
    ASSERT_TRUE(kit::LineStore::store().remember("Alps", line));
    // Three names seen before, of which only Gone meets both conditions: it has a remembered line
    // and is no longer on the unit.
    car.world.settings().set(SettingKeys::plannerBasesSeen,
                             std::vector<std::string>{"Gone", "Alps", "No line"});
    AppModel& model = car.world.model();
    car.world.settle();
    // Alps waits on the unit, "No line" has no planned line.
    EXPECT_EQ(model.deletedTrips(), std::vector<std::string>{"Gone"});
    // Reads the settings anew on each call, so the checks below see what the model last stored; a
    // missing key counts as an empty list.
    const auto seen = [&] {
        return car.world.settings()
            .value<std::vector<std::string>>(SettingKeys::plannerBasesSeen)
            .value_or(std::vector<std::string>{});
    };
    // Sent again, it leaves the list but stays seen: taken off the list to send, it is back.
    model.sendList().sendAgain("Gone");
    ASSERT_EQ(model.sendList().stages().size(), 1u);
    EXPECT_TRUE(model.deletedTrips().empty());
    EXPECT_TRUE(std::ranges::count(seen(), "Gone"));
    model.refreshDevice();
    car.world.settle();
    EXPECT_TRUE(model.deletedTrips().empty());
    // With the stage gone, nothing stands for the trip any more, and the next read lists it as
    // deleted again.
    model.sendList().remove(model.sendList().stages()[0].id);
    model.refreshDevice();
    car.world.settle();
    EXPECT_EQ(model.deletedTrips(), std::vector<std::string>{"Gone"});
    // Removed by the user, it stays away.
    model.forgetDeletedTrip("Gone");
    // Forgetting takes the name out of the seen bases, which is why the reads that follow cannot
    // bring it back.
    EXPECT_FALSE(std::ranges::count(seen(), "Gone"));
    model.refreshDevice();
    car.world.settle();
    EXPECT_TRUE(model.deletedTrips().empty());
}

// A car unit's snapshot by hand: Current.gpx, a waiting file and a held route; its card, seen
// before, is missing.
// Ids follow the route, not its place in the file: a route taken out of the middle of a file
// (the unit rewrote it under the same name and id) leaves the later routes their ids, so a tick
// and the selection stay where they were, and two routes of one name stay apart.
TEST(Apply, ItemIdsStayWithTheirRoutesWhenOneLeavesTheMiddleOfTheFile) {
    AppHarness world;
    world.plugMtpCar({{"Three.gpx", gpxDocument("Basecamp", {gpx::route("A", 2), gpx::route("B", 2),
                                                             gpx::route("C", 2), gpx::route("A", 2),
                                                             gpx::track("Walk", 3)})}});
    AppModel& model = world.model();
    world.settle();
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    ASSERT_EQ(model.items().size(), 5u);
    std::set<std::string> ids;
    for (const auto& i : model.items()) ids.insert(i.id);
    // A set drops duplicates, so five IDs for five items proves that the two routes named A have
    // different ones.
    EXPECT_EQ(ids.size(), 5u);
    // Copied as strings, since the refresh below replaces the items they come from.
    const std::string c = item(model, "C").id;
    const std::string walk = item(model, "Walk").id;
    // The mark goes on the route about to vanish and the selection on the one after it, so an ID
    // made from the position would show in both: C moves from the third place to the second, where
    // B was.
    model.unitChanges().toggleMark(item(model, "B"));
    model.select(Selection::item(c));

    const auto storage = world.fake().storages().front().id;
    // The contents are replaced under the file's existing ID, so the unit shows the same file
    // rewritten, not a new one.
    const auto file = world.fake().find(storage, "GPX/Three.gpx");
    ASSERT_TRUE(file);
    world.fake().setData(file->id,
                         gpxDocument("Basecamp", {gpx::route("A", 2), gpx::route("C", 2),
                                                  gpx::route("A", 2), gpx::track("Walk", 3)}));
    model.refreshDevice();
    world.settle();
    ASSERT_EQ(model.items().size(), 4u);
    EXPECT_EQ(item(model, "C").id, c);
    EXPECT_EQ(item(model, "Walk").id, walk);
    EXPECT_TRUE(model.unitChanges().marked().empty())
        << "the tick of the removed route went to another";
    EXPECT_EQ(model.selection(), std::set<Selection>{Selection::item(c)});
}

// Builds by hand what a read of the car unit would deliver, with the internal storage alone and no
// SD card. The unit ID matches the one the tests use as a key in the settings. Day 9 v2 is held
// only if the line store has the strays that CarWorld remembers.
kit::DeviceSnapshot carSnapshot() {
    const auto file = [](std::uint32_t id, std::string name, const std::string& text) {
        return kit::DeviceFileContent{{id, std::move(name), text.size(), 1, 2},
                                      std::vector<std::uint8_t>(text.begin(), text.end())};
    };
    kit::DeviceSnapshot s;
    s.model = "Garmin DriveSmart 66";
    kit::DeviceStorage storage;
    storage.id = 1;
    storage.name = "Internal Storage";
    storage.primary = true;
    storage.layout = kit::DeviceLayout::automotive;
    s.storages.push_back(storage);
    s.files = {file(10, "Current.gpx", current("2026-06-01T10:00:00Z")),
               file(11, "Ours.gpx", gpxDocument("Pathwright", {gpx::route("Alps", 3)})),
               file(12, "Held.gpx", gpxDocument("Pathwright", {gpx::route("Day 9 v2", 3)}))};
    kit::DeviceIdentity identity;
    identity.garmin = kit::GarminDeviceInfo{};
    identity.garmin->unitID = "3321234567";
    s.identity = identity;
    return s;
}

// What a read leaves in the model and the settings, to compare two ways of taking it in.
std::string outcome(const AppModel& model, const nlohmann::json& settings) {
    std::string text;
    for (const auto& r : model.plannerRoutes())
        text += "planner " + r.route.name + " " + r.supersededBy.value_or("-") + "\n";
    for (const auto& i : model.items())
        text += fmt::format("item {} {} {} pins\n", i.name, static_cast<int>(i.status),
                            i.holdPins.size());
    for (const auto& l : model.logs()) text += fmt::format("log {} {}\n", l.name, l.data.size());
    for (const auto& t : model.deletedTrips()) text += "deleted " + t + "\n";
    text += fmt::format("{} places, {} files, notice {}\n", model.savedPlaces().size(),
                        model.deviceFiles().size(),
                        model.notice() ? model.notice()->text : std::string("-"));
    return text + settings.dump(1);
}

// The program builds the lists in the read task, where the settings are written; the same read
// built by apply() gives the same state and settings, and apply() of a built read writes none.
TEST(Apply, ListsBuiltInTheReadTaskMatchThoseBuiltByApplyWhichThenWritesNothing) {
    // The settings say that this unit was seen with an SD card, which carSnapshot() lacks, so both
    // ways of taking the read in have to deal with a storage gone missing.
    const nlohmann::json storagesSeen = {{"3321234567", {{"Internal Storage", 0}, {"SD Card", 0}}}};
    std::string inApply;
    {
        // This world lives in its own block so that it is gone before the second is made: the line
        // store's folder and the log are shared by the whole process.
        CarWorld car("2026-06-01T10:00:00Z");
        car.world.settings().setRaw(SettingKeys::storagesByGPS, storagesSeen);
        AppModel& model = car.world.model(false);
        model.apply(ReadSnapshot::parse(carSnapshot()));
        inApply = outcome(model, car.world.settingsFile());
    }
    CarWorld car("2026-06-01T10:00:00Z");
    car.world.settings().setRaw(SettingKeys::storagesByGPS, storagesSeen);
    AppModel& model = car.world.model(false);
    // The settings are passed in because the lists depend on what was stored before, and this call
    // already writes the new state back to them.
    auto [read, lists] = ReadLists::parse(carSnapshot(), car.world.settings(), std::nullopt);
    const auto file = car.world.settings().file();
    // Taken after the lists are built and before apply(), so any write by apply() would change the
    // time compared below.
    const auto written = std::filesystem::last_write_time(file);
    const auto settings = car.world.settingsFile();
    EXPECT_TRUE(settings.contains("importStateByGPS"));
    // The stored storages must have changed by now; otherwise the unchanged file time below would
    // prove nothing.
    EXPECT_NE(settings["storagesByGPS"], storagesSeen);
    // Attaches the finished lists to the read, so that apply() can take them over and need not
    // build its own.
    ReadLists::handOver(read, std::move(lists));
    model.apply(read);
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
    EXPECT_EQ(outcome(model, car.world.settingsFile()), inApply);
    // Guards the comparison itself: two outcomes that both lost the card would be equal too.
    EXPECT_NE(inApply.find("SD Card"), std::string::npos) << inApply;
}

// The files are parsed on several threads and the first Current.gpx is cut beside its read; the
// one taken is still the first that parses, and the tracks cut are its own.
TEST(Apply, TheCurrentFileTakenIsTheFirstThatParsesWithItsOwnTracks) {
    const auto file = [](std::uint32_t id, std::string name, const std::string& text) {
        return kit::DeviceFileContent{{id, std::move(name), text.size(), 1, 2},
                                      std::vector<std::uint8_t>(text.begin(), text.end())};
    };
    // The second current file has a single track, so the number of tracks cut tells which of the
    // two files they came from.
    const std::string later =
        gpxDocument("Garmin DriveSmart 66", {gpx::track("Night", 3)}, "2026-06-01T10:00:00Z");
    struct Case {
        const char* what;
        std::string first;
        std::size_t current;
        std::size_t tracks;
    };
    // The indexes count Ours.gpx as 0. A first file that parses is taken at 1 with its two tracks;
    // "<gpx" does not parse, so 2 is taken with its one. A first file without tracks is still
    // taken, and gives 0 and not the later file's 1.
    const Case cases[] = {
        {"the first parses", current("2026-06-01T10:00:00Z"), 1, 2},
        {"the first is broken", "<gpx", 2, 1},
        {"the first has no tracks", gpxDocument("Garmin", {gpx::route("R", 2)}), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::DeviceSnapshot s;
        // The two names differ in case, and both have to count as the current file for the second
        // case to find its fallback.
        s.files = {file(10, "Ours.gpx", gpxDocument("Pathwright", {gpx::route("Alps", 3)})),
                   file(11, "Current.gpx", c.first), file(12, "CURRENT.GPX", later)};
        const ReadSnapshot read = ReadSnapshot::parse(std::move(s));
        // There is an entry for each file, a broken one included, so an index into parsed is also
        // an index into the files.
        ASSERT_EQ(read.parsed.size(), 3u);
        EXPECT_TRUE(read.parsed[0]);
        ASSERT_EQ(read.current, std::optional<std::size_t>(c.current));
        EXPECT_EQ(read.currentTracks.size(), c.tracks);
    }
}

}  // namespace
}  // namespace pathwright::app::test
