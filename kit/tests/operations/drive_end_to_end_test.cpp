// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>

#include "../drive/faulty_drive.h"
#include "../finder/fixture_tree.h"
#include "drive/drive_session.h"
#include "finder/drive_finder.h"
#include "operations/device_operations.h"
#include "operations_fixture.h"

namespace pathwright::kit {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::FixtureTree;
using ::testing::IsEmpty;

// A car unit mounted as a drive on a fixture system tree, found by the finder and opened as a
// drive session on its real folder.
class DriveEndToEnd : public testing::OperationsFolders {
  protected:
    // The base SetUp has to run first, because it creates the folders that the operations use. The
    // entries then chain together: the block device names the same USB port "1-2", and the mount
    // repeats the partition's numbers 8 and 17. A change to one of these values has to be made in
    // its partner too.
    void SetUp() override {
        OperationsFolders::SetUp();
        tree.addUsb({"1-2", "091e", "2d8a", "DriveSmart 66", "3401", 1, 6, ""});
        tree.addBlock("1-2", "sdb", "sdb1", 8, 17);
        volume = tree.addVolumeFolder("GARMIN", testing::deviceXML("DriveSmart 66", "3401234567"));
        tree.addMount(volume, 8, 17, "vfat", "/dev/sdb1");
        // These two texts are the baseline for the tests below, which compare the GPX folder and
        // the backups against "old route" and "old file". Map starts empty, so a test that needs
        // an old map writes its own.
        FixtureTree::write(volume / "GPX" / "Route.gpx", "old route");
        FixtureTree::write(volume / "GPX" / "Old.gpx", "old file");
        fs::create_directories(volume / "Map");

        // The assertion comes before chosen is dereferenced. A fatal failure in SetUp also keeps
        // the test body from running, so no test works with an empty unit.
        auto found = DriveFinder::scan(tree.roots(), {});
        ASSERT_TRUE(found.chosen);
        unit = found.chosen->unit;
        // The tests check results by reading below volume directly, which means something only if
        // the session works on that same folder.
        ASSERT_EQ(unit.url, volume);
    }

    // ASSERT macros cannot be used in a function that returns a value, so a failed open is
    // recorded with ADD_FAILURE and comes back as null. Each caller therefore asserts the session
    // before using it. The session goes on calling the system it was given, so a FaultyDrive is
    // declared before the session and is destroyed after it.
    std::unique_ptr<DriveSession> open(DriveSystem& system = DriveSystem::real()) {
        auto opened = DriveSession::open(unit, {}, log(), system);
        if (!opened) {
            ADD_FAILURE() << opened.error().errorDescription();
            return nullptr;
        }
        return std::move(*opened);
    }
    // Lists the unit anew on each call, so files sent or renamed a moment ago are found. A listing
    // that fails counts as empty and ends in the same "no ... on the unit" failure. That failure
    // does not stop the test: the caller carries on with a default DeviceFile.
    static DeviceFile named(GPSSession& session, const std::string& name) {
        for (const auto& file : session.gpxFiles().valueOr(std::vector<DeviceFile>{}))
            if (file.name == name) return file;
        ADD_FAILURE() << "no " << name << " on the unit";
        return {};
    }

    FixtureTree tree;
    fs::path volume;
    DriveVolume unit;
};

TEST_F(DriveEndToEnd, EveryProcedureKeepsAWholeCopyOfWhatItReplacesOrDeletes) {
    auto session = open();
    ASSERT_TRUE(session);
    DeviceOperations ops(*session, backups, log(), temporary, clock());

    // One upload covers three situations: Route.gpx is replaced, New.gpx is added and Old.gpx is
    // deleted. Only the first and last take something off the unit, so only these two leave a copy
    // in Backups.
    ASSERT_TRUE(ops.upload({{"Route.gpx", bytes("new route")}, {"New.gpx", bytes("brand new")}},
                           {named(*session, "Old.gpx")}, std::nullopt));
    EXPECT_THAT(listing(volume / "GPX"), ElementsAre("New.gpx", "Route.gpx"));
    EXPECT_EQ(read(volume / "GPX" / "Route.gpx"), "new route");
    EXPECT_EQ(read(backups / (stamp() + " Route.gpx")), "old route");
    EXPECT_EQ(read(backups / (stamp() + " Old.gpx")), "old file");

    // The copy is filed under the name the file had on the unit, New.gpx, and not under the name
    // that takes its place.
    ASSERT_TRUE(ops.replace(named(*session, "New.gpx"), "Renamed.gpx", bytes("renamed")));
    EXPECT_THAT(listing(volume / "GPX"), ElementsAre("Renamed.gpx", "Route.gpx"));
    EXPECT_EQ(read(backups / (stamp() + " New.gpx")), "brand new");

    ASSERT_TRUE(ops.deleteFiles({named(*session, "Renamed.gpx")}));
    EXPECT_THAT(listing(volume / "GPX"), ElementsAre("Route.gpx"));
    EXPECT_EQ(read(backups / (stamp() + " Renamed.gpx")), "renamed");

    FixtureTree::write(temporary / "first.img", "first map");
    FixtureTree::write(temporary / "second.img", "second map");
    ASSERT_TRUE(ops.sendMap(temporary / "first.img", "gmapsupp.img", std::nullopt, {}));
    // The first send finds no gmapsupp.img and has nothing to keep. The second replaces it, so the
    // one copy in Backups holds "first map".
    ASSERT_TRUE(ops.sendMap(temporary / "second.img", "gmapsupp.img", std::nullopt, {}));
    EXPECT_EQ(read(volume / "Map" / "gmapsupp.img"), "second map");
    EXPECT_EQ(read(backups / (stamp() + " gmapsupp.img")), "first map");

    // The full list also rules out needless copies: five files were replaced or deleted, and there
    // are five entries. They share one stamp because the fixture's clock stands still, and
    // gmapsupp.img comes last because lowercase letters sort after capitals.
    EXPECT_THAT(listing(backups),
                ElementsAre(stamp() + " New.gpx", stamp() + " Old.gpx", stamp() + " Renamed.gpx",
                            stamp() + " Route.gpx", stamp() + " gmapsupp.img"));
    // Sending a map leaves its source file in place, and no scratch file of any operation stays
    // behind.
    EXPECT_THAT(listing(temporary), ElementsAre("first.img", "second.img"));
}

TEST_F(DriveEndToEnd, AFailedSendOnTheDriveLeavesTheOldFileWhereItWas) {
    testing::FaultyDrive drive;
    auto session = open(drive);
    ASSERT_TRUE(session);
    // Set only after the session is open, so opening is not affected. The path part matches the
    // dot-named file in GPX that receives the new bytes, so the failure strikes before Route.gpx
    // itself has been touched.
    drive.fail({"fsync", "GPX/.pathwright-", ENOSPC, 0, 1});
    DeviceOperations ops(*session, backups, log(), temporary, clock());

    auto done = ops.upload({{"Route.gpx", bytes("new route")}}, {}, std::nullopt);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().errorDescription(),
              "Could not write Route.gpx to the GPS. Could not flush: No space left on device. "
              "Nothing was changed on the GPS.");
    EXPECT_EQ(read(volume / "GPX" / "Route.gpx"), "old route");
    // The listing includes dot files, so this exact match also shows that the half-sent
    // .pathwright- file was removed again.
    EXPECT_THAT(listing(volume / "GPX"), ElementsAre("Old.gpx", "Route.gpx"));
    EXPECT_THAT(listing(temporary), IsEmpty());
}

// The unit is cut off after each call of a replace in turn: whatever the moment, the name holds
// the old file or the new one, never neither.
TEST_F(DriveEndToEnd, ACutAtAnyPointOfAReplaceLeavesTheOldFileOrTheNew) {
    struct Case {
        const char* what;
        fs::path file;
        std::function<Result<void>(DeviceOperations&)> run;
    };
    // Written once for all rounds: sendMap has to leave its source alone, since the next round
    // sends the same file again.
    std::ofstream(temporary / "new.img") << "new map";
    const Case cases[] = {
        {"route", volume / "GPX" / "Route.gpx",
         [&](DeviceOperations& ops) {
             return ops.upload({{"Route.gpx", bytes("new route")}}, {}, std::nullopt);
         }},
        {"map", volume / "Map" / "gmapsupp1.img",
         [&](DeviceOperations& ops) {
             return ops.sendMap(temporary / "new.img", "gmapsupp1.img", std::nullopt, {});
         }},
    };
    // Has to exist before the loop, which reads each case's old content from disk.
    FixtureTree::write(volume / "Map" / "gmapsupp1.img", "old map");
    for (const auto& c : cases) {
        const std::string old = read(c.file);
        long total = 0;
        // There is no upper bound. Each round lets the replace make one more call than the last,
        // and the loop ends with the first round that gets through uncut.
        for (long cut = 0;; ++cut) {
            SCOPED_TRACE(std::string(c.what) + " cut after " + std::to_string(cut) + " calls");
            // A new drive each round starts with no calls counted and no cut set. The folder is
            // not reset, so a round may start with the new content that an earlier round had
            // already put in place.
            testing::FaultyDrive drive;
            auto session = open(drive);
            ASSERT_TRUE(session);
            // Opening makes calls of its own. Adding their number makes the cut count from the
            // start of the replace: if opening took 5 calls, a cut of 3 sets cutAfter to 8.
            const long opened = static_cast<long>(drive.calls().size());
            drive.cutAfter = opened + cut;
            DeviceOperations ops(*session, backups, log(), temporary, clock());
            const bool done = static_cast<bool>(c.run(ops));
            const std::string held = read(c.file);
            // A missing file reads as an empty string, which matches none of these texts, so a
            // moment without either file fails here just as a half-written one does.
            EXPECT_TRUE(held == old || held == read(temporary / "new.img") || held == "new route")
                << "the unit holds \"" << held << "\"";
            if (done) {
                total = cut;
                // Put the old file back for the next case.
                std::ofstream(c.file, std::ios::trunc) << old;
                break;
            }
        }
        // Guards against a test that proves nothing: if the cut had no effect, the very first
        // round would succeed and total would be 0.
        EXPECT_GT(total, 10);
    }
}

// The unit pulled part way through each kind of work (from the chosen call on, every call fails
// as on a volume that is gone): the words say it was unplugged and how far the work got, the unit
// holds what was done before, and nothing on this computer is lost.
TEST_F(DriveEndToEnd, APullPartWaySaysHowFarItGotAndLosesNothing) {
    FixtureTree::write(volume / "Map" / "gmapsupp1.img", "old map");
    std::ofstream(temporary / "new.img") << "new map";
    struct Case {
        const char* what;
        std::string call, pathPart;  // the pull comes right after the first such call
        // The session is passed along because the delete and the rename look up their files on the
        // unit first.
        std::function<Result<void>(DeviceOperations&, GPSSession&)> run;
        std::string words;
        std::vector<std::string> gpx;                        // GPX/ afterwards, no leftovers
        std::vector<std::pair<fs::path, std::string>> held;  // files and what they hold
    };
    const Case cases[] = {
        {"a send of four files, pulled at the third",
         "stat",
         "/2.gpx",
         [&](DeviceOperations& ops, GPSSession&) {
             // Route.gpx and A.gpx arrive before the pull, B.gpx and C.gpx do not, hence "2 of the
             // 4". The old Route.gpx is already in Backups by then.
             return ops.upload({{"Route.gpx", bytes("new route")},
                                {"A.gpx", bytes("a")},
                                {"B.gpx", bytes("b")},
                                {"C.gpx", bytes("c")}},
                               {}, std::nullopt);
         },
         "The GPS was unplugged during the send: 2 of the 4 files were written to it. Nothing on "
         "this computer was lost; sending again replaces them.",
         {"A.gpx", "Old.gpx", "Route.gpx"},
         {{volume / "GPX" / "Route.gpx", "new route"},
          {backups / (stamp() + " Route.gpx"), "old route"}}},
        {"a delete of two files, pulled at the second",
         "open",
         "GPX/Old.gpx",
         [&](DeviceOperations& ops, GPSSession& session) {
             // Route.gpx is copied and deleted first. The pull comes as Old.gpx is opened, so that
             // file stays on the unit and the count is 1 of 2.
             return ops.deleteFiles({named(session, "Route.gpx"), named(session, "Old.gpx")});
         },
         "The GPS was unplugged during the delete: 1 of the 2 files was deleted. Nothing on this "
         "computer was lost; each deleted file has its copy in Backups, and deleting again once "
         "the GPS is back removes the rest.",
         {"Old.gpx"},
         {{volume / "GPX" / "Old.gpx", "old file"},
          {backups / (stamp() + " Route.gpx"), "old route"}}},
        {"a rename, pulled once the new name is given, before the old file goes",
         "renameNoReplace",
         "",
         [&](DeviceOperations& ops, GPSSession& session) {
             // The new file gets its name before the old one is removed, so a pull between these
             // steps leaves both files and never neither.
             return ops.replace(named(session, "Route.gpx"), "Renamed.gpx", bytes("renamed"));
         },
         "The GPS was unplugged during the rename of Route.gpx to Renamed.gpx. Nothing on this "
         "computer was lost; every file taken off it has its copy in Backups, and renaming again "
         "once the GPS is back finishes it.",
         {"Old.gpx", "Renamed.gpx", "Route.gpx"},
         {{volume / "GPX" / "Route.gpx", "old route"},
          {volume / "GPX" / "Renamed.gpx", "renamed"}}},
        {"a map send, pulled mid-write",
         "write",
         "Map/",
         [&](DeviceOperations& ops, GPSSession&) {
             // The old map can still be read after a pull during the write, so the new bytes do
             // not go straight into gmapsupp1.img.
             return ops.sendMap(temporary / "new.img", "gmapsupp1.img", std::nullopt, {});
         },
         "The GPS was unplugged while the map gmapsupp1.img was being sent, so it is not whole "
         "there. Nothing on this computer was lost; sending the map again replaces it.",
         {"Old.gpx", "Route.gpx"},
         {{volume / "Map" / "gmapsupp1.img", "old map"}, {temporary / "new.img", "new map"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases replace or delete these files, so both are written again for each case.
        FixtureTree::write(volume / "GPX" / "Route.gpx", "old route");
        FixtureTree::write(volume / "GPX" / "Old.gpx", "old file");
        testing::FaultyDrive drive;
        auto session = open(drive);
        ASSERT_TRUE(session);
        // Registered after opening, so only calls made by the work can trigger it. The hook sets
        // the cut to the number of calls made so far, which makes the later ones fail.
        drive.before(c.call, c.pathPart,
                     [&] { drive.cutAfter = static_cast<long>(drive.calls().size()); });
        DeviceOperations ops(*session, backups, log(), temporary, clock());
        const Result<void> done = c.run(ops, *session);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().errorDescription(), c.words);
        std::vector<std::string> gpx = listing(volume / "GPX");
        // Once the unit is gone, its leftovers cannot be removed either, so dot files are expected
        // here and left out of the comparison.
        std::erase_if(gpx, [](const std::string& name) { return name.starts_with("."); });
        EXPECT_EQ(gpx, c.gpx);
        for (const auto& [file, text] : c.held) EXPECT_EQ(read(file), text) << file;
        // What was left half-written is cleared by the next send into the folder.
        for (const char* folder : {"GPX", "Map"})
            for (const auto& entry : fs::directory_iterator(volume / folder))
                if (entry.path().filename().string().starts_with(".")) fs::remove(entry.path());
        // Goes through a finished list of names, so removing files does not disturb the iteration.
        for (const auto& name : listing(volume / "GPX"))
            if (name != "Route.gpx" && name != "Old.gpx") fs::remove(volume / "GPX" / name);
        // The stamp is the same in every case. A copy of Route.gpx left by the first case would
        // satisfy the second case's check even if the delete had kept none.
        fs::remove_all(backups);
    }
}

// A failed statvfs is a volume that cannot be reached, not one without room.
TEST_F(DriveEndToEnd, AVolumeWhoseSpaceCannotBeReadIsNotFull) {
    testing::FaultyDrive drive;
    auto session = open(drive);
    ASSERT_TRUE(session);
    drive.fail({"statvfs", "", EIO, 0, -1});
    auto room = session->checkRoom(10, "A.gpx", std::nullopt);
    ASSERT_FALSE(room);
    EXPECT_EQ(room.error().errorDescription(), "Could not write A.gpx: the GPS's memory at " +
                                                   volume.string() + " cannot be reached.");
    // The single failed call is enough for the session to count the unit as gone.
    EXPECT_TRUE(session->gone());
}

TEST_F(DriveEndToEnd, NamesNoFileCanHaveAreRefusedLikeOverMTP) {
    auto session = open();
    ASSERT_TRUE(session);
    DeviceOperations ops(*session, backups, log(), temporary, clock());
    // The names stand for the folder's parent, a path that climbs out of the folder and a path
    // into a subfolder.
    for (const std::string name : {"..", "../escape.gpx", "GPX/inner.gpx"}) {
        SCOPED_TRACE(name);
        auto done = ops.upload({{name, bytes("x")}}, {}, std::nullopt);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().errorDescription(),
                  "A file cannot be sent to the GPS under the name \"" + name +
                      "\". Nothing was changed.");
    }
    EXPECT_THAT(listing(volume / "GPX"), ElementsAre("Old.gpx", "Route.gpx"));
    // Seen from GPX, "../escape.gpx" would land in the volume's top folder, which the listing
    // above does not cover.
    EXPECT_FALSE(fs::exists(volume / "escape.gpx"));
}

}  // namespace
}  // namespace pathwright::kit
