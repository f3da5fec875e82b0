#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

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
    void SetUp() override {
        OperationsFolders::SetUp();
        tree.addUsb({"1-2", "091e", "2d8a", "DriveSmart 66", "3401", 1, 6, ""});
        tree.addBlock("1-2", "sdb", "sdb1", 8, 17);
        volume = tree.addVolumeFolder("GARMIN", testing::deviceXML("DriveSmart 66", "3401234567"));
        tree.addMount(volume, 8, 17, "vfat", "/dev/sdb1");
        FixtureTree::write(volume / "GPX" / "Route.gpx", "old route");
        FixtureTree::write(volume / "GPX" / "Old.gpx", "old file");
        fs::create_directories(volume / "Map");

        auto found = DriveFinder::scan(tree.roots(), {});
        ASSERT_TRUE(found.chosen);
        unit = found.chosen->unit;
        ASSERT_EQ(unit.url, volume);
    }

    std::unique_ptr<DriveSession> open(DriveSystem& system = DriveSystem::real()) {
        auto opened = DriveSession::open(unit, {}, log(), system);
        if (!opened) {
            ADD_FAILURE() << opened.error().errorDescription();
            return nullptr;
        }
        return std::move(*opened);
    }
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

    ASSERT_TRUE(ops.upload({{"Route.gpx", bytes("new route")}, {"New.gpx", bytes("brand new")}},
                           {named(*session, "Old.gpx")}, std::nullopt));
    EXPECT_THAT(listing(volume / "GPX"), ElementsAre("New.gpx", "Route.gpx"));
    EXPECT_EQ(read(volume / "GPX" / "Route.gpx"), "new route");
    EXPECT_EQ(read(backups / (stamp() + " Route.gpx")), "old route");
    EXPECT_EQ(read(backups / (stamp() + " Old.gpx")), "old file");

    ASSERT_TRUE(ops.replace(named(*session, "New.gpx"), "Renamed.gpx", bytes("renamed")));
    EXPECT_THAT(listing(volume / "GPX"), ElementsAre("Renamed.gpx", "Route.gpx"));
    EXPECT_EQ(read(backups / (stamp() + " New.gpx")), "brand new");

    ASSERT_TRUE(ops.deleteFiles({named(*session, "Renamed.gpx")}));
    EXPECT_THAT(listing(volume / "GPX"), ElementsAre("Route.gpx"));
    EXPECT_EQ(read(backups / (stamp() + " Renamed.gpx")), "renamed");

    FixtureTree::write(temporary / "first.img", "first map");
    FixtureTree::write(temporary / "second.img", "second map");
    ASSERT_TRUE(ops.sendMap(temporary / "first.img", "gmapsupp.img", std::nullopt, {}));
    ASSERT_TRUE(ops.sendMap(temporary / "second.img", "gmapsupp.img", std::nullopt, {}));
    EXPECT_EQ(read(volume / "Map" / "gmapsupp.img"), "second map");
    EXPECT_EQ(read(backups / (stamp() + " gmapsupp.img")), "first map");

    EXPECT_THAT(listing(backups),
                ElementsAre(stamp() + " New.gpx", stamp() + " Old.gpx", stamp() + " Renamed.gpx",
                            stamp() + " Route.gpx", stamp() + " gmapsupp.img"));
    EXPECT_THAT(listing(temporary), ElementsAre("first.img", "second.img"));
}

TEST_F(DriveEndToEnd, AFailedSendOnTheDrivePutsTheOldFileBack) {
    testing::FaultyDrive drive;
    auto session = open(drive);
    ASSERT_TRUE(session);
    drive.fail({"fsync", "GPX/.pathwright-", ENOSPC, 0, 1});
    DeviceOperations ops(*session, backups, log(), temporary, clock());

    auto done = ops.upload({{"Route.gpx", bytes("new route")}}, {}, std::nullopt);
    ASSERT_FALSE(done);
    EXPECT_THAT(done.error().errorDescription(),
                ::testing::EndsWith(" The old Route.gpx was put back."));
    EXPECT_EQ(read(volume / "GPX" / "Route.gpx"), "old route");
    EXPECT_THAT(listing(volume / "GPX"), ElementsAre("Old.gpx", "Route.gpx"));
    EXPECT_EQ(read(backups / (stamp() + " Route.gpx")), "old route");
    EXPECT_THAT(listing(temporary), IsEmpty());
}

TEST_F(DriveEndToEnd, NamesNoFileCanHaveAreRefusedLikeOverMTP) {
    auto session = open();
    ASSERT_TRUE(session);
    DeviceOperations ops(*session, backups, log(), temporary, clock());
    for (const std::string name : {"..", "../escape.gpx", "GPX/inner.gpx"}) {
        SCOPED_TRACE(name);
        auto done = ops.upload({{name, bytes("x")}}, {}, std::nullopt);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().errorDescription(),
                  "A file cannot be sent to the GPS under the name \"" + name +
                      "\". Nothing was changed.");
    }
    EXPECT_THAT(listing(volume / "GPX"), ElementsAre("Old.gpx", "Route.gpx"));
    EXPECT_FALSE(fs::exists(volume / "escape.gpx"));
}

}  // namespace
}  // namespace pathwright::kit
