// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>

#include "app_harness.h"
#include "service/volume_ejector.h"
#include "state/unit_changes.h"
#include "testkit/unit_builders.h"

namespace pathwright::app::test {
namespace {

namespace gpx = testkit::gpx;
using namespace std::chrono_literals;

// Gives null when no map has that name. The result points at the list's own entry, so tests that
// go on using a map across device work copy the DeviceFile out first.
const DeviceFile* mapNamed(const AppModel& model, const std::string& name) {
    for (const auto& m : model.maps())
        if (m.name == name) return &m;
    return nullptr;
}

// A car unit over MTP whose Map folder also holds one of Garmin's own maps and a larger one.
struct CarWithMaps {
    // The model is reached through the harness, so the pointer below is good only as long as this
    // struct lives.
    AppHarness world;
    AppModel* model = nullptr;
    CarWithMaps() {
        // The unit and its files are set up before the model is created, so that its first read
        // already finds them. Failures throw because GoogleTest's fatal assertions cannot be used
        // in a constructor.
        world.plugMtpCar({{"Ours.gpx", gpxDocument("Pathwright", {gpx::route("Alps", 3)})}});
        const auto storage = world.fake().storages().front().id;
        const auto folder = world.fake().find(storage, "Map");
        if (!folder) throw std::runtime_error("no Map folder");
        world.fake().addFile(storage, folder->id, "gmapfoo.img", std::string(1000, 'g'));
        // 600 KiB is large enough to take many chunks at the sizes the backup tests set, which
        // gives them progress steps to look at.
        world.fake().addFile(storage, folder->id, "Topo.img", std::string(600 * 1024, 't'));
        model = &world.model();
        world.settle();
        if (!model->connection().is<Connection::Ready>()) throw std::runtime_error("not ready");
    }
};

TEST(UnitMaps, BackupShowsItsProgressAndLeavesTheMapsAsTheyWere) {
    CarWithMaps car;
    AppModel& model = *car.model;
    // With 64 KiB chunks the 600 KiB map takes ten, the last one partly filled.
    car.world.fake().chunkBytes = 64 * 1024;
    std::vector<std::string> texts;
    QObject::connect(&model, &AppModel::workingChanged,
                     [&] { texts.push_back(model.working().value_or("none")); });
    // This is a copy, so the comparison at the end sees any change the backup made to the model's
    // list.
    const auto maps = model.maps();
    model.unitChanges().backUp(*mapNamed(model, "Topo.img"));
    car.world.settle();

    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front(), "Backing up the map");
    EXPECT_EQ(texts.back(), "none");
    const std::regex step("Backing up the map \u00b7 ([0-9]+)%");
    int last = -1;
    // The first text has no percentage and the last is "none", so both are skipped. Writing i + 1
    // < size avoids subtracting from an unsigned size. Percentages may repeat but must not go
    // back.
    for (std::size_t i = 1; i + 1 < texts.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(texts[i], m, step)) << texts[i];
        EXPECT_GE(std::stoi(m[1]), last);
        last = std::stoi(m[1]);
    }
    // The value is still -1 if the loop had nothing to check, so this keeps the test from passing
    // when no step was shown at all.
    EXPECT_GE(last, 0) << "no progress step was shown";
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text, "Backed up Topo.img to the Backups folder.");
    ASSERT_TRUE(model.notice()->copyPath);
    EXPECT_EQ(fs::file_size(*model.notice()->copyPath), 600u * 1024);
    EXPECT_EQ(model.maps(), maps);
    EXPECT_TRUE(model.connection().is<Connection::Ready>());
}

// The service posts a step for each chunk; arriving within one tenth of a second, only the
// first shows, and the step still waiting when the backup ends is dropped with it.
TEST(UnitMaps, BackupStepsShowAtMostTenASecond) {
    CarWithMaps car;
    AppModel& model = *car.model;
    // 32 KiB chunks turn the 600 KiB map into 19 steps, far more than may be shown within a tenth
    // of a second.
    car.world.fake().chunkBytes = 32 * 1024;
    std::vector<std::string> texts;
    QObject::connect(&model, &AppModel::workingChanged,
                     [&] { texts.push_back(model.working().value_or("none")); });
    model.unitChanges().backUp(*mapNamed(model, "Topo.img"));
    car.world.settle();
    // The three texts are the plain one at the start, a single percentage and "none" at the end.
    EXPECT_EQ(texts.size(), 3u);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "none");
    // A step still waiting on a timer would come due in this second and bring the working text
    // back after the backup had ended.
    car.world.advance(1000ms);
    EXPECT_EQ(model.working(), std::nullopt);
}

TEST(UnitMaps, GarminsOwnMapIsRefusedAndGmapsuppDeleted) {
    struct Case {
        const char* map;
        const char* notice;
        bool error;
        bool gone;
    };
    for (const Case& c :
         {Case{"gmapfoo.img", "gmapfoo.img belongs to the GPS and cannot be changed from here.",
               true, false},
          Case{"gmapsupp.img",
               "Deleted gmapsupp.img from the GPS; it is gone from myMaps after the next restart. "
               "A copy is in Backups.",
               false, true}}) {
        SCOPED_TRACE(c.map);
        CarWithMaps car;
        AppModel& model = *car.model;
        // Copied because a successful delete takes the entry out of the model's list, while the
        // map is still passed on below.
        const DeviceFile map = *mapNamed(model, c.map);
        model.unitChanges().setPendingMapDelete(map);
        model.unitChanges().confirmDeleteMap(map);
        // The pending delete is cleared as soon as it is confirmed, before the device work has
        // run, and also when the map is then refused.
        EXPECT_EQ(model.unitChanges().pendingMapDelete(), std::nullopt);
        car.world.settle();
        ASSERT_TRUE(model.notice());
        EXPECT_EQ(model.notice()->text, c.notice);
        EXPECT_EQ(model.notice()->isError, c.error);
        EXPECT_EQ(mapNamed(model, c.map) == nullptr, c.gone);
        EXPECT_EQ(model.working(), std::nullopt);
    }
}

// A map the unit rewrote in place since the read (same id and name, another size) is not the
// one read: the backup refuses it, and though nothing changed on USB the next poll reads the
// unit again, so the list shows the map as it now is.
TEST(UnitMaps, AMapChangedSinceTheReadIsRefusedAndTheNextPollReadsAgain) {
    CarWithMaps car;
    AppModel& model = *car.model;
    // The copy keeps the 600 KiB size from the read. The size is what gives the change away, since
    // the rewrite below keeps the ID and the name.
    const DeviceFile topo = *mapNamed(model, "Topo.img");
    car.world.fake().setData(topo.id, std::string(700 * 1024, 'u'));
    // Opening the device is counted as the sign of a read. The backup may account for one opening
    // itself, so only a count above reads + 1 shows that the poll read the unit again.
    const int reads = car.world.fake().count(kit::FakeCall::openRawDevice);
    model.unitChanges().backUp(topo);
    car.world.settle();
    ASSERT_TRUE(model.notice());
    EXPECT_TRUE(model.notice()->isError);
    EXPECT_EQ(model.notice()->text, kit::DeviceError::changed().errorDescription());
    // The refusal does not correct the list by itself; the old size stays until the next poll has
    // read the unit.
    EXPECT_EQ(mapNamed(model, "Topo.img")->size, 600u * 1024);

    car.world.advance(1500ms);
    EXPECT_GT(car.world.fake().count(kit::FakeCall::openRawDevice), reads + 1);
    ASSERT_TRUE(mapNamed(model, "Topo.img"));
    EXPECT_EQ(mapNamed(model, "Topo.img")->size, 700u * 1024);
    // Read once: the poll after it finds nothing to read.
    const int after = car.world.fake().count(kit::FakeCall::openRawDevice);
    // Twice the time that was enough for the poll above, so a repeated read would show up in the
    // count.
    car.world.advance(3s);
    EXPECT_EQ(car.world.fake().count(kit::FakeCall::openRawDevice), after);
}

TEST(UnitMaps, NothingUnlessReadyAndIdle) {
    CarWithMaps car;
    AppModel& model = *car.model;
    const DeviceFile map = *mapNamed(model, "gmapsupp.img");
    // The state is set by hand while the fake unit stays plugged in, so it is the connection state
    // alone that holds the actions back. The checks come without a settle: no work may even have
    // started.
    model.setConnection(Connection::Searching{});
    model.unitChanges().setPendingMapDelete(map);
    model.unitChanges().confirmDeleteMap(map);
    model.unitChanges().backUp(map);
    model.unitChanges().eject();
    EXPECT_EQ(model.unitChanges().pendingMapDelete(), std::nullopt);
    EXPECT_EQ(model.working(), std::nullopt);
    // Ready over MTP: there are no drive volumes to eject.
    model.setConnection(Connection::Ready{"DriveSmart 66", 0});
    model.unitChanges().eject();
    EXPECT_EQ(model.working(), std::nullopt);
}

// Ejects by hiding the drives from the scan, as an unmount would; or refuses as busy.
class FakeEjector final : public kit::VolumeEjector {
  public:
    // When busy, unmounting is refused and the drives stay visible; otherwise it succeeds and
    // hides them.
    explicit FakeEjector(bool busy) : busy_(busy) {}
    /// The harness's flag that hides the drives from the scan.
    bool* hide = nullptr;
    bool isMounted(const fs::path&) override { return true; }
    std::optional<std::string> driveOf(const fs::path&) override { return "drive"; }
    std::optional<Refusal> unmount(const fs::path&) override {
        if (busy_) return Refusal{"org.freedesktop.UDisks2.Error.DeviceBusy", "busy", true};
        *hide = true;
        return std::nullopt;
    }
    std::optional<Refusal> powerOff(const std::string&) override { return std::nullopt; }

  private:
    bool busy_;
};

TEST(UnitEject, EjectedUnitIsForgottenAndStaysEjected) {
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "refused" : "ejected");
        auto ejector = std::make_unique<FakeEjector>(busy);
        // The harness takes ownership of the ejector, so a plain pointer is kept to connect it to
        // the flag once the harness exists.
        FakeEjector* fake = ejector.get();
        AppHarness world(std::move(ejector));
        fake->hide = &world.drivesHidden;
        const auto unit = testkit::addDriveUnit(world.tree(), testkit::DriveKind::handheld);
        testkit::FixtureTree::write(unit.gpx / "Alps.gpx",
                                    gpxDocument("Pathwright", {gpx::route("Alps", 3)}));
        AppModel& model = world.model();
        world.settle();
        ASSERT_TRUE(model.connection().is<Connection::Ready>());
        // The name is copied now, because a successful eject replaces the Ready state it is read
        // from.
        const std::string name = model.connection().as<Connection::Ready>()->model;
        ASSERT_FALSE(model.driveVolumes().empty());
        model.unitChanges().eject();
        EXPECT_EQ(model.working(), "Ejecting");
        world.settle();
        // Gives the regular polls time to run. With the drives hidden they find no unit, and the
        // state must still be Ejected and not turn into Unplugged.
        world.advance(std::chrono::seconds(3));
        EXPECT_EQ(model.working(), std::nullopt);
        ASSERT_TRUE(model.notice());
        if (busy) {
            EXPECT_TRUE(model.notice()->isError);
            EXPECT_EQ(model.notice()->text,
                      "The GPS could not be ejected: a program has a file on it open. Close that "
                      "file (or quit the program) and click Eject again. Do not unplug the GPS "
                      "until it is ejected.");
            // A refused eject leaves the connection and the lists as they were, so the user can
            // close the file and try again.
            EXPECT_TRUE(model.connection().is<Connection::Ready>());
            EXPECT_FALSE(model.items().empty());
        } else {
            EXPECT_EQ(model.notice()->text,
                      "The " + name +
                          " is ejected: unplug it now. It reads its GPX folder when it starts, so "
                          "what was sent is there once it is on.");
            ASSERT_TRUE(model.connection().is<Connection::Ejected>());
            EXPECT_EQ(model.connection().as<Connection::Ejected>()->model, name);
            EXPECT_TRUE(model.items().empty());
            EXPECT_TRUE(model.driveVolumes().empty());
            EXPECT_TRUE(model.storages().empty());
        }
    }
}

// The owner is probed again before anything is signalled, and only a nonzero process ID equal to
// the one in the InUse state gets the signal. With 4242 stored and 5151 found now, nobody is
// signalled.
TEST(UnitEject, QuitOwnerSignalsOnlyTheProgramThatStillHoldsTheGPS) {
    struct Case {
        const char* label;
        Connection connection;
        std::optional<std::int32_t> holder;  ///< the owner the probe sees when asked again
        std::vector<std::int32_t> signalled;
    };
    const std::vector<Case> cases = {
        {"holder asked", Connection::InUse{"Garmin Express", 4242}, 4242, {4242}},
        {"pid 0 from a probe that named none", Connection::InUse{"another program", 0}, 0, {}},
        {"pid reused by now", Connection::InUse{"Garmin Express", 4242}, 5151, {}},
        {"no longer held", Connection::InUse{"Garmin Express", 4242}, std::nullopt, {}},
        {"not in use", Connection::Ready{"DriveSmart 66", 0}, 4242, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AppHarness world;
        world.plugUsbOnly();
        // Overrides the owner in the probe's answer, so each case decides what the second look
        // finds.
        world.probeEdit = [&](kit::UsbProbe& probe) { probe.ownerPID = c.holder; };
        AppModel& model = world.model(false);
        std::vector<std::int32_t> signalled;
        // A recorder takes the place of the real quit action, so that no process on the test
        // machine is signalled.
        model.unitChanges().useQuit([&](std::int32_t pid) { signalled.push_back(pid); });
        model.setConnection(c.connection);
        model.unitChanges().quitOwner();
        world.settle();
        EXPECT_EQ(signalled, c.signalled);
        // Asking the owner to quit does not change the state by itself, not even in the case where
        // the signal is sent.
        EXPECT_EQ(model.connection(), c.connection);
    }
}

}  // namespace
}  // namespace pathwright::app::test
