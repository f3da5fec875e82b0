// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app_harness.h"
#include "state/send_list.h"
#include "state/start_later.h"
#include "testkit/unit_builders.h"

namespace pathwright::app::test {
namespace {

using namespace std::chrono_literals;

// Follows the connection state as made-up units are plugged in, mounted, held by another program,
// ejected or pulled, and checks the log lines that go with it. A test usually prepares the
// harness, builds the model with world.model(), lets the first look finish with settle(), and then
// changes something and calls advance(1500ms) so that a poll sees it. Changes are made in the
// fixture tree, in the fake device, or through probeEdit, which alters what the USB probe reports.
// takeLog() hands out the lines and empties the log, so a count covers only what was logged since
// the last call.
bool has(const std::vector<std::string>& lines, const std::string& line) {
    return AppHarness::count(lines, line) > 0;
}

TEST(Polling, NothingThereLogsNotConnectedOnce) {
    AppHarness world;
    AppModel& model = world.model();
    world.settle();
    // Time for several polls, all with the same result, so a count of one shows that a state is
    // logged when it is reached and not at each poll.
    world.advance(6s);
    const auto lines = world.takeLog();
    EXPECT_TRUE(model.connection().is<Connection::Unplugged>());
    EXPECT_EQ(AppHarness::count(lines, "GPS: not connected"), 1);
    EXPECT_EQ(AppHarness::count(lines, "no Garmin on USB"), 1);
}

// A computer whose sysfs has no USB bus (a container) has no unit: not connected, not a unit
// that does not answer, with the reason logged once.
TEST(Polling, NoUsbBusInSysfsIsNotConnectedWithTheReasonLoggedOnce) {
    AppHarness world;
    world.probesLog = true;
    // Removed before the model is made, so that even its first look meets the missing directory.
    fs::remove_all(world.tree().sysfs() / "bus");
    AppModel& model = world.model();
    world.settle();
    world.advance(6s);
    EXPECT_TRUE(model.connection().is<Connection::Unplugged>());
    const auto lines = world.takeLog();
    EXPECT_EQ(AppHarness::count(lines, "GPS: not connected"), 1);
    EXPECT_EQ(
        AppHarness::count(lines, "USB: " + (world.tree().sysfs() / "bus/usb/devices").string() +
                                     " could not be read (No such file or directory); no "
                                     "GPS is seen until it answers"),
        1);
}

// While the start is held (the windowed program holds it until the first paint), the model does
// not look for the unit; the held work looks once, and does nothing once the model is gone.
TEST(Polling, TheFirstLookWaitsWhileTheStartIsHeld) {
    std::vector<std::function<void()>> held;
    // The job is kept instead of run, so the test decides when the first look happens.
    startLater() = [&](std::function<void()> job) { held.push_back(std::move(job)); };
    // The hook outlives this test and refers to the local list, so it must be cleared even when an
    // ASSERT returns early. Being declared after held and before world, this is destroyed after
    // the harness and before the list.
    struct Release {
        ~Release() { startLater() = nullptr; }
    } release;
    AppHarness world;
    AppModel& model = world.model();
    world.settle();
    // Searching is the state a model starts in; Unplugged needs a look that found nothing.
    EXPECT_TRUE(model.connection().is<Connection::Searching>());
    EXPECT_EQ(AppHarness::count(world.takeLog(), "GPS: not connected"), 0);
    ASSERT_EQ(held.size(), 1u);
    held.front()();
    world.settle();
    EXPECT_TRUE(model.connection().is<Connection::Unplugged>());
    EXPECT_EQ(AppHarness::count(world.takeLog(), "GPS: not connected"), 1);

    world.dropModel();
    world.model();
    ASSERT_EQ(held.size(), 2u);
    world.dropModel();
    // The job runs after its model is gone, so it has to notice that by itself and must not touch
    // the model.
    held.back()();
    world.settle();
    EXPECT_EQ(AppHarness::count(world.takeLog(), "GPS: not connected"), 0);
}

TEST(Polling, UsbOnlySearchesThen15SecondsLaterIsUnidentified) {
    AppHarness world;
    world.plugUsbOnly();
    AppModel& model = world.model();
    world.settle();
    EXPECT_TRUE(model.connection().is<Connection::Searching>());
    // 13.5 s and the 1.5 s below make the 15 s after which a unit seen only on USB is given up as
    // unidentified; just before that it must still be searching.
    world.advance(13500ms);
    EXPECT_TRUE(model.connection().is<Connection::Searching>());
    world.advance(1500ms);
    ASSERT_TRUE(model.connection().is<Connection::Unidentified>());
    EXPECT_EQ(model.connection().as<Connection::Unidentified>()->productID, 0x4cb2);
    const auto lines = world.takeLog();
    EXPECT_EQ(AppHarness::count(lines,
                                "GPS: a Garmin is on USB 091e:4cb2, but the system reports no name "
                                "for it and neither a media device (MTP) nor a drive; told to "
                                "unplug it and plug it in again"),
              1);

    // Unplugged, and back: the 15 seconds start again.
    world.probeEdit = [](kit::UsbProbe& probe) { probe = kit::UsbProbe{}; };
    world.advance(1500ms);
    EXPECT_TRUE(model.connection().is<Connection::Unplugged>());
    world.probeEdit = nullptr;
    world.advance(1500ms);
    EXPECT_TRUE(model.connection().is<Connection::Searching>());
}

TEST(Polling, MountedDriveIsReadAndItsFilesAreUsedAsTheyAre) {
    AppHarness world;
    const auto unit = testkit::addDriveUnit(world.tree(), testkit::DriveKind::automotive);
    testkit::FixtureTree::write(unit.gpx / "Alps.gpx",
                                gpxDocument("Pathwright", {testkit::gpx::route("Alps", 3)}));
    AppModel& model = world.model();
    world.settle();
    ASSERT_TRUE(model.connection().is<Connection::Ready>())
        << model.connection().logText().value_or("");
    // The name comes from the drive's own files, as no USB device is set up here.
    EXPECT_EQ(model.connection().as<Connection::Ready>()->model, "DriveSmart 55");
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items()[0].status, DeviceItem::Status::onGPS);
    EXPECT_TRUE(model.readsGPXFolderAsIs());
    EXPECT_TRUE(model.sendList().routeOptions().handheld);
    // Used as it is: no import lists are kept for it.
    EXPECT_FALSE(world.settingsFile().contains("waitingFiles"));
    EXPECT_FALSE(world.settingsFile().contains("importStateByGPS"));

    // Its volume goes away: with no Garmin on USB it is unplugged, and what was read goes.
    world.drivesHidden = true;
    // The hidden volumes are noticed through this event; no time is advanced for a poll.
    world.events().mountsChanged();
    world.settle();
    EXPECT_TRUE(model.connection().is<Connection::Unplugged>());
    EXPECT_TRUE(model.items().empty());
}

TEST(Polling, VolumesGoneWhileUsbStaysIsEjectedAndMountingAgainReads) {
    AppHarness world;
    // The last argument also puts the unit on USB. That is what makes the state Ejected and not
    // Unplugged once its volumes are gone.
    const auto unit = testkit::addDriveUnit(world.tree(), testkit::DriveKind::handheld, true);
    testkit::FixtureTree::write(unit.gpx / "Walk.gpx",
                                gpxDocument("Basecamp", {testkit::gpx::track("Walk", 5)}));
    AppModel& model = world.model();
    world.settle();
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    EXPECT_EQ(model.items().size(), 1u);
    world.takeLog();

    world.drivesHidden = true;
    world.events().mountsChanged();
    world.settle();
    ASSERT_TRUE(model.connection().is<Connection::Ejected>());
    EXPECT_EQ(model.connection().as<Connection::Ejected>()->model, "eTrex 32x");
    EXPECT_TRUE(model.items().empty());
    EXPECT_TRUE(has(world.takeLog(), "GPS: eTrex 32x ejected; safe to unplug"));

    world.drivesHidden = false;
    world.events().mountsChanged();
    world.settle();
    EXPECT_TRUE(model.connection().is<Connection::Ready>());
    EXPECT_EQ(model.items().size(), 1u);
}

// A drive unit on its Garmin USB device (port 1-2, block device 8:17 below it), read.
struct PluggedDrive {
    testkit::DriveUnit unit;
    // Puts back the USB device and its block device but not the mount, which the caller adds if it
    // was removed. The serial stays the same while the device number is the caller's, so a new
    // number makes a new attachment.
    void plug(AppHarness& world, unsigned device) {
        world.tree().addUsb({"1-2", "091e", "0003", "eTrex 32x", "3339", 1, device, ""});
        // 8 and 17 must match the numbers given to addMount, as they tie the volume to this USB
        // device.
        world.tree().addBlock("1-2", "sdb", "sdb1", 8, 17);
    }
};

// Returns with the unit read and one track listed. Whatever must be in place before the model
// exists, such as watchMountFile(), has to come before this call.
PluggedDrive readDriveOnUsb(AppHarness& world) {
    PluggedDrive drive{testkit::addDriveUnit(world.tree(), testkit::DriveKind::handheld, true)};
    testkit::FixtureTree::write(drive.unit.gpx / "Walk.gpx",
                                gpxDocument("Basecamp", {testkit::gpx::track("Walk", 5)}));
    world.model();
    world.settle();
    return drive;
}

// A pull is seen by the next poll from the USB bus alone: no mount event is raised here, as
// none comes from a mount table given as a plain file, and a pulled cable leaves its mount.
TEST(Polling, APulledUnitIsUnpluggedOnTheNextPollWhateverTheMountTableSays) {
    struct Case {
        const char* name;
        bool mountGoes;
    };
    for (const Case& c : {Case{"cable and mount", true}, Case{"cable only, mount left", false}}) {
        SCOPED_TRACE(c.name);
        AppHarness world;
        auto drive = readDriveOnUsb(world);
        // The model readDriveOnUsb made: model() builds a new one only when there is none.
        AppModel& model = world.model();
        ASSERT_TRUE(model.connection().is<Connection::Ready>());
        ASSERT_EQ(model.items().size(), 1u);
        world.takeLog();

        world.tree().removeUsb("1-2");
        if (c.mountGoes) world.tree().removeMount(drive.unit.volume);
        world.advance(1500ms);
        EXPECT_TRUE(model.connection().is<Connection::Unplugged>());
        EXPECT_TRUE(model.items().empty());
        // The stale mount is not read again on later polls.
        world.advance(6s);
        EXPECT_TRUE(model.connection().is<Connection::Unplugged>());
        EXPECT_TRUE(model.items().empty());
        auto lines = world.takeLog();
        EXPECT_EQ(AppHarness::count(lines, "GPS: not connected"), 1);
        EXPECT_EQ(AppHarness::count(lines, "no Garmin on USB"), 1);

        // Plugged in again (a new attachment, the same serial), well within 15 s of the read.
        drive.plug(world, 6);
        // Added only where it was removed, so the second case goes on with the mount that was left
        // behind.
        if (c.mountGoes) world.tree().addMount(drive.unit.volume, 8, 17, "vfat", "/dev/sdb1");
        // About 9 s after the read (1.5 + 6 + 1.5). A unit that merely comes back by itself in
        // that time is not read again, but this one was seen gone and its items were cleared, so
        // it must be.
        world.advance(1500ms);
        ASSERT_TRUE(model.connection().is<Connection::Ready>())
            << model.connection().logText().value_or("");
        EXPECT_EQ(model.items().size(), 1u);
        // The first read logged this line before the log was emptied; the same model and space are
        // not announced again, even with an unplugging in between.
        EXPECT_EQ(AppHarness::count(world.takeLog(), "GPS: ready, eTrex 32x, 8 GB free"), 0);
    }
}

// Unmounted while the cable stays (ejected in the file manager): the plain mount file is looked at
// by each poll, so it needs no event either.
TEST(Polling, VolumesUnmountedInAPlainMountFileAreEjectedThenAPullUnplugs) {
    AppHarness world;
    // Called before the model is made, so that its polls look at the mount file from the start.
    world.watchMountFile();
    auto drive = readDriveOnUsb(world);
    AppModel& model = world.model();
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    world.takeLog();

    world.tree().removeMount(drive.unit.volume);
    world.advance(1500ms);
    ASSERT_TRUE(model.connection().is<Connection::Ejected>());
    EXPECT_TRUE(model.items().empty());
    EXPECT_TRUE(has(world.takeLog(), "GPS: eTrex 32x ejected; safe to unplug"));

    world.tree().removeUsb("1-2");
    world.advance(1500ms);
    EXPECT_TRUE(model.connection().is<Connection::Unplugged>());

    // Back later with a new attachment: read again.
    world.advance(20s);
    drive.plug(world, 9);
    world.tree().addMount(drive.unit.volume, 8, 17, "vfat", "/dev/sdb1");
    world.advance(1500ms);
    EXPECT_TRUE(model.connection().is<Connection::Ready>());
    EXPECT_EQ(model.items().size(), 1u);
}

// A Garmin volume that was never on USB (a card reader) follows the mount table alone.
TEST(Polling, ADriveOffUsbFollowsItsMountsOnly) {
    AppHarness world;
    world.watchMountFile();
    const auto unit = testkit::addDriveUnit(world.tree(), testkit::DriveKind::automotive);
    AppModel& model = world.model();
    world.settle();
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    // Several polls that find no Garmin on USB must not take a volume away that never depended on
    // USB.
    world.advance(6s);
    EXPECT_TRUE(model.connection().is<Connection::Ready>());
    world.tree().removeMount(unit.volume);
    world.advance(1500ms);
    // Not Ejected: that state needs a unit still on USB when its volumes go.
    EXPECT_TRUE(model.connection().is<Connection::Unplugged>());
}

TEST(Polling, HeldByAnotherProgramIsInUseAndReadWhenItLetsGo) {
    struct Case {
        const char* name;
        std::optional<std::string> owner;
        std::string shown;
    };
    // A holder whose name cannot be told is shown as "Another app", both in the state and in the
    // log line; its pid is given either way.
    for (const Case& c : {Case{"named", std::string("jmtpfs"), "jmtpfs"},
                          Case{"unnamed", std::nullopt, "Another app"}}) {
        SCOPED_TRACE(c.name);
        AppHarness world;
        world.plugMtpCar({});
        world.probeEdit = [&](kit::UsbProbe& probe) {
            probe.ownerPID = 4242;
            probe.ownerName = c.owner;
        };
        AppModel& model = world.model();
        world.settle();
        EXPECT_EQ(model.connection(), Connection(Connection::InUse{c.shown, 4242}));
        // Further polls find the same holder and must not log the line again.
        world.advance(3s);
        EXPECT_EQ(AppHarness::count(world.takeLog(), "GPS: in use by " + c.shown +
                                                         " (pid 4242); waiting for it to let go"),
                  1);
        // With the holder gone from the probe, the next poll reads the unit without it being
        // plugged in again.
        world.probeEdit = nullptr;
        world.advance(1500ms);
        EXPECT_TRUE(model.connection().is<Connection::Ready>());
    }
}

TEST(Polling, HeldByAFixtureProcessThroughProc) {
    AppHarness world;
    world.plugMtpCar({});
    // Here the owner is not written into the probe: it has to be found from the process's open
    // file 7, which points at the unit's device node under /dev/bus/usb.
    world.tree().addProcess(4321, "gvfsd-mtp", {"/usr/libexec/gvfsd-mtp"},
                            {{"7", "/dev/bus/usb/001/007"}});
    AppModel& model = world.model();
    world.settle();
    ASSERT_TRUE(model.connection().is<Connection::InUse>())
        << model.connection().logText().value_or("(no line)");
    EXPECT_EQ(model.connection().as<Connection::InUse>()->pid, 4321);
}

TEST(Polling, SameSerialBackWithin15SecondsIsNotReadAgainButAReplugIs) {
    AppHarness world;
    world.plugMtpCar({{"Alps.gpx", gpxDocument("Pathwright", {testkit::gpx::route("Alps", 3)})}});
    AppModel& model = world.model();
    world.settle();
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    world.takeLog();
    // Opening the raw device marks a read, so an unchanged count means none took place and a
    // higher one means at least one did.
    const int readsBefore = world.fake().count(kit::FakeCall::openRawDevice);

    // A new registry ID with the same serial looks like another attachment, with no poll in
    // between that saw the unit gone. It comes 1.5 s after the read, within the 15 s.
    world.probeEdit = [](kit::UsbProbe& probe) { probe.registryID = 99; };
    world.advance(1500ms);
    auto lines = world.takeLog();
    EXPECT_EQ(AppHarness::count(lines,
                                "GPS: the DriveSmart 66 came back on USB by itself after "
                                "the read (same serial); not read again"),
              1);
    EXPECT_EQ(world.fake().count(kit::FakeCall::openRawDevice), readsBefore);

    // Lets the 15 s run out with the ID still 99, so the change to 100 counts as a real replug.
    world.advance(20s);
    world.probeEdit = [](kit::UsbProbe& probe) { probe.registryID = 100; };
    world.advance(1500ms);
    lines = world.takeLog();
    EXPECT_EQ(AppHarness::count(lines, "GPS: plugged in again since it was read; reading it again"),
              1);
    EXPECT_GT(world.fake().count(kit::FakeCall::openRawDevice), readsBefore);
    EXPECT_TRUE(model.connection().is<Connection::Ready>());
    // Ready again with the same model and space: the line is not logged twice.
    EXPECT_EQ(AppHarness::count(lines, "GPS: ready, DriveSmart 66, 8 GB free"), 0);
}

TEST(Polling, WakeReadsAConnectedUnitAgain) {
    AppHarness world;
    world.plugMtpCar({});
    AppModel& model = world.model();
    world.settle();
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    world.takeLog();
    const int reads = world.fake().count(kit::FakeCall::openRawDevice);
    // Only settle() follows, with no time for a poll, so the new read is due to this event.
    world.events().woke();
    world.settle();
    EXPECT_TRUE(has(world.takeLog(), "the computer woke up; reading the GPS again"));
    EXPECT_GT(world.fake().count(kit::FakeCall::openRawDevice), reads);
    EXPECT_TRUE(model.connection().is<Connection::Ready>());
}

TEST(Polling, WhileWorkingNothingChangesEvenWhenUnplugged) {
    AppHarness world;
    world.plugMtpCar({});
    AppModel& model = world.model();
    world.settle();
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    // From here until the working text is cleared, neither the polls nor refreshDevice() may
    // change the state, so work under way does not lose its unit.
    model.setWorking("Sending");
    // The unit is taken from both sides, the device library's fake here and the USB probe below,
    // so nothing could still find it.
    world.fake().attached = false;
    world.probeEdit = [](kit::UsbProbe& probe) { probe = kit::UsbProbe{}; };
    world.advance(3s);
    model.refreshDevice();
    world.settle();
    EXPECT_TRUE(model.connection().is<Connection::Ready>());
    // The unplugging is not lost: the first poll after the work ends sees it.
    model.setWorking(std::nullopt);
    world.advance(1500ms);
    EXPECT_TRUE(model.connection().is<Connection::Unplugged>());
}

TEST(Polling, TheProbeNeverRunsOnTheMainThread) {
    // With hundreds of processes, who holds the unit takes milliseconds to find in /proc: the
    // polls, a read, reads that fail while the unit is not seen or held, all ask on the pool.
    AppHarness world;
    world.plugMtpCar({});
    // On USB but not answering as a media device: the reads fail and the state stays Searching
    // until it is attached.
    world.fake().attached = false;
    AppModel& model = world.model();
    world.settle();
    EXPECT_TRUE(model.connection().is<Connection::Searching>());
    world.fake().attached = true;
    world.advance(1500ms);
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    // The holder appears after the unit was read, so a poll has to move the state from Ready to
    // InUse.
    world.tree().addProcess(4321, "gvfsd-mtp", {"/usr/libexec/gvfsd-mtp"},
                            {{"7", "/dev/bus/usb/001/007"}});
    world.advance(1500ms);
    ASSERT_TRUE(model.connection().is<Connection::InUse>());
    model.refreshDevice();
    world.settle();
    EXPECT_TRUE(model.connection().is<Connection::InUse>());
    // Without enough probes the zero below would prove nothing.
    EXPECT_GT(world.probes(), 3);
    EXPECT_EQ(world.probesOnMainThread(), 0);
}

TEST(Polling, WithoutMonitoringNothingPollsOrLogs) {
    AppHarness world;
    world.plugMtpCar({});
    // False leaves monitoring off, so the state stays at its initial Searching although a readable
    // unit is plugged in.
    AppModel& model = world.model(false);
    world.advance(5s);
    EXPECT_TRUE(model.connection().is<Connection::Searching>());
    EXPECT_FALSE(has(world.takeLog(), "GPS: not connected"));
    // An explicit refresh still reads the unit when nothing polls.
    model.refreshDevice();
    world.settle();
    EXPECT_TRUE(model.connection().is<Connection::Ready>());
    EXPECT_TRUE(world.takeLog().size() > 0);
}

}  // namespace
}  // namespace pathwright::app::test
