// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "../state/app_harness.h"
#include "line_store_back.h"
#include "scripted/snapshot.h"
#include "state/send_list.h"
#include "state/unit_changes.h"
#include "state/update/updates.h"
#include "testkit/unit_builders.h"

namespace pathwright::app::test {
namespace {

// Turns snapshot words into a staged AppModel and checks the result. The words pass through
// Snapshot::read, which gives a request, and Snapshot::prepare applies that request to the same
// model. The tests then read the connection, storages, maps, selection, marks and updates back
// from the model, while others call select, saveWord and heldSample directly for their edge cases.
// Where a table needs a model, it builds a fresh AppHarness for each row, so nothing set up by one
// row can reach the next.
void prepare(AppModel& model, const std::vector<std::string>& words) {
    Snapshot::prepare(model, Snapshot::read(words, model));
}

// The ids keep the model's own order, so a comparison with this list checks the order of the
// storages as well as their presence.
std::vector<std::uint32_t> storageIDs(const AppModel& model) {
    std::vector<std::uint32_t> ids;
    for (const auto& s : model.storages()) ids.push_back(s.id);
    return ids;
}

// Flattens each map into one string, such as "gmapprom.img@1:3900000000", so a single comparison
// covers name, storage and size, and a failure prints something readable.
std::vector<std::string> mapNames(const AppModel& model) {
    std::vector<std::string> names;
    for (const auto& m : model.maps())
        names.push_back(m.name + "@" + std::to_string(m.storageID) + ":" + std::to_string(m.size));
    return names;
}

TEST(SnapshotStates, EachSampleUnitSetsItsConnectionStoragesMapsVolumesAndDestination) {
    struct Case {
        const char* state;
        Connection connection;
        std::vector<std::uint32_t> storages;
        std::vector<std::string> maps;
        std::vector<std::filesystem::path> volumes;
        std::optional<std::uint32_t> destination;
    };
    // A word that names no sample leaves the model unplugged, exactly as "unplugged" does. Two
    // storages alone do not choose a destination: "card" leaves it empty, while "montana" picks
    // storage 2. The "update" row matches "ready" here, because what sets it apart is the offered
    // release, which has its own test below.
    const Case cases[] = {
        {"unplugged", Connection::Unplugged{}, {}, {}, {}, {}},
        {"no such state", Connection::Unplugged{}, {}, {}, {}, {}},
        {"inuse", Connection::InUse{"BaseCamp", 0}, {}, {}, {}, {}},
        {"ready", Connection::Ready{"DriveSmart 66", 2750000000}, {}, {}, {}, {}},
        {"card",
         Connection::Ready{"DriveSmart 66", 2750000000},
         {1, 2},
         {"DNW Roamveld.img@1:468000000"},
         {},
         {}},
        {"watch", Connection::Ready{"Forerunner 265", 5420000000}, {1}, {}, {}, {}},
        {"montana",
         Connection::Ready{"Montana 710", 29000000000},
         {1, 2},
         {"gmapbmap.img@1:80000000", "gmapprom.img@1:3900000000", "DNW Roamveld.img@2:468000000"},
         {},
         2},
        {"drive",
         Connection::Ready{"GPSMAP 276Cx", 1200000000},
         {65537},
         {"gmapbmap.img@65537:52000000", "DNW Roamveld.img@65537:468000000"},
         {"/media/user/GARMIN"},
         {}},
        {"ejected", Connection::Ejected{"GPSMAP 276Cx"}, {}, {}, {}, {}},
        {"unidentified", Connection::Unidentified{3}, {}, {}, {}, {}},
        {"failed",
         Connection::Failed{
             "The GPS is connected but would not open. Another app may be using it."},
         {},
         {},
         {},
         {}},
        {"update", Connection::Ready{"DriveSmart 66", 2750000000}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        // Names the row in any failure message, since the same expectations run for all of them.
        SCOPED_TRACE(c.state);
        AppHarness world;
        AppModel& model = world.model(false);
        prepare(model, {c.state});
        EXPECT_EQ(model.connection(), c.connection);
        EXPECT_EQ(storageIDs(model), c.storages);
        EXPECT_EQ(mapNames(model), c.maps);
        // "drive" is the one row that expects a mounted volume; the other connected samples must
        // leave this list empty.
        EXPECT_EQ(model.driveVolumes(), c.volumes);
        EXPECT_EQ(model.destination(), c.destination);
        // A state word by itself selects nothing. Selecting takes a word of its own, such as
        // "item:0".
        EXPECT_TRUE(model.selection().empty());
    }
}

TEST(SnapshotStates, TheSampleStoragesAreTheUnitsOwn) {
    AppHarness world;
    AppModel& model = world.model(false);
    prepare(model, {"montana"});
    // An assertion rather than an expectation, because the next line indexes the second storage
    // and would read past the end of a shorter list.
    ASSERT_EQ(model.storages().size(), 2u);
    // Index 1 holds the storage with id 2, the one the table above gives as the destination for
    // "montana".
    const DeviceStorage card = model.storages()[1];
    EXPECT_EQ(card.name, "SD Card");
    EXPECT_EQ(card.gpxPath, "Garmin/GPX");
    EXPECT_FALSE(card.primary);
    EXPECT_EQ(card.layout, kit::DeviceLayout::handheld);
    // Sending goes to the card, and the Montana reads its folder as it is.
    ASSERT_NE(model.sendList().destinationStorage(), nullptr);
    // The null check above ends the test before this dereference could go wrong.
    EXPECT_EQ(model.sendList().destinationStorage()->name, "SD Card");
    EXPECT_TRUE(model.readsGPXFolderAsIs());
}

TEST(SnapshotStates, UpdateOffersTheSampleRelease) {
    AppHarness world;
    AppModel& model = world.model(false);
    prepare(model, {"update"});
    // Compares the whole release, so the third field must be empty as well as the version and date
    // being right.
    EXPECT_EQ(model.updates().state().newerRelease, (Release{"1.1.4", "2026-11-20", std::nullopt}));
}

// Builds an item whose kind follows from its status: a track status gives a track, and any other
// status gives a route. The file name is a parameter because marking depends on it, as the
// Current.gpx case below shows.
DeviceItem item(std::string id, DeviceItem::Status status, std::string file = "Trip.gpx") {
    DeviceItem made;
    made.id = std::move(id);
    made.file = DeviceFile{1, std::move(file), 100, 1, 0};
    made.status = status;
    made.kind =
        status == DeviceItem::Status::track ? DeviceItem::Kind::track : DeviceItem::Kind::route;
    return made;
}

TEST(SnapshotSelection, WordsSelectOnlyRowsThatExist) {
    struct Case {
        const char* word;
        std::set<std::string> onThree;  // of the three items a, b, c
    };
    // Positions count from zero, so "item:2" is the last of three and "item:3" is past the end. A
    // plus sign is read as part of the number and "item:+1" gives b, while a negative number, an
    // empty one or letters select nothing. The history, stage and fix words also select nothing,
    // as this model is given items alone.
    const Case cases[] = {
        {"item:0", {"a"}},
        {"item:2", {"c"}},
        {"item:3", {}},
        {"item:-1", {}},
        {"item:all", {"a", "b", "c"}},
        {"item:", {}},
        {"item:one", {}},
        {"item:+1", {"b"}},
        {"nothing:1", {}},
        {"history:0", {}},
        {"stage:all", {}},
        {"fix:0", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // Every word runs against an empty model too, where even "item:0" and "item:all" must
        // select nothing rather than reach for a missing row.
        for (int rows : {0, 3}) {
            AppHarness world;
            AppModel& model = world.model(false);
            if (rows == 3)
                model.setItems({item("a", DeviceItem::Status::waiting),
                                item("b", DeviceItem::Status::track),
                                item("c", DeviceItem::Status::imported)});
            Snapshot::select(model, c.word);
            std::set<std::string> selected;
            // Collected into a set, since the test is about which rows are selected and not about
            // their order.
            for (const auto& s : model.selection()) selected.insert(s.id);
            EXPECT_EQ(selected, rows == 3 ? c.onThree : std::set<std::string>{}) << rows << " rows";
        }
    }
}

TEST(SnapshotSelection, TickTracksMarksTheTracksButNeverAProtectedFile) {
    AppHarness world;
    AppModel& model = world.model(false);
    // Three of the four items are tracks, but "cur" lives in Current.gpx and must stay unmarked.
    // The waiting item is a route and is passed over for that reason.
    model.setItems({item("r", DeviceItem::Status::waiting), item("t1", DeviceItem::Status::track),
                    item("cur", DeviceItem::Status::track, "Current.gpx"),
                    item("t2", DeviceItem::Status::track)});
    // The items are set before the words are applied, so this also relies on "ready" keeping them
    // for "ticktracks" to find.
    prepare(model, {"ready", "ticktracks"});
    EXPECT_EQ(model.unitChanges().marked(), (std::set<std::string>{"t1", "t2"}));
}

TEST(SnapshotSave, ThePlaceFollowsTheTabAndTheHistoryView) {
    LineStoreBack linesBack;
    struct Case {
        const char* name;
        std::vector<std::string> words;
        Snapshot::SavePlace place;
    };
    // The first two rows share the history tab and differ in view alone, so the view must decide
    // between them. In the third, "ongps" wins although the table view is set as well.
    const Case cases[] = {
        {"history, table view", {"history", "table"}, Snapshot::SavePlace::table},
        {"history, by date", {"history", "bydate"}, Snapshot::SavePlace::history},
        {"on the GPS over the history", {"history", "table", "ongps"}, Snapshot::SavePlace::onGPS},
        {"the plan tab", {"plan-trips"}, Snapshot::SavePlace::trip},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness world;
        AppModel& model = world.model(false);
        // The words must be applied first, because saveWord takes the place from the tab and view
        // the model is already showing.
        prepare(model, c.words);
        const auto asked = Snapshot::saveWord("gpxask", model);
        // An unknown word gives an empty optional, so this has to hold before the lines below look
        // inside it.
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->place, c.place);
        EXPECT_TRUE(asked->asking);
        EXPECT_FALSE(asked->oneFile);
    }
}

TEST(SnapshotSave, TheNotesNameThisComputersMountRoot) {
    AppHarness world;
    AppModel& model = world.model(false);
    EXPECT_TRUE(Snapshot::saveWord("gpxone", model)->oneFile);
    EXPECT_EQ(Snapshot::saveWord("gpxsaved", model)->title, "SAVED 3 GPX FILES");
    // The full text is compared, which pins the mount root in the path along with the wording.
    EXPECT_EQ(Snapshot::saveWord("gpxfailed", model)->text,
              "Walk.gpx could not be written in /media/user/GARMIN SD/GPX: the card is locked or "
              "full. Nothing was saved, and your tracks are untouched.");
    // A word that merely begins like a save word is not accepted and gives no value.
    EXPECT_FALSE(Snapshot::saveWord("gpxmaybe", model));
}

TEST(SnapshotGraph, APointedSampleIsHeldWithinTheFirstTrack) {
    struct Case {
        std::int64_t asked, samples;
        std::optional<std::int64_t> held;
    };
    // The sample is clamped to 0 up to samples - 1: 10 of 10 becomes 9, and -4 becomes 0. With no
    // samples there is no valid index to clamp to, so the result is empty instead of 0.
    for (const Case c : {Case{5, 10, 5}, Case{10, 10, 9}, Case{999, 10, 9}, Case{-4, 10, 0},
                         Case{0, 1, 0}, Case{3, 0, std::nullopt}}) {
        SCOPED_TRACE(std::to_string(c.asked) + " of " + std::to_string(c.samples));
        EXPECT_EQ(Snapshot::heldSample(c.asked, c.samples), c.held);
    }
}

TEST(SnapshotLive, ReadsTheConnectedUnitAndSelectsAmongItsItems) {
    AppHarness world;
    // The unit and its file must be on disk before "live" is prepared, because that word reads
    // what is really there instead of a built-in sample.
    const auto unit = testkit::addDriveUnit(world.tree(), testkit::DriveKind::handheld);
    // One file holding a route and a track must give two items, both carrying the same file name.
    testkit::FixtureTree::write(unit.gpx / "Ridge.gpx",
                                gpxDocument("Pathwright", {testkit::gpx::route("Ridge", 4),
                                                           testkit::gpx::track("Walk", 5)}));
    AppModel& model = world.model(false);
    // "item:0" can only match once the unit's items have been read, so the selection has to be
    // applied after the live reading.
    prepare(model, {"live", "item:0"});
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    std::vector<std::string> files;
    for (const auto& i : model.items()) files.push_back(i.file.name + " " + i.name);
    EXPECT_EQ(files, (std::vector<std::string>{"Ridge.gpx Ridge", "Ridge.gpx Walk"}));
    ASSERT_EQ(model.selection().size(), 1u);
    EXPECT_EQ(model.selection().begin()->id, model.items().front().id);
}

TEST(SnapshotLive, AUnitThatIsNotThereLeavesTheConnectionFailedWithTheReason) {
    AppHarness world;
    AppModel& model = world.model(false);
    prepare(model, {"live"});
    // Guards the next line, which dereferences the pointer to the failed state.
    ASSERT_TRUE(model.connection().is<Connection::Failed>());
    // Checks that some reason is given and leaves its wording open.
    EXPECT_FALSE(model.connection().as<Connection::Failed>()->text.empty());
}

}  // namespace
}  // namespace pathwright::app::test
