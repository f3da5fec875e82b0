// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "../../platform/fake_desktop.h"
#include "gpx/garmin_gpx_writer.h"
#include "history/track_history.h"
#include "history_world.h"
#include "state/history/history_keeper.h"
#include "state/history/history_text.h"
#include "state/read_snapshot.h"
#include "state/send_list.h"
#include "support/app_folders.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "testkit/unit_builders.h"

namespace pathwright::app::test {
namespace {

namespace fs = std::filesystem;

// Drives the history keeper of a whole AppModel and checks what a user would find afterwards:
// entries and groups in its state, the notice, log lines, and the GPX files on disk. Recordings
// come in as files of a fake unit, as a hand-built ReadSnapshot, or as paths under the home
// folder. Keeping, moving and deleting finish later, so a test calls settle() before it looks,
// except where it checks what holds while work is under way. Names are compared sorted, so these
// checks do not depend on the order of the history.
std::vector<std::string> namesOf(const AppModel& model) {
    std::vector<std::string> names;
    for (const auto& e : model.historyKeeper().historyInOrder()) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

std::string noticeText(const AppModel& model) {
    return model.notice() ? model.notice()->text : std::string("(none)");
}

// Counts the folder's own files only, not those in folders below it, and the extension must be in
// lower case.
int gpxFilesIn(const fs::path& folder) {
    int count = 0;
    // With an error code a folder that does not exist gives an empty loop and a count of 0 instead
    // of an exception; the tests of missing folders rely on that.
    std::error_code error;
    for (const auto& file : fs::directory_iterator(folder, error))
        if (file.path().extension() == ".gpx") ++count;
    return count;
}

TEST(HistoryStore, AReadKeepsTheUnitsRecordingsNotOursAndOnlyOnce) {
    HistoryWorld history;
    AppHarness& world = history.world();
    const std::time_t start = utc(2026, 6, 1, 6, 0);
    world.plugMtpCar({
        {"Walk.gpx", walkGPX("Garmin DriveSmart 66", "Harbour walk", start, 20)},
        {"Ours.gpx", walkGPX(kit::GarminGPXWriter::creator(), "Sent by us", start + 7200, 20)},
        // A track without times is a drawn line, not a recording.
        {"Drawn.gpx", testkit::gpx::document("Garmin", {testkit::gpx::route("Drawn", 3)})},
    });
    AppModel& model = world.model(true);
    world.settle();
    // Drops the lines of the first read, so that the count below sees the second read alone.
    world.takeLog();
    EXPECT_EQ(namesOf(model), (std::vector<std::string>{"Harbour walk"}));
    // Reads the same unit again; its one recording must now be recognised instead of being kept
    // twice.
    model.refreshDevice();
    world.settle();
    EXPECT_EQ(namesOf(model), (std::vector<std::string>{"Harbour walk"}));
    // The figures cover only the recording that qualifies: the file with our own creator and the
    // drawn line appear neither as new nor as known.
    EXPECT_EQ(AppHarness::count(world.takeLog(),
                                "history: from the DriveSmart 66: 0 new tracks, 1 known"),
              1);
    EXPECT_EQ(gpxFilesIn(kit::AppFolders::tracks()), 1);
}

// One recording in two of the unit's files is one track, not a new one and a known one.
TEST(HistoryStore, ARecordingInTwoFilesOfOneReadCountsOnce) {
    HistoryWorld history;
    AppHarness& world = history.world();
    const std::time_t start = utc(2026, 6, 1, 6, 0);
    // Both files get this same text, so they agree in start, points and name and differ only in
    // file name.
    const std::string walk = walkGPX("Garmin DriveSmart 66", "Harbour walk", start, 20);
    world.plugMtpCar({{"Walk.gpx", walk},
                      {"Copy.gpx", walk},
                      {"Dunes.gpx", walkGPX("Garmin DriveSmart 66", "Dunes", start + 7200, 20)}});
    AppModel& model = world.model(true);
    world.settle();
    const struct {
        const char* what;
        const char* line;
    } reads[] = {
        {"into an empty history",
         "history: from the DriveSmart 66: 2 new tracks, 1 also in another file"},
        {"again", "history: from the DriveSmart 66: 0 new tracks, 2 known, 1 also in another file"},
    };
    // The first pass checks the read that settling has already done; only the second asks for
    // another one.
    for (const auto& read : reads) {
        SCOPED_TRACE(read.what);
        // This compares pointers, not text, which works because read refers to the array element
        // itself.
        if (read.what != reads[0].what) {
            model.refreshDevice();
            world.settle();
        }
        // Taken once into a variable, as it is needed both for the count and for the failure
        // message.
        const auto log = world.takeLog();
        EXPECT_EQ(AppHarness::count(log, read.line), 1) << testing::PrintToString(log);
        EXPECT_EQ(namesOf(model).size(), 2u);
    }
}

TEST(HistoryStore, ArchiveFilesAreMarkedSeenOnlyWhenTaken) {
    HistoryWorld history;
    AppModel& model = history.model();
    ReadSnapshot read;
    const std::string walk = walkGPX("Oregon 300", "Archived", utc(2026, 5, 1, 6, 0), 12);
    // The archive entry carries its own bytes and nothing is put into read.parsed, so the keeper
    // has to parse it itself.
    read.snapshot.archive.push_back({kit::DeviceFile{9, "Track_2026-05-01.gpx", walk.size(), 1, 0},
                                     std::vector<std::uint8_t>(walk.begin(), walk.end())});
    const std::string junk = "not a gpx file";
    read.snapshot.archive.push_back({kit::DeviceFile{10, "Broken.gpx", junk.size(), 1, 0},
                                     std::vector<std::uint8_t>(junk.begin(), junk.end())});
    model.historyKeeper().keepRecordings(read, "Oregon 300");
    history.world().settle();
    EXPECT_EQ(namesOf(model), (std::vector<std::string>{"Archived"}));
    EXPECT_EQ(model.historyKeeper().state().history.front().source, "Oregon 300");
    // The set comes through a future, so get() waits for the answer.
    const auto seen = model.historyKeeper().trackHistory()->seenArchive().get();
    // The key is made from name and size together, so both must match those given in the
    // DeviceFile above.
    EXPECT_TRUE(seen.contains(kit::TrackHistory::archiveKey("Track_2026-05-01.gpx", walk.size())));
    // A file that gave no track must stay out of the set, or it would count as dealt with although
    // nothing of it was kept.
    EXPECT_FALSE(seen.contains(kit::TrackHistory::archiveKey("Broken.gpx", junk.size())));
}

TEST(HistoryStore, AddingAFolderTakesItsGPXFilesButFollowsNoLinks) {
    HistoryWorld history;
    AppModel& model = history.model();
    const auto a =
        history.write("walks/a.gpx", walkGPX("eTrex", "Dunes", utc(2026, 1, 1, 6, 0), 10));
    // Covers two things at once: a folder inside the added one, and an extension in capitals.
    history.write("walks/deeper/b.GPX", walkGPX("eTrex", "Pier", utc(2026, 1, 2, 6, 0), 10));
    history.write("walks/notes.txt", "not a track");
    const auto outside =
        history.write("elsewhere/c.gpx", walkGPX("eTrex", "Outside", utc(2026, 1, 3, 6, 0), 10));
    // Both links lead to the track named Outside, one directly and one through its folder, so that
    // name would turn up if either were followed.
    fs::create_symlink(outside, a.parent_path() / "linked.gpx");
    fs::create_directory_symlink(outside.parent_path(), a.parent_path() / "linked folder");

    history.add({a.parent_path()});
    EXPECT_EQ(namesOf(model), (std::vector<std::string>{"Dunes", "Pier"}));
    EXPECT_EQ(noticeText(model), "Added 2 tracks to the history.");
    // The source is the bare file name as it was on disk, without the folders above it.
    EXPECT_EQ(history.entry("Pier").source, "b.GPX");

    // A file whose track is known and a path with nothing to read both add no entry, but each has
    // its own notice.
    history.add({a});
    EXPECT_EQ(noticeText(model), "Nothing new: those tracks are in the history already.");
    history.add({outside.parent_path() / "missing.gpx"});
    EXPECT_EQ(noticeText(model), "No GPX or FIT files were found there.");
    // A link is passed over even when it is named directly and not just met inside a folder.
    history.add({a.parent_path() / "linked.gpx"});
    EXPECT_EQ(namesOf(model), (std::vector<std::string>{"Dunes", "Pier"}));
}

TEST(HistoryStore, GroupsAreMadeRenamedAndDeletedWithTheirTexts) {
    HistoryWorld history;
    AppHarness& world = history.world();
    AppModel& model = history.model();
    const auto folder =
        history.write("w/a.gpx", walkGPX("eTrex", "One", utc(2026, 1, 1, 6, 0), 10)).parent_path();
    history.write("w/b.gpx", walkGPX("eTrex", "Two", utc(2026, 1, 2, 6, 0), 10));
    history.add({folder});
    // The group is made from the selection, so both tracks must be selected before groupChosen.
    model.historyKeeper().selectHistory(model.historyKeeper().historyInOrder());
    // Opened by hand here so that the check below can show that choosing a group closes the sheet.
    model.historyKeeper().edit([](HistoryState& s) { s.showGroupSheet = true; });
    // No existing group together with a name means that a new group is made.
    model.historyKeeper().groupChosen(std::nullopt, "Hikes");
    world.settle();
    ASSERT_EQ(model.historyKeeper().state().historyGroups.size(), 1u);
    // This copy keeps the old name after the rename, which is why the later checks read the state
    // again.
    const kit::HistoryGroup group = model.historyKeeper().state().historyGroups.front();
    EXPECT_EQ(group.name, "Hikes");
    EXPECT_EQ(group.members.size(), 2u);
    EXPECT_FALSE(model.historyKeeper().state().showGroupSheet);
    EXPECT_EQ(noticeText(model), "2 tracks are in the group Hikes.");

    model.historyKeeper().renameGroup(group, "Walks");
    world.settle();
    EXPECT_EQ(model.historyKeeper().state().historyGroups.front().name, "Walks");

    world.takeLog();
    model.historyKeeper().deleteGroup(model.historyKeeper().state().historyGroups.front());
    world.settle();
    EXPECT_TRUE(model.historyKeeper().state().historyGroups.empty());
    EXPECT_EQ(noticeText(model), "Deleted the group Walks. Its tracks are still in the history.");
    EXPECT_EQ(AppHarness::count(world.takeLog(), "history: deleted a group of 2 tracks"), 1);
    // Deleting a group removes only the grouping; both tracks stay.
    EXPECT_EQ(model.historyKeeper().state().history.size(), 2u);
}

TEST(HistoryStore, RemovedTracksAreInTheTrash) {
    PW_NEED_PEER("trash-list");
    HistoryWorld history;
    AppModel& model = history.model();
    const auto folder =
        history.write("w/a.gpx", walkGPX("eTrex", "Gone", utc(2026, 3, 1, 6, 0), 10)).parent_path();
    history.write("w/b.gpx", walkGPX("eTrex", "Kept", utc(2026, 3, 2, 6, 0), 10));
    history.add({folder});
    // A copy, because entry() returns a reference into the state and the removal changes that
    // state. The title and file name are still needed afterwards.
    const auto gone = history.entry("Gone");
    model.historyKeeper().removeFromHistory({gone});
    history.world().settle();
    EXPECT_EQ(namesOf(model), (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(noticeText(model), HistoryText::title(gone, model.now()) + " is in the Trash.");
    EXPECT_FALSE(model.notice()->isError);
    // Asks a separate program for the contents of the trash, so the check does not rest on the
    // app's own account. The list must name the full path the file had in the tracks folder.
    const auto listed = testkit::runPeer("trash-list", {});
    EXPECT_NE(listed.out.find((kit::AppFolders::tracks() / gone.file).string()), std::string::npos)
        << listed.output();
}

TEST(HistoryStore, AMoveKeepsEveryFileAndEntryAndKeepingWaitsForIt) {
    HistoryWorld history;
    AppHarness& world = history.world();
    AppModel& model = history.model();
    const auto folder =
        history.write("w/a.gpx", walkGPX("eTrex", "A", utc(2026, 1, 1, 6, 0), 10)).parent_path();
    history.write("w/b.gpx", walkGPX("eTrex", "B", utc(2026, 1, 2, 6, 0), 10));
    history.write("w/c.gpx", walkGPX("eTrex", "C", utc(2026, 1, 3, 6, 0), 10));
    history.add({folder});
    // Only two of the three tracks are grouped, so the check after the move can tell kept
    // membership from a group that took in everything.
    model.historyKeeper().selectHistory({history.entry("A"), history.entry("B")});
    model.historyKeeper().groupChosen(std::nullopt, "Pair");
    world.settle();

    testkit::TempFolder disk;
    // There is deliberately no settle() before the next steps: the move must still be under way
    // when the new recording arrives.
    model.historyKeeper().moveHistory(disk.path());
    EXPECT_EQ(model.working(), "Moving the history");
    ReadSnapshot read;
    const std::string late = walkGPX("Oregon 300", "Late", utc(2026, 1, 4, 6, 0), 10);
    read.snapshot.files.push_back({kit::DeviceFile{3, "Late.gpx", late.size(), 1, 0},
                                   std::vector<std::uint8_t>(late.begin(), late.end())});
    // Unlike the archive, files of a read come with their parsed form, so the test fills
    // read.parsed to go with read.snapshot.files.
    auto parsed =
        kit::GPXReader::read(std::span<const std::uint8_t>(read.snapshot.files.back().data));
    ASSERT_TRUE(parsed);
    read.parsed.push_back(std::move(*parsed));
    // Asked for during the move, this has to end up in the new folder: 3 moved files and 1 late
    // one make the 4 counted there, with 0 left behind.
    model.historyKeeper().keepRecordings(read, "Oregon 300");
    world.settle();

    EXPECT_FALSE(model.working());
    // The message is only evaluated when the check fails, which is just when the optional holds a
    // text, so reading it here is valid.
    EXPECT_FALSE(model.historyKeeper().state().settingsProblem)
        << *model.historyKeeper().state().settingsProblem;
    EXPECT_EQ(model.historyKeeper().historyFolder(), disk.path());
    EXPECT_EQ(world.settingsFile()["historyFolder"], disk.path().string());
    EXPECT_EQ(namesOf(model), (std::vector<std::string>{"A", "B", "C", "Late"}));
    EXPECT_EQ(gpxFilesIn(disk.path()), 4);
    EXPECT_EQ(gpxFilesIn(kit::AppFolders::tracks()), 0);
    ASSERT_EQ(model.historyKeeper().state().historyGroups.size(), 1u);
    EXPECT_EQ(model.historyKeeper().state().historyGroups.front().members.size(), 2u);

    // No folder means back to the default one. The setting is then removed, not written with the
    // default path.
    model.historyKeeper().moveHistory(std::nullopt);
    world.settle();
    EXPECT_EQ(model.historyKeeper().historyFolder(), kit::AppFolders::tracks());
    EXPECT_FALSE(world.settingsFile().contains("historyFolder"));
    EXPECT_EQ(gpxFilesIn(kit::AppFolders::tracks()), 4);
    EXPECT_EQ(model.historyKeeper().state().history.size(), 4u);
}

TEST(HistoryStore, AFailedMoveLeavesTheHistoryWhereItWas) {
    HistoryWorld history;
    AppHarness& world = history.world();
    AppModel& model = history.model();
    history.add({history.write("w/a.gpx", walkGPX("eTrex", "A", utc(2026, 1, 1, 6, 0), 10))});
    model.historyKeeper().moveHistory(fs::path("/nonexistent/pathwright-history"));
    world.settle();
    // An ASSERT, since the next lines read the text inside the optional.
    ASSERT_TRUE(model.historyKeeper().state().settingsProblem);
    EXPECT_NE(model.historyKeeper().state().settingsProblem->find("is not there"),
              std::string::npos)
        << *model.historyKeeper().state().settingsProblem;
    EXPECT_EQ(model.historyKeeper().historyFolder(), kit::AppFolders::tracks());
    EXPECT_EQ(namesOf(model), (std::vector<std::string>{"A"}));
    EXPECT_FALSE(model.working());
    // A failed move must not leave the history blocked; adding works as before, in the old folder.
    history.add({history.write("w/b.gpx", walkGPX("eTrex", "B", utc(2026, 1, 2, 6, 0), 10))});
    EXPECT_EQ(namesOf(model), (std::vector<std::string>{"A", "B"}));
}

TEST(HistoryStore, AChosenFolderThatGoesAndComesBack) {
    HistoryWorld history;
    AppHarness& world = history.world();
    AppModel& model = history.model();
    testkit::TempFolder disk;
    // A folder inside the temporary one, so that it can be renamed away and back while its parent
    // stays.
    const fs::path chosen = disk / "Walks";
    fs::create_directory(chosen);
    history.add({history.write("w/a.gpx", walkGPX("eTrex", "A", utc(2026, 1, 1, 6, 0), 10))});
    model.historyKeeper().moveHistory(chosen);
    world.settle();
    ASSERT_EQ(model.historyKeeper().historyFolder(), chosen);

    // Plays the part of a disk being unplugged: the path is gone, but its contents survive under
    // another name.
    fs::rename(chosen, disk / "Unplugged");
    world.takeLog();
    model.historyKeeper().checkHistoryFolder();
    world.settle();
    EXPECT_TRUE(model.historyKeeper().state().historyFolderMissing);
    EXPECT_EQ(AppHarness::count(world.takeLog(), "history folder " + chosen.string() +
                                                     " is not there; nothing is kept until it is"),
              1);
    // Calls the keeper without settling, as the refusal is expected at once as a notice.
    model.historyKeeper().addToHistory(
        {history.write("w/b.gpx", walkGPX("eTrex", "B", utc(2026, 1, 2, 6, 0), 10))});
    EXPECT_TRUE(model.notice()->isError);
    // Creating the path here would put tracks in a stray folder that the real disk would later
    // hide.
    EXPECT_FALSE(fs::exists(chosen));

    fs::rename(disk / "Unplugged", chosen);
    model.historyKeeper().checkHistoryFolder();
    world.settle();
    EXPECT_FALSE(model.historyKeeper().state().historyFolderMissing);
    // One track, not two: the one offered while the folder was away was refused, not stored up for
    // later.
    EXPECT_EQ(AppHarness::count(world.takeLog(),
                                "history folder " + chosen.string() + " is back with 1 track"),
              1);
    // The same track again, this time accepted, which shows that the refusal left no mark of it as
    // known.
    history.add({history.write("w/b.gpx", walkGPX("eTrex", "B", utc(2026, 1, 2, 6, 0), 10))});
    EXPECT_EQ(namesOf(model), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(gpxFilesIn(chosen), 2);
}

TEST(HistoryStore, StageFiguresAreReadFromEachStagesSourceFile) {
    HistoryWorld history;
    AppModel& model = history.model();
    // Two tracks with different point counts, so the figures show which of them was read.
    const auto file = history.write(
        "routes/two.gpx", testkit::gpx::document("eTrex", {testkit::gpx::track("First", 5),
                                                           testkit::gpx::track("Second", 9)}));
    Stage stage;
    stage.id = kit::Uuid::random();
    stage.source = "two.gpx";
    stage.sourcePath = file.string();
    Stage::FromTrack origin;
    // The stage's track is found in the file by this name; without the match, 5 points could come
    // back instead of 9.
    origin.track.name = "Second";
    stage.origin = origin;
    Stage drawn = stage;
    drawn.id = kit::Uuid::random();
    // Without a path there is no file to read, so this stage must get no figures at all.
    drawn.sourcePath.reset();
    model.sendList().setStages({stage, drawn});
    model.historyKeeper().readStageFigures();
    history.world().settle();
    const auto& figures = model.historyKeeper().state().stageFigures;
    ASSERT_EQ(figures.size(), 1u);
    // Figures are keyed by the text of the stage's id, which is why the copied stage above needed
    // an id of its own.
    EXPECT_EQ(figures.at(stage.id.text()).name, "Second");
    EXPECT_EQ(figures.at(stage.id.text()).points, 9);
}

// A model starts on the chosen folder; a missing one is not made, as it may be a disk not
// plugged in, and nothing is kept until it is there.
TEST(HistoryStore, AModelOpensItsHistoryOnTheChosenFolder) {
    testkit::TempFolder disk;
    const struct {
        fs::path folder;
        bool there;
    } cases[] = {{disk.path() / "Walks", true}, {disk.path() / "Unplugged", false}};
    // Only the first folder is made; the second must still be missing when its model starts.
    fs::create_directories(disk.path() / "Walks");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        HistoryWorld history;
        // Must come before model(), as the model opens its history on the folder that is set when
        // it starts.
        history.world().settings().set("historyFolder", c.folder.string());
        AppModel& model = history.model();
        ASSERT_TRUE(model.historyKeeper().trackHistory());
        EXPECT_EQ(model.historyKeeper().trackHistory()->directory(), c.folder);
        history.add({history.write("w/a.gpx", walkGPX("eTrex", "A", utc(2026, 1, 1, 6, 0), 10))});
        EXPECT_EQ(model.historyKeeper().state().historyFolderMissing, !c.there);
        EXPECT_EQ(gpxFilesIn(c.folder), c.there ? 1 : 0);
        EXPECT_EQ(fs::exists(c.folder), c.there);
        // The default folder stays empty in both cases: tracks do not fall back to it when the
        // chosen one is missing.
        EXPECT_EQ(gpxFilesIn(kit::AppFolders::tracks()), 0);
    }
}

TEST(HistoryStore, ShowingTheFolderMakesTheDefaultButNotAChosenOne) {
    HistoryWorld history;
    AppModel& model = history.model();
    FakeDesktop desktop;
    // Removed once the model exists, so that showing the folder has to make it again.
    std::filesystem::remove_all(kit::AppFolders::tracks());
    model.historyKeeper().showHistoryFolder();
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened.front().toLocalFile().toStdString(),
              kit::AppFolders::tracks().string());
    EXPECT_TRUE(fs::is_directory(kit::AppFolders::tracks()));

    // Changed under a running model: the keeper is expected to go by the setting as it is when the
    // folder is shown.
    history.world().settings().set("historyFolder", std::string("/nonexistent/Walks"));
    model.historyKeeper().showHistoryFolder();
    // Still the one folder from before, so nothing was opened for the missing path.
    EXPECT_EQ(desktop.opened.size(), 1u);
    ASSERT_TRUE(model.notice());
    EXPECT_TRUE(model.notice()->isError);
    EXPECT_EQ(noticeText(model),
              "The history folder /nonexistent/Walks is not there. Is its disk plugged in?");
    EXPECT_FALSE(fs::exists("/nonexistent/Walks"));
}

}  // namespace
}  // namespace pathwright::app::test
