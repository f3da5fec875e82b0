// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/unit_delete.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "app_harness.h"
#include "state/unit_changes.h"
#include "testkit/peers.h"
#include "testkit/unit_builders.h"

namespace pathwright::app::test {
namespace {

namespace gpx = testkit::gpx;
using Files = std::vector<std::pair<std::string, std::string>>;

// Deletes routes and tracks from a unit, a car over MTP or a handheld drive, and checks which
// files are left, what the notice says and which backups were made. A test builds a UnitWorld,
// picks items by name and hands them to confirmDelete; the work itself runs in settle(), so
// results are looked at after it. filesOnUnit and fileRead show the model's latest read of the
// unit, while backupsOf looks at the backup folder on disk. The later tests cover the cases where
// a delete is refused or stops part way.
std::string ours(const std::vector<std::string>& parts) { return gpxDocument("Pathwright", parts); }

// Routes first: a track to follow bears its route's name.
const DeviceItem& itemNamed(const AppModel& model, const std::string& name) {
    for (const auto& i : model.items())
        if (i.name == name && i.kind == DeviceItem::Kind::route) return i;
    // Reached only when no route has the name, so "Loop" on the handheld gives the route and not
    // its track.
    for (const auto& i : model.items())
        if (i.name == name) return i;
    throw std::runtime_error("no item " + name);
}

std::vector<DeviceItem> itemsNamed(const AppModel& model, const std::vector<std::string>& names) {
    std::vector<DeviceItem> found;
    // Copies, in the order of the names, so the list stays usable when the model reads the unit
    // again.
    for (const auto& n : names) found.push_back(itemNamed(model, n));
    return found;
}

// The unit's files after a read: name → the names of the items in it.
std::map<std::string, std::vector<std::string>> filesOnUnit(const AppModel& model) {
    std::map<std::string, std::vector<std::string>> files;
    // Files first: one without any items still gets an entry with an empty list, so contains()
    // tells whether the file is there.
    for (const auto& f : model.deviceFiles()) files[f.file.name];
    for (const auto& i : model.items()) files[i.file.name].push_back(i.name);
    return files;
}

// The pointer leads into the model's own list, so fetch it again after each settle() that may have
// read the unit anew. Null means that no file has this name.
const AppModel::GPXFileRead* fileRead(const AppModel& model, const std::string& name) {
    for (const auto& f : model.deviceFiles())
        if (f.file.name == name) return &f;
    return nullptr;
}

int backupsOf(const AppHarness& world, const std::string& name) {
    int n = 0;
    // directory_iterator throws on a missing folder, so a folder that was never made counts as 0
    // backups.
    if (!fs::exists(world.backups())) return 0;
    for (const auto& e : fs::directory_iterator(world.backups())) {
        const std::string file = e.path().filename().string();
        // A backup is named with something in front, a space and the unit's file name. For
        // "G.gpx", "x G.gpx" counts, but "G.gpx" and "xG.gpx" do not.
        if (file.size() > name.size() && file.ends_with(" " + name)) ++n;
    }
    return n;
}

// A car unit over MTP and a handheld drive, each with files of its own.
struct UnitWorld {
    AppHarness world;
    testkit::DriveUnit drive;
    AppModel* model = nullptr;

    // Fills the unit before settle(), so that the model's first read already holds the files. The
    // handheld gets them written into its GPX folder, the car gets them as it is plugged in.
    UnitWorld(bool handheld, const Files& files) {
        if (handheld) {
            drive = testkit::addDriveUnit(world.tree(), testkit::DriveKind::handheld);
            for (const auto& [name, bytes] : files)
                testkit::FixtureTree::write(drive.gpx / name, bytes);
        } else {
            world.plugMtpCar(files);
        }
        model = &world.model();
        world.settle();
        // A throw, since ASSERT_* cannot be used in a constructor; without a ready unit the tests
        // would look for items that were never read.
        if (!model->connection().is<Connection::Ready>()) throw std::runtime_error("not ready");
    }
};

const Files carFiles = {
    {"Current.gpx", gpxDocument("Garmin DriveSmart 66", {gpx::route("Cur", 3)})},
    {"Two.gpx", ours({gpx::route("A", 3), gpx::route("B", 3)})},
    {"Wpt.gpx", ours({gpx::waypoint("W"), gpx::route("E", 3), gpx::route("F", 3)})},
    {"G.gpx", ours({gpx::route("G", 3)})},
    {"H.gpx", ours({gpx::route("H", 3)})},
    {"I.gpx", ours({gpx::route("I", 3)})},
};

// Covers what goes along with a chosen item: three parts of one route in a single file, a route
// and its track in two files under the name "Loop", and Other, which has nothing to take along.
const Files handheldFiles = {
    {"Trek.gpx",
     ours({gpx::route("Trek (1/3)", 3), gpx::route("Trek (2/3)", 3), gpx::route("Trek (3/3)", 3)})},
    {"Loop.gpx", ours({gpx::route("Loop", 3)})},
    {"Loop track.gpx", ours({gpx::track("Loop", 5)})},
    {"Other.gpx", ours({gpx::route("Other", 3)})},
};

TEST(UnitDelete, WholeFilesOrCutOutWithWhatGoesWithThem) {
    struct Case {
        const char* label;
        bool handheld;
        std::vector<std::string> targets;
        std::vector<std::string> gone;                         ///< files no longer on the unit
        std::map<std::string, std::vector<std::string>> kept;  ///< files written back
        std::string notice;
    };
    // The notice counts what was chosen, not the files: in the last case 3 targets take 4 files
    // with them. A part is named by its whole route, so "Trek (1/3)" is reported as "Trek". When
    // only the waypoint of Wpt.gpx is left, its item is listed as "1 stop".
    const std::vector<Case> cases = {
        {"one of two unrelated routes",
         false,
         {"A"},
         {},
         {{"Two.gpx", {"B"}}},
         "Deleted A from the GPS. A copy is kept on this computer."},
        {"both routes",
         false,
         {"A", "B"},
         {"Two.gpx"},
         {},
         "Deleted 2 items from the GPS. A copy of each is kept on this computer."},
        {"waypoints stay",
         false,
         {"E", "F"},
         {},
         {{"Wpt.gpx", {"1 stop"}}},
         "Deleted 2 items from the GPS. A copy of each is kept on this computer."},
        {"three targets",
         false,
         {"G", "H", "I"},
         {"G.gpx", "H.gpx", "I.gpx"},
         {},
         "Deleted 3 items from the GPS. A copy of each is kept on this computer."},
        {"first of three parts",
         true,
         {"Trek (1/3)"},
         {"Trek.gpx"},
         {},
         "Deleted Trek from the GPS. A copy is kept on this computer."},
        {"route with its track to follow",
         true,
         {"Loop"},
         {"Loop.gpx", "Loop track.gpx"},
         {},
         "Deleted Loop from the GPS, with its track. A copy is kept on this computer."},
        {"three counted 3 with a part and a track going too",
         true,
         {"Trek (2/3)", "Loop", "Other"},
         {"Trek.gpx", "Loop.gpx", "Loop track.gpx", "Other.gpx"},
         {},
         "Deleted 3 items from the GPS, with their tracks. A copy of each is kept on this "
         "computer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh unit for each case, so that no delete carries over into the next.
        UnitWorld unit(c.handheld, c.handheld ? handheldFiles : carFiles);
        AppModel& model = *unit.model;
        std::map<std::string, std::vector<std::uint8_t>> before;
        // The bytes are copied before the delete, to compare the files that must not change.
        for (const auto& f : model.deviceFiles()) before[f.file.name] = f.data;
        auto targets = itemsNamed(model, c.targets);
        // Marked only so that the check further down can see a finished delete clear the marks.
        for (const auto& t : targets) model.unitChanges().toggleMark(t);
        model.unitChanges().setPendingDelete(targets);
        model.unitChanges().confirmDelete(targets);
        // Checked before settle(): confirming closes the pending question and shows the work at
        // once, while the files are still to be deleted.
        EXPECT_TRUE(model.unitChanges().pendingDelete().empty());
        EXPECT_EQ(model.working(), "Deleting");
        unit.world.settle();
        EXPECT_EQ(model.working(), std::nullopt);
        ASSERT_TRUE(model.notice());
        EXPECT_EQ(model.notice()->text, c.notice);
        EXPECT_FALSE(model.notice()->isError);
        EXPECT_TRUE(model.unitChanges().marked().empty());

        const auto files = filesOnUnit(model);
        for (const auto& name : c.gone) {
            EXPECT_FALSE(files.contains(name)) << name;
            EXPECT_EQ(backupsOf(unit.world, name), 1) << name;
        }
        for (const auto& [name, items] : c.kept) {
            ASSERT_TRUE(files.contains(name)) << name;
            EXPECT_EQ(files.at(name), items) << name;
            // A file that is written back gets a backup too, just like one that goes whole.
            EXPECT_EQ(backupsOf(unit.world, name), 1) << name;
            const auto* read = fileRead(model, name);
            ASSERT_TRUE(read);
            // An extra check that the rewritten file is well-formed XML; without xmllint the case
            // still runs.
            if (testkit::onPath("xmllint")) {
                const auto lint = testkit::xmllintText(std::string_view(
                    reinterpret_cast<const char*>(read->data.data()), read->data.size()));
                EXPECT_TRUE(lint.ok()) << lint.output();
            }
        }
        // Every other file is as it was.
        for (const auto& [name, bytes] : before) {
            if (c.kept.contains(name) ||
                std::find(c.gone.begin(), c.gone.end(), name) != c.gone.end())
                continue;
            const auto* read = fileRead(model, name);
            ASSERT_TRUE(read) << name;
            EXPECT_EQ(read->data, bytes) << name;
        }
    }
}

TEST(UnitDelete, CuttingARouteOutLeavesEveryOtherByte) {
    PW_NEED_PEER("cmp");
    UnitWorld unit(false, carFiles);
    AppModel& model = *unit.model;
    const auto* two = fileRead(model, "Two.gpx");
    ASSERT_TRUE(two);
    // Copied out, because the pointer leads into a read that the delete will make out of date.
    const std::string original(two->data.begin(), two->data.end());
    // The first pair of tags is route A, which carFiles lists before B. end lies just past
    // "</rte>", 6 characters after the place where it is found.
    const auto start = original.find("<rte>");
    const auto end = original.find("</rte>", start) + std::string("</rte>").size();
    ASSERT_NE(start, std::string::npos);
    const fs::path folder = unit.world.backups().parent_path() / "cmp";
    fs::create_directories(folder);
    // All the text outside the tags stays, so any white space around the route must still be in
    // the unit's file.
    testkit::FixtureTree::write(folder / "expected.gpx",
                                original.substr(0, start) + original.substr(end));

    model.unitChanges().confirmDelete({itemNamed(model, "A")});
    unit.world.settle();
    const auto* after = fileRead(model, "Two.gpx");
    ASSERT_TRUE(after);
    testkit::FixtureTree::write(folder / "after.gpx",
                                std::string(after->data.begin(), after->data.end()));
    const auto cmp = testkit::runPeer(
        "cmp", {(folder / "expected.gpx").string(), (folder / "after.gpx").string()});
    EXPECT_TRUE(cmp.ok()) << cmp.output() << std::string(after->data.begin(), after->data.end());
}

TEST(UnitDelete, WhatGoesWithTheChosenItems) {
    UnitWorld unit(true, handheldFiles);
    AppModel& model = *unit.model;
    const auto names = [](const std::vector<DeviceItem>& items) {
        std::vector<std::string> n;
        for (const auto& i : items) n.push_back(i.name);
        return n;
    };
    // Only the companions are returned, not the chosen item: part 2 brings parts 1 and 3.
    EXPECT_EQ(names(model.unitChanges().goingWith({itemNamed(model, "Trek (2/3)")})),
              (std::vector<std::string>{"Trek (1/3)", "Trek (3/3)"}));
    EXPECT_EQ(names(model.unitChanges().goingWith({itemNamed(model, "Loop")})),
              std::vector<std::string>{"Loop"});
    // The name alone cannot tell the route from its track, so the kind is checked as well.
    EXPECT_EQ(model.unitChanges().goingWith({itemNamed(model, "Loop")}).front().kind,
              DeviceItem::Kind::track);
    EXPECT_TRUE(model.unitChanges().goingWith({itemNamed(model, "Other")}).empty());

    model.unitChanges().mark([](const DeviceItem& i) { return i.name.starts_with("Trek"); });
    EXPECT_EQ(names(model.unitChanges().markedItems()),
              (std::vector<std::string>{"Trek (1/3)", "Trek (2/3)", "Trek (3/3)"}));
    // Toggling an item that is already marked takes the mark away, which leaves 2 of the 3.
    model.unitChanges().toggleMark(itemNamed(model, "Trek (2/3)"));
    EXPECT_EQ(model.unitChanges().markedItems().size(), 2u);

    const UnitItems index(model);
    EXPECT_EQ(index.wholeName(itemNamed(model, "Trek (3/3)")), "Trek");
    // Holds for these files because their only track shares its name with a route.
    for (const auto& i : model.items())
        EXPECT_EQ(index.isTrackToFollow(i), i.kind == DeviceItem::Kind::track) << i.name;
}

TEST(UnitDelete, CurrentGpxIsNeverDeleted) {
    UnitWorld unit(false, carFiles);
    AppModel& model = *unit.model;
    // Current.gpx's routes are the Route Planner's, never rows; a caller may still hand one in.
    DeviceItem current = itemNamed(model, "G");
    // Only the copy is renamed; its file id is still that of G.gpx. If the delete went by the id
    // and ignored the name, G.gpx would be gone at the last check.
    current.file.name = "Current.gpx";
    model.unitChanges().setPendingDelete({current});
    model.unitChanges().confirmDelete({current});
    EXPECT_TRUE(model.unitChanges().pendingDelete().empty());
    // Looked at before settle(), so this shows that no work was even started.
    EXPECT_EQ(model.working(), std::nullopt);
    unit.world.settle();
    EXPECT_EQ(backupsOf(unit.world, "Current.gpx"), 0);
    EXPECT_TRUE(fileRead(model, "G.gpx"));
}

TEST(UnitDelete, WhileBusyItSaysWhyAndDeletesNothing) {
    UnitWorld unit(false, carFiles);
    AppModel& model = *unit.model;
    // The notice below is made from this text: the part from the dot on is dropped and the first
    // letter becomes small, giving "backing up the map".
    model.setWorking("Backing up the map \u00b7 40%");
    const auto g = itemNamed(model, "G");
    model.unitChanges().setPendingDelete({g});
    model.unitChanges().confirmDelete({g});
    EXPECT_TRUE(model.unitChanges().pendingDelete().empty());
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text, "Wait until backing up the map is done, then delete again.");
    model.setWorking(std::nullopt);
    // Reads the unit again, as the model's earlier read would list G.gpx even if it had been
    // deleted.
    model.refreshDevice();
    unit.world.settle();
    EXPECT_TRUE(fileRead(model, "G.gpx"));
}

TEST(UnitDelete, AUnitChangedSinceItsReadIsReadAgainAndKeepsItsFiles) {
    UnitWorld unit(false, carFiles);
    AppModel& model = *unit.model;
    const auto g = itemNamed(model, "G");
    // Renamed on the unit behind the model's back, while the copy g still says "G.gpx".
    unit.world.fake().rename(g.file.id, "G2.gpx");
    model.unitChanges().confirmDelete({g});
    unit.world.settle();
    ASSERT_TRUE(model.notice());
    EXPECT_TRUE(model.notice()->isError);
    EXPECT_EQ(model.notice()->text,
              "The GPS changed since it was read, so nothing was changed on it. Reading it again; "
              "then try once more.");
    EXPECT_EQ(model.working(), std::nullopt);
    // Read again: the model holds the unit as it is now, and nothing left it.
    EXPECT_EQ(itemNamed(model, "G").file.name, "G2.gpx");
    // Neither the old nor the new name has a backup: the change was noticed before anything was
    // copied.
    EXPECT_EQ(backupsOf(unit.world, "G.gpx") + backupsOf(unit.world, "G2.gpx"), 0);
}

TEST(UnitDelete, AFailurePartWaySaysWhatWasDoneFirst) {
    UnitWorld unit(false, carFiles);
    AppModel& model = *unit.model;
    kit::FakeFault fault;
    fault.call = kit::FakeCall::deleteObject;
    fault.errors = {"PTP busy"};
    // Lets the first deleteObject call through and fails the second, so G.gpx goes and H.gpx
    // stays.
    fault.skip = 1;
    unit.world.fake().fail(fault);
    model.unitChanges().confirmDelete(itemsNamed(model, {"G", "H"}));
    unit.world.settle();
    ASSERT_TRUE(model.notice());
    EXPECT_TRUE(model.notice()->isError);
    // Only the start is compared, as the text of the error follows it.
    EXPECT_TRUE(model.notice()->text.starts_with(
        "Deleted 1 of 2 files (a copy of each is in Backups); then: "))
        << model.notice()->text;
    const auto files = filesOnUnit(model);
    EXPECT_FALSE(files.contains("G.gpx"));
    EXPECT_TRUE(files.contains("H.gpx"));
    EXPECT_EQ(backupsOf(unit.world, "G.gpx"), 1);
    // A delete that failed keeps the ticks.
    EXPECT_EQ(model.working(), std::nullopt);
}

// Pulled between the two files of a delete: the notice says how far the delete got.
TEST(UnitDelete, AUnitPulledPartWaySaysHowFarTheDeleteGot) {
    UnitWorld unit(false, carFiles);
    AppModel& model = *unit.model;
    // The second probe falls after G.gpx is deleted and before H.gpx is, hence "1 of the 2 files"
    // in the notice.
    unit.world.pullAtServiceProbe(2);
    model.unitChanges().confirmDelete(itemsNamed(model, {"G", "H"}));
    unit.world.settle();
    ASSERT_TRUE(model.notice());
    EXPECT_TRUE(model.notice()->isError);
    EXPECT_EQ(model.notice()->text,
              "The GPS was unplugged during the delete: 1 of the 2 files was deleted. Nothing on "
              "this computer was lost; each deleted file has its copy in Backups, and deleting "
              "again once the GPS is back removes the rest.");
    EXPECT_EQ(backupsOf(unit.world, "G.gpx"), 1);
    // Asks the fake unit itself, since the model cannot read a unit that has been pulled.
    const auto storage = unit.world.fake().storages().front().id;
    EXPECT_FALSE(unit.world.fake().find(storage, "GPX/G.gpx"));
    EXPECT_TRUE(unit.world.fake().find(storage, "GPX/H.gpx"));
}

}  // namespace
}  // namespace pathwright::app::test
