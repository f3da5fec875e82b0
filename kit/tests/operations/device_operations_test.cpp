// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/device_operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "operations_fixture.h"
#include "recording_session.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::RecordingSession;

class DeviceOperationsTest : public testing::OperationsFolders {
  protected:
    // Builds a new object on each call, over the same unit and folders. Whatever one operation
    // remembers about the unit, such as a refused rename, therefore does not reach the next call
    // in the same test.
    DeviceOperations operations() {
        return DeviceOperations(unit, backups, log(), temporary, clock());
    }
    // Failures are matched on the operation and the exact name, case included, so "A.GPX" and
    // "a.gpx" can fail separately. The call list keeps growing until a test clears it.
    RecordingSession unit;
};

TEST_F(DeviceOperationsTest, UploadReplacesSameNamesThenDeletesTheRestWithCopies) {
    const auto old = unit.add("Old.gpx", "old route");
    const auto upper = unit.add("A.GPX", "earlier a");
    const auto current = unit.add("Current.gpx", "track log");
    unit.add("keep.gpx", "untouched");

    // The three files to replace take different paths. A.GPX matches a.gpx when case is ignored,
    // so it goes during that file's turn; Old.gpx has no new counterpart and is deleted at the
    // end; Current.gpx belongs to the GPS and is skipped without an error.
    auto done = operations().upload({{"a.gpx", bytes("new a")}, {"b.gpx", bytes("new b")}},
                                    {upper, old, current}, std::nullopt);
    ASSERT_TRUE(done) << done.error().errorDescription();

    // The new bytes arrive under a temporary name before A.GPX is copied and deleted, so the old
    // file is still there if the transfer breaks. In "checkRoom a.gpx 5 -A.GPX", 5 is the size of
    // "new a" and the name after the minus is the file about to make way. Old.gpx goes only after
    // both new files are in place.
    EXPECT_THAT(unit.calls,
                ElementsAre("verify Old.gpx", "gpxFolder create", "gpxFiles GPX",
                            "checkRoom a.gpx 5 -A.GPX", "send (temporary)", "download A.GPX",
                            "delete A.GPX", "rename a.gpx", "checkRoom b.gpx 5", "send (temporary)",
                            "rename b.gpx", "download Old.gpx", "delete Old.gpx"));
    EXPECT_EQ(unit.names(),
              (std::vector<std::string>{"Current.gpx", "a.gpx", "b.gpx", "keep.gpx"}));
    EXPECT_EQ(unit.content("a.gpx"), "new a");
    EXPECT_THAT(listing(backups), ElementsAre(stamp() + " A.GPX", stamp() + " Old.gpx"));
    EXPECT_EQ(read(backups / (stamp() + " A.GPX")), "earlier a");
    EXPECT_EQ(read(backups / (stamp() + " Old.gpx")), "old route");
    EXPECT_THAT(listing(temporary), IsEmpty());
    EXPECT_THAT(errors, IsEmpty());
    // The A.GPX line comes first because its copy is made during the turn of a.gpx, ahead of the
    // closing deletions. The 9 bytes are the length of "earlier a".
    EXPECT_EQ(notes[0],
              "backed up A.GPX (9 bytes) to " + (backups / (stamp() + " A.GPX")).string());
}

// Over MTP a file is listed while it arrives, so a new one travels under a temporary name and
// takes its own once whole; a unit that refuses the rename gets it under its name from then on.
TEST_F(DeviceOperationsTest, ANewFileTakesItsNameOnlyWhenWhole) {
    unit.fail("rename", "b.gpx", DeviceError::failed("Refused."));
    ASSERT_TRUE(operations().upload(
        {{"a.gpx", bytes("new a")}, {"b.gpx", bytes("new b")}, {"c.gpx", bytes("new c")}}, {},
        std::nullopt));
    // After the refused rename of b.gpx the temporary file is deleted and the content is sent
    // again as b.gpx. The refusal is remembered for the rest of the upload, so c.gpx goes straight
    // under its own name, with no temporary file and no rename.
    EXPECT_THAT(unit.calls, ElementsAre("gpxFolder create", "gpxFiles GPX", "checkRoom a.gpx 5",
                                        "send (temporary)", "rename a.gpx", "checkRoom b.gpx 5",
                                        "send (temporary)", "rename b.gpx", "delete (temporary)",
                                        "send b.gpx", "checkRoom c.gpx 5", "send c.gpx"));
    EXPECT_EQ(unit.names(), (std::vector<std::string>{"a.gpx", "b.gpx", "c.gpx"}));
    EXPECT_EQ(unit.content("b.gpx"), "new b");
}

TEST_F(DeviceOperationsTest, UploadWithNoFilesStillMakesTheFolderAndDeletes) {
    unit.hasGPXFolder = false;
    const auto old = unit.add("old.gpx", "x");
    // With nothing to send there is no matching name, so old.gpx goes through the closing
    // deletions, where it still gets its copy in Backups first.
    ASSERT_TRUE(operations().upload({}, {old}, std::nullopt));
    EXPECT_TRUE(unit.hasGPXFolder);
    EXPECT_THAT(unit.names(), IsEmpty());
    EXPECT_THAT(listing(backups), ElementsAre(stamp() + " old.gpx"));
}

TEST_F(DeviceOperationsTest, UploadTwoFilesOfOneNameOnlyTheFirstReplaces) {
    const auto earlier = unit.add("Trip.gpx", "earlier");
    // The two names are equal when case is ignored. If the second also replaced, it would delete
    // the file sent a moment earlier, and one of the user's two files would be lost.
    ASSERT_TRUE(operations().upload({{"trip.gpx", bytes("one")}, {"TRIP.gpx", bytes("two")}},
                                    {earlier}, std::nullopt));
    EXPECT_THAT(unit.calls, ::testing::Contains("checkRoom trip.gpx 3 -Trip.gpx"));
    // The match is on the whole entry, so this would fail if the second check carried a minus and
    // a name, that is, if TRIP.gpx were set to replace trip.gpx.
    EXPECT_THAT(unit.calls, ::testing::Contains("checkRoom TRIP.gpx 3"));
    EXPECT_THAT(listing(backups), ElementsAre(stamp() + " Trip.gpx"));
}

TEST_F(DeviceOperationsTest, NamesThatMayNotBeWrittenAreRefusedBeforeAnythingHappens) {
    struct Case {
        std::string name;
        std::string error;
    };
    // Names belonging to the GPS and the form kept for unfinished copies are recognised in any
    // case. The name with a NUL is built with an explicit length of 7, since a plain literal would
    // end at the NUL and test just "a"; the message shows the NUL as a dash.
    const Case cases[] = {
        {"current.gpx", "current.gpx belongs to the GPS and cannot be changed from here."},
        {"CURRENT.GPX", "CURRENT.GPX belongs to the GPS and cannot be changed from here."},
        {"Temp.gpx", "Temp.gpx belongs to the GPS and cannot be changed from here."},
        {"", "A file cannot be sent to the GPS without a name. Nothing was changed."},
        {".", "A file cannot be sent to the GPS under the name \".\". Nothing was changed."},
        {"..", "A file cannot be sent to the GPS under the name \"..\". Nothing was changed."},
        {"../x.gpx",
         "A file cannot be sent to the GPS under the name \"../x.gpx\". Nothing was changed."},
        {std::string("a\0b.gpx", 7),
         "A file cannot be sent to the GPS under the name \"a-b.gpx\". Nothing was changed."},
        {".pathwright-0A1B2C3D.part",
         "A file cannot be sent to the GPS under the name \".pathwright-0A1B2C3D.part\": "
         "Pathwright keeps that form of name for its unfinished copies and removes them. Nothing "
         "was changed."},
        {".PathWright-x.PART",
         "A file cannot be sent to the GPS under the name \".PathWright-x.PART\": Pathwright "
         "keeps that form of name for its unfinished copies and removes them. Nothing was "
         "changed."},
    };
    const auto target = unit.add("target.gpx", "t");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        unit.calls.clear();
        // The bad name comes second, after one that is fine. An empty call list then shows that
        // the whole list of names is checked before the first file is sent.
        auto uploaded =
            operations().upload({{"fine.gpx", bytes("1")}, {c.name, bytes("2")}}, {}, std::nullopt);
        ASSERT_FALSE(uploaded);
        EXPECT_EQ(uploaded.error().errorDescription(), c.error);
        // The target exists and is unchanged, so the name is the one reason to refuse. It is
        // checked even before the target is verified on the unit, as the empty call list shows.
        auto replaced = operations().replace(target, c.name, bytes("2"));
        ASSERT_FALSE(replaced);
        EXPECT_EQ(replaced.error().errorDescription(), c.error);
        EXPECT_THAT(unit.calls, IsEmpty());
        EXPECT_THAT(listing(temporary), IsEmpty());
    }
    // Sending a file by its path checks the name as well. Nothing was written at that path, yet no
    // call reaches the unit, so the refusal comes before the transfer.
    auto sent = operations().send(temporary / "x", "..", {1, 100, "GPX"}, {target});
    ASSERT_FALSE(sent);
    EXPECT_THAT(unit.calls, IsEmpty());
    EXPECT_FALSE(fs::exists(backups));
}

TEST_F(DeviceOperationsTest, UploadLeavesAProtectedFileInReplacingAlone) {
    const auto current = unit.add("current.gpx", "log");
    // Here a protected file is passed over and the upload succeeds, whereas replacing or deleting
    // it directly is an error. As nothing was copied, the Backups folder is not even created.
    ASSERT_TRUE(operations().upload({{"a.gpx", bytes("a")}}, {current}, std::nullopt));
    EXPECT_EQ(unit.content("current.gpx"), "log");
    EXPECT_FALSE(fs::exists(backups));
}

// One upload of a.gpx over A.GPX and a.gpx (one name in two cases), deleting b.gpx afterwards,
// with each step failing in turn.
TEST_F(DeviceOperationsTest, EachFailingStepLeavesTheUnitWholeOrPutsItBack) {
    using Contents = std::map<std::string, std::string>;
    // One row per failing step. The failing pairs may hold several entries, for a step whose
    // fallback has to fail too, and backupsAfter lists the original names without the time stamp.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> failing;  // operation, name
        bool cutBackup;
        std::string error;  // "@A" stands for the path of A.GPX's copy
        Contents unitAfter;
        std::vector<std::string> backupsAfter;
    };
    const Contents untouched = {{"A.GPX", "AAA"}, {"a.gpx", "aaa"}, {"b.gpx", "bbb"}};
    // The rows follow the order of the steps. A failed send leaves no backups, because copying
    // starts after the new file has arrived. Both old files are copied before either is deleted,
    // so a failed first delete already leaves two copies. Once a.gpx has its new content, a
    // failure on b.gpx does not undo it. Copies already made stay in Backups even when the unit
    // ends up untouched.
    const Case cases[] = {
        {"room", {{"checkRoom", "a.gpx 3 -A.GPX -a.gpx"}}, false, "Boom.", untouched, {}},
        {"first backup", {{"download", "A.GPX"}}, false, "Boom.", untouched, {}},
        {"second backup", {{"download", "a.gpx"}}, false, "Boom.", untouched, {"A.GPX"}},
        {"short backup",
         {},
         true,
         "The copy of A.GPX came out at 1 byte instead of 3 bytes, so it was not kept. Nothing was "
         "changed on the GPS.",
         untouched,
         {}},
        {"first delete",
         {{"delete", "A.GPX"}},
         false,
         "Could not replace a.gpx: the old A.GPX could not be deleted (Boom.).",
         untouched,
         {"A.GPX", "a.gpx"}},
        {"second delete",
         {{"delete", "a.gpx"}},
         false,
         "Could not replace a.gpx: the old a.gpx could not be deleted (Boom.). The old A.GPX was "
         "put back.",
         untouched,
         {"A.GPX", "a.gpx"}},
        {"send",
         {{"send", "(temporary)"}},
         false,
         "Boom. Nothing was changed on the GPS.",
         untouched,
         {}},
        {"rename refused, then the send under the name",
         {{"rename", "a.gpx"}, {"send", "a.gpx"}},
         false,
         "Boom. The old A.GPX was put back. The old a.gpx was put back.",
         untouched,
         {"A.GPX", "a.gpx"}},
        {"put back",
         {{"rename", "a.gpx"}, {"send", "a.gpx"}, {"send", "A.GPX"}},
         false,
         "Boom. The old A.GPX is no longer on the GPS; a copy is in Backups: @A The old a.gpx was "
         "put back.",
         {{"a.gpx", "aaa"}, {"b.gpx", "bbb"}},
         {"A.GPX", "a.gpx"}},
        {"later backup",
         {{"download", "b.gpx"}},
         false,
         "Boom.",
         {{"a.gpx", "new"}, {"b.gpx", "bbb"}},
         {"A.GPX", "a.gpx"}},
        {"later delete",
         {{"delete", "b.gpx"}},
         false,
         "Boom.",
         {{"a.gpx", "new"}, {"b.gpx", "bbb"}},
         {"A.GPX", "a.gpx", "b.gpx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs its own session, since arranged failures and changed files would
        // otherwise leak into the next row.
        RecordingSession session;
        session.add("A.GPX", "AAA");
        session.add("a.gpx", "aaa");
        const auto later = session.add("b.gpx", "bbb");
        for (const auto& [operation, name] : c.failing)
            session.fail(operation, name, DeviceError::failed("Boom."));
        // A.GPX holds 3 bytes and its copy is cut to 1. The download itself reports no error, so
        // the difference in size is what has to reveal the bad copy before anything is deleted.
        if (c.cutBackup) session.cutDownloads("A.GPX");
        // Copies from the previous row would spoil the listing, and with the same time stamp the
        // new ones would be numbered, as in "2 A.GPX".
        fs::remove_all(backups);

        // Just b.gpx is passed as a file to delete. A.GPX and a.gpx are found by listing the
        // folder on the unit and comparing names without regard to case.
        auto done = DeviceOperations(session, backups, log(), temporary, clock())
                        .upload({{"a.gpx", bytes("new")}}, {later}, std::nullopt);
        ASSERT_FALSE(done);
        std::string expected = c.error;
        // The path of the copy depends on the temporary folder of this run, so it can be filled in
        // only here. Rows without the mark are compared as they stand.
        if (auto at = expected.find("@A"); at != std::string::npos)
            expected.replace(at, 2, (backups / (stamp() + " A.GPX")).string());
        EXPECT_EQ(done.error().errorDescription(), expected);

        Contents after;
        for (const auto& name : session.names()) after[name] = *session.content(name);
        EXPECT_EQ(after, c.unitAfter);
        std::vector<std::string> copies;
        for (const auto& name : c.backupsAfter) copies.push_back(stamp() + " " + name);
        EXPECT_EQ(listing(backups), copies);
        for (const auto& name : c.backupsAfter)
            EXPECT_EQ(read(backups / (stamp() + " " + name)), untouched.at(name));
        EXPECT_THAT(listing(temporary), IsEmpty());
    }
}

TEST_F(DeviceOperationsTest, ADeletionFailingAfterOneTellsTheLogWhatIsPutBack) {
    unit.add("A.GPX", "AAA");
    unit.add("a.gpx", "aaa");
    unit.fail("delete", "a.gpx", DeviceError::failed("Boom."));
    ASSERT_FALSE(operations().upload({{"a.gpx", bytes("new")}}, {}, std::nullopt));
    // A.GPX was deleted before a.gpx failed, hence the count of 1. The log gives the cause and
    // what is about to be put back, while the returned error tells the user how that turned out.
    EXPECT_THAT(errors, ::testing::Contains(
                            "sending a.gpx into GPX stopped: deleting the old a.gpx failed: "
                            "Boom.; putting back the 1 already deleted"));
}

// With room for the new file only once the old one is gone, the old one goes first, as a whole
// copy in Backups.
TEST_F(DeviceOperationsTest, WithNoRoomForBothTheOldFileGoesFirst) {
    const auto old = unit.add("Route.gpx", "old route");
    // The new route needs 9 bytes and 5 are free, so both files cannot be there at once. Deleting
    // the old one frees another 9, which makes 14, enough for the new one. There is then no
    // temporary file, and the copy must be complete before the deletion.
    unit.freeBytes = 5;
    ASSERT_TRUE(operations().upload({{"Route.gpx", bytes("new route")}}, {}, std::nullopt));
    EXPECT_THAT(unit.calls,
                ElementsAre("gpxFolder create", "gpxFiles GPX", "checkRoom Route.gpx 9 -Route.gpx",
                            "download Route.gpx", "delete Route.gpx", "send Route.gpx"));
    EXPECT_EQ(unit.content("Route.gpx"), "new route");
    EXPECT_EQ(read(backups / (stamp() + " Route.gpx")), "old route");
    (void)old;
}

TEST_F(DeviceOperationsTest, UploadStopsAtTheFileThatHasNoRoom) {
    const auto later = unit.add("old.gpx", "o");
    // The first file takes 5 of the 10 bytes and leaves 5, too few for the 7 of two.gpx. The
    // upload stops there: one.gpx stays, and old.gpx is kept because the closing deletions are not
    // reached.
    unit.freeBytes = 10;
    auto done = operations().upload({{"one.gpx", bytes("12345")}, {"two.gpx", bytes("1234567")}},
                                    {later}, std::nullopt);
    ASSERT_FALSE(done);
    EXPECT_THAT(done.error().errorDescription(),
                HasSubstr("does not have enough free space for two.gpx"));
    EXPECT_EQ(unit.names(), (std::vector<std::string>{"old.gpx", "one.gpx"}));
}

TEST_F(DeviceOperationsTest, ReplaceUnderTheSameNamePutsTheOldBackWhenTheSendFails) {
    const auto route = unit.add("Route.gpx", "old");
    unit.fail("rename", "route.gpx", DeviceError::failed("Refused."));
    unit.fail("send", "route.gpx", DeviceError::failed("Could not write route.gpx: full."));
    // A name that differs only in case counts as the same file, so Route.gpx has to go before the
    // new one can take its name. Both ways of getting there fail, and the old content returns from
    // its copy under its old spelling.
    auto done = operations().replace(route, "route.gpx", bytes("newer"));
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().errorDescription(),
              "Could not write route.gpx: full. The old Route.gpx was put back.");
    EXPECT_EQ(unit.content("Route.gpx"), "old");
    EXPECT_THAT(unit.calls, ::testing::Contains("checkRoom route.gpx 5 -Route.gpx"));
    EXPECT_THAT(listing(temporary), IsEmpty());
}

TEST_F(DeviceOperationsTest, ReplaceUnderANewNameCopiesFirstAndDeletesTheCurrentLast) {
    const auto current = unit.add("Day 1.gpx", "day one");
    unit.add("Trip.gpx", "another");
    ASSERT_TRUE(operations().replace(current, "trip.gpx", bytes("renamed")));
    // Two old files are involved. Trip.gpx is in the way of the new name and goes just before the
    // rename, while Day 1.gpx, the file being replaced, goes last. The room check subtracts
    // Trip.gpx alone, because Day 1.gpx still takes up space while the new file arrives.
    EXPECT_THAT(unit.calls,
                ElementsAre("verify Day 1.gpx", "gpxFiles GPX", "checkRoom trip.gpx 7 -Trip.gpx",
                            "download Day 1.gpx", "send (temporary)", "download Trip.gpx",
                            "delete Trip.gpx", "rename trip.gpx", "delete Day 1.gpx"));
    EXPECT_EQ(unit.names(), std::vector<std::string>{"trip.gpx"});
    EXPECT_THAT(listing(backups), ElementsAre(stamp() + " Day 1.gpx", stamp() + " Trip.gpx"));
    EXPECT_THAT(listing(temporary), IsEmpty());

    // The current file stays when the last deletion fails, beside the new one.
    RecordingSession second;
    const auto day = second.add("Day 2.gpx", "two");
    second.fail("delete", "Day 2.gpx", DeviceError::failed("Boom."));
    // The caller gets an error although the new file is already in place. Two files are left
    // rather than none, so no content is lost.
    ASSERT_FALSE(DeviceOperations(second, backups, log(), temporary, clock())
                     .replace(day, "d2.gpx", bytes("x")));
    EXPECT_EQ(second.names(), (std::vector<std::string>{"Day 2.gpx", "d2.gpx"}));
}

TEST_F(DeviceOperationsTest, ReplaceRefusesProtectedAndChangedFiles) {
    const auto current = unit.add("CURRENT.GPX", "log");
    auto refused = operations().replace(current, "x.gpx", bytes("x"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), DeviceError::Kind::protectedName);
    EXPECT_THAT(unit.calls, IsEmpty());

    auto stale = unit.add("a.gpx", "a");
    // The handle keeps the id but its name now differs in case from the one on the unit. That is
    // enough to count as changed: the check that a file is still the one the user saw is exact,
    // unlike the matching of names to replace.
    stale.name = "A.gpx";
    auto changed = operations().replace(stale, "a.gpx", bytes("x"));
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error(), DeviceError::changed());
    EXPECT_FALSE(fs::exists(backups));
}

TEST_F(DeviceOperationsTest, DeleteCopiesEachFileJustBeforeItGoes) {
    const auto a = unit.add("a.gpx", "a");
    const auto b = unit.add("b.gpx", "bb");
    const auto c = unit.add("c.gpx", "ccc");
    unit.fail("delete", "b.gpx", DeviceError::failed("Boom."));
    auto done = operations().deleteFiles({a, b, c});
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().errorDescription(), "Boom.");
    // All three files are verified before the first is touched, then each is copied and deleted in
    // turn. The failure at b.gpx ends the run, so c.gpx is neither copied nor deleted, and the
    // copy of b.gpx remains although the file is still on the unit.
    EXPECT_THAT(unit.calls,
                ElementsAre("verify a.gpx", "verify b.gpx", "verify c.gpx", "download a.gpx",
                            "delete a.gpx", "download b.gpx", "delete b.gpx"));
    EXPECT_EQ(unit.names(), (std::vector<std::string>{"b.gpx", "c.gpx"}));
    EXPECT_THAT(listing(backups), ElementsAre(stamp() + " a.gpx", stamp() + " b.gpx"));
}

TEST_F(DeviceOperationsTest, DeleteChecksEverythingBeforeItTouchesAnything) {
    const auto a = unit.add("a.gpx", "a");
    const auto current = unit.add("current.gpx", "log");
    // The protected file stands second, so a check made file by file would already have deleted
    // a.gpx. The refusal comes before the unit is asked anything.
    auto refused = operations().deleteFiles({a, current});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), DeviceError::protectedName("current.gpx"));
    EXPECT_THAT(unit.calls, IsEmpty());

    auto gone = a;
    // No file on the unit has this id, as if it had been removed since it was listed. The valid
    // a.gpx ahead of it must survive too.
    gone.id = 99;
    auto changed = operations().deleteFiles({a, gone});
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error(), DeviceError::changed());
    EXPECT_EQ(unit.names().size(), 2u);
    EXPECT_FALSE(fs::exists(backups));

    unit.calls.clear();
    // An empty list is a success that does not contact the unit. The calls were cleared first
    // because the previous attempt had got as far as verifying.
    EXPECT_TRUE(operations().deleteFiles({}));
    EXPECT_THAT(unit.calls, IsEmpty());
}

TEST_F(DeviceOperationsTest, BackupNamesCountUpAndNeverCarryASlash) {
    struct Case {
        std::string name;
        std::string copyName;
    };
    // The rows share one folder and one time stamp, so their order matters: the second and third
    // Trip.gpx get the numbers 2 and 3 between stamp and name. A slash or NUL becomes a dash,
    // which keeps "../up.gpx" inside Backups as "..-up.gpx".
    const Case cases[] = {
        {"Trip.gpx", "Trip.gpx"},   {"Trip.gpx", "2 Trip.gpx"},
        {"Trip.gpx", "3 Trip.gpx"}, {"a/b.gpx", "a-b.gpx"},
        {"../up.gpx", "..-up.gpx"}, {std::string("nul\0.gpx", 8), "nul-.gpx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copyName);
        const auto file = unit.add(c.name, "content");
        auto copy = operations().backUp(file);
        ASSERT_TRUE(copy);
        EXPECT_EQ(*copy, backups / (stamp() + " " + c.copyName));
        EXPECT_EQ(read(*copy), "content");
        // The log line carries the name as the unit has it, while the path at its end shows the
        // altered one, so the two can be matched up.
        EXPECT_EQ(notes.back(), "backed up " + c.name + " (7 bytes) to " + copy->string());
    }
}

TEST_F(DeviceOperationsTest, ABackupSweepsOnlyUnfinishedCopiesThatAreFiles) {
    // A killed run leaves only files of the temporary form; a folder so named is the user's.
    const fs::path stale = backups / ".pathwright-0A1B2C3D.part";
    const fs::path folder = backups / ".pathwright-0A1B2C3E.part";
    // This also creates Backups itself, which must exist before the stale file can be written into
    // it.
    fs::create_directories(folder);
    std::ofstream(stale) << "half a copy";
    std::ofstream(folder / "kept.gpx") << "somebody's";
    const auto file = unit.add("a.gpx", "a");
    ASSERT_TRUE(operations().backUp(file));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(read(folder / "kept.gpx"), "somebody's");
}

TEST_F(DeviceOperationsTest, ABackupFolderThatCannotBeMadeStopsBeforeTheUnit) {
    // A regular file where a parent folder should be makes creating the folder fail whatever
    // rights the test runs with, which permission bits would not do for root.
    std::ofstream(root / "blocker") << "x";
    const auto file = unit.add("a.gpx", "a");
    DeviceOperations ops(unit, root / "blocker" / "Backups", log(), temporary, clock());
    auto done = ops.deleteFiles({file});
    ASSERT_FALSE(done);
    EXPECT_THAT(done.error().errorDescription(), HasSubstr("Could not make the Backups folder"));
    EXPECT_EQ(unit.names(), std::vector<std::string>{"a.gpx"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr(", so a.gpx was not backed up and stays on the GPS: "));
}

TEST_F(DeviceOperationsTest, TimeStampIsLocalTimeWithoutSeparators) {
    // The time zone belongs to the whole process, so it is restored for later tests. The value is
    // copied because the pointer from getenv may not stay valid once setenv has run.
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(DeviceOperations::timeStamp(
                  std::chrono::system_clock::time_point(std::chrono::seconds(1715000000))),
              "20240506-125320");
    ::setenv("TZ", "CET-1", 1);
    ::tzset();
    // In the POSIX form the sign is reversed: CET-1 lies one hour east of UTC, so 12:53:20 becomes
    // 13:53:20. The tzset call before it makes the new zone take effect.
    EXPECT_EQ(DeviceOperations::timeStamp(
                  std::chrono::system_clock::time_point(std::chrono::seconds(1715000000))),
              "20240506-135320");
    // Being unset and being empty are different states, so the pointer decides which one to
    // restore, not the copied text.
    if (saved)
        ::setenv("TZ", before.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(DeviceOperationsTest, MapsOfGarminsOwnAreNeitherReplacedNorDeleted) {
    std::ofstream(temporary / "map.img") << "IMGDATA";
    struct Case {
        std::string name;
        bool refused;
    };
    // The refused names are matched in any case but as whole names. The gmapsupp maps and maps
    // with other names stay open to change.
    const Case cases[] = {{"gmapprom.img", true},  {"GMAP3D.IMG", true},     {"gmapbmap.img", true},
                          {"gmapsupp.img", false}, {"gmapsupp1.img", false}, {"mymap.img", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSession session;
        DeviceOperations ops(session, backups, log(), temporary, clock());
        auto sent = ops.sendMap(temporary / "map.img", c.name, std::nullopt, {});
        EXPECT_EQ(!sent, c.refused);
        if (!sent) {
            EXPECT_EQ(sent.error(), DeviceError::protectedName(c.name));
            EXPECT_THAT(session.calls, IsEmpty());
        }
        RecordingSession other;
        DeviceOperations onOther(other, backups, log(), temporary, clock());
        const auto map = other.add(c.name, "MAP", RecordingSession::mapFolderID);
        // Copying a protected map is allowed, since that only reads from the unit. The deletion
        // below is what gets refused, and then the map must still be there.
        auto copied = onOther.backUpMap(map, {});
        ASSERT_TRUE(copied);
        EXPECT_EQ(read(*copied), "MAP");
        auto deleted = onOther.deleteMap(map, {});
        EXPECT_EQ(!deleted, c.refused);
        EXPECT_EQ(other.content(c.name, RecordingSession::mapFolderID).has_value(), c.refused);
    }
}

TEST_F(DeviceOperationsTest, SendMapBacksUpTheOldMapWithPhasedProgress) {
    std::ofstream(temporary / "new.img") << "NEWMAP";
    unit.add("GMAPSUPP.IMG", "OLDMAP", RecordingSession::mapFolderID);
    std::vector<std::string> phases;
    auto sent = operations().sendMap(
        temporary / "new.img", "gmapsupp.img", std::nullopt,
        [&](const std::string& phase, double fraction) {
            phases.push_back(phase + " " + std::to_string(fraction).substr(0, 3));
        });
    ASSERT_TRUE(sent);
    // The copy of the old map is reported after the sending, since the new map is already on the
    // unit under its temporary name by then. Each phase runs up to 1.0 on its own, so the fraction
    // starts over when the phase changes.
    EXPECT_THAT(phases, ElementsAre("Sending the map 0.5", "Sending the map 1.0",
                                    "Backing up the old map 0.5", "Backing up the old map 1.0"));
    EXPECT_THAT(unit.calls,
                ElementsAre("existingMapFolder", "mapFiles Map",
                            "checkRoom gmapsupp.img 6 -GMAPSUPP.IMG", "send (temporary)",
                            "download GMAPSUPP.IMG", "delete GMAPSUPP.IMG", "rename gmapsupp.img"));
    EXPECT_EQ(unit.names(RecordingSession::mapFolderID), std::vector<std::string>{"gmapsupp.img"});
    EXPECT_EQ(read(backups / (stamp() + " GMAPSUPP.IMG")), "OLDMAP");
}

TEST_F(DeviceOperationsTest, SendMapMakesTheFolderOnlyAfterTheRoomCheck) {
    unit.hasMapFolder = false;
    auto sent = operations().sendMap(temporary / "missing.img", "gmapsupp.img", std::nullopt, {});
    // The size of a file that cannot be read counts as 0; the send then says what went wrong.
    ASSERT_FALSE(sent);
    // Without a folder there are no maps to list, so mapFiles is missing from the calls. Creating
    // the folder after the room check means that a map too large for the unit does not leave an
    // empty folder behind.
    EXPECT_THAT(unit.calls, ElementsAre("existingMapFolder", "checkRoom gmapsupp.img 0",
                                        "mapFolder create", "send (temporary)"));
    EXPECT_THAT(errors,
                ::testing::Contains("could not read the size of missing.img before sending it: "
                                    "No such file or directory; taking it as 0"));
}

}  // namespace
}  // namespace pathwright::kit
