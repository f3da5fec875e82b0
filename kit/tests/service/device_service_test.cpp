// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/device_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "../drive/unit_folders.h"
#include "drive/drive_session.h"
#include "mtp/fake/fake_mtp.h"
#include "testkit/temp_folder.h"

namespace pathwright::kit {
namespace {

using testkit::TempFolder;
using testkit::writeFile;

// Runs the device service, its change-only log and the ejecting of volumes against folders and
// fakes, and checks the order of what happened. The lines collected here are the shared evidence:
// the opener writes when a session opens and is released, the bodies add their own, and tests
// compare the whole list. The service runs bodies away from the test's thread, so access is
// locked, and promises hold a body still while the test arranges the next step. The fixture must
// be declared before a service, whose opener refers to it.
struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }
    // Returns a copy made under the lock, so a test can compare it while other threads go on
    // adding.
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return lines;
    }
    DeviceLog log() {
        // Both functions hold a pointer to this object, so it has to outlive every log made from
        // it.
        return DeviceLog([this](const std::string& l) { add("note " + l); },
                         [this](const std::string& l) { add("error " + l); });
    }
};

// Opens a drive session on a folder and says when it opens and releases the unit.
class FolderOpener final : public UnitOpener {
  public:
    FolderOpener(std::filesystem::path root, std::string name, Lines& events,
                 std::atomic<int>& open)
        : root_(std::move(root)), name_(std::move(name)), events_(events), open_(open) {}
    Result<void> withSession(const Body& body, TopicLog&) override {
        events_.add(name_ + " open");
        auto session = DriveSession::open(testing::volumeAt(root_, name_), {}, DeviceLog::silent());
        // A failed open returns before the count goes up, so it leaves neither an open session nor
        // a release line.
        if (!session) return std::move(session).error();
        ++open_;
        // A destructor does the release so that it also happens when the body throws. It is
        // declared after the session and so runs first, while the session still exists.
        struct Release {
            FolderOpener& opener;
            ~Release() {
                --opener.open_;
                opener.events_.add(opener.name_ + " release");
            }
        } release{*this};
        return body(**session);
    }

  private:
    std::filesystem::path root_;
    std::string name_;
    // References to the fixture's members: the service that owns this opener must be gone before
    // they are.
    Lines& events_;
    std::atomic<int>& open_;
};

struct ServiceFixture {
    TempFolder folder;
    Lines events;
    Lines log;
    std::atomic<int> open{0};

    // The unit's folders have to exist before a service opens a session on them.
    ServiceFixture() { testing::layHandheld(folder / "unit"); }

    DeviceService::Parts parts(const std::string& name,
                               std::optional<std::filesystem::path> lock = std::nullopt) {
        DeviceService::Parts parts;
        // Every service of a fixture works on the same unit folder; the name only tells their
        // lines apart in the events.
        parts.opener = std::make_unique<FolderOpener>(folder / "unit", name, events, open);
        parts.backups = folder / "Backups";
        parts.lockFile = lock;
        parts.log = log.log();
        parts.temporary = folder / "tmp";
        std::filesystem::create_directories(parts.temporary);
        return parts;
    }
};

TEST(DeviceService, RunsOperationsOneAtATimeInOrder) {
    ServiceFixture f;
    DeviceService service(f.parts("a"));
    std::promise<void> gate;
    auto first = service.perform<int>([&](GPSSession&) -> Result<int> {
        f.events.add("body 1");
        // Holds the first operation open until the second is queued, so the two would overlap if
        // the service allowed it.
        gate.get_future().wait();
        return 1;
    });
    auto second = service.perform<int>([&](GPSSession&) -> Result<int> {
        f.events.add("body 2");
        return 2;
    });
    gate.set_value();
    EXPECT_EQ(first.get().value(), 1);
    EXPECT_EQ(second.get().value(), 2);
    // Each operation gets a session of its own, and the first is released before the second opens.
    // The last release is in the list as well, so it comes before the result is delivered.
    EXPECT_EQ(f.events.all(), (std::vector<std::string>{"a open", "body 1", "a release", "a open",
                                                        "body 2", "a release"}));
}

TEST(DeviceService, AFailingBodyLeavesNoSessionOpen) {
    ServiceFixture f;
    DeviceService service(f.parts("a"));
    // A returned error arrives as the result, while a thrown exception comes out of the future
    // when it is read. The service has to survive both and run the next operation.
    auto failed =
        service.perform<int>([](GPSSession&) -> Result<int> { return DeviceError::changed(); });
    auto thrown =
        service.perform<int>([](GPSSession&) -> Result<int> { throw std::runtime_error("fault"); });
    const auto result = failed.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), DeviceError::changed());
    EXPECT_THROW(static_cast<void>(thrown.get()), std::runtime_error);
    // Counted from inside a body: 1 is its own session, and a session left by either failure would
    // make it more.
    auto after = service.perform<int>([&](GPSSession&) -> Result<int> { return f.open.load(); });
    EXPECT_EQ(after.get().value(), 1);  // only the session of this body
    EXPECT_EQ(f.open.load(), 0);
}

TEST(DeviceService, TheLockSerialisesTwoServices) {
    ServiceFixture f;
    const auto lock = f.folder / "runtime/pathwright-device.lock";
    DeviceService one(f.parts("one", lock));
    DeviceService two(f.parts("two", lock));
    std::promise<void> gate;
    std::promise<void> started;
    auto first = one.perform<int>([&](GPSSession&) -> Result<int> {
        started.set_value();
        gate.get_future().wait();
        return 1;
    });
    // Makes sure the first service holds the lock before the second asks for it; without this wait
    // either could go first.
    started.get_future().wait();
    auto second = two.perform<int>([](GPSSession&) -> Result<int> { return 2; });
    // The second has 100 ms to finish wrongly. A timeout shows it is still waiting, as the gate is
    // shut.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    gate.set_value();
    EXPECT_EQ(first.get().value(), 1);
    EXPECT_EQ(second.get().value(), 2);
    // "two open" comes after "one release", so the lock covers the whole session from opening to
    // release, not just the body.
    EXPECT_EQ(f.events.all(),
              (std::vector<std::string>{"one open", "one release", "two open", "two release"}));
}

TEST(DeviceService, UploadGoesThroughTheOperations) {
    ServiceFixture f;
    DeviceService service(f.parts("a"));
    const std::string text = "<gpx>new</gpx>";
    auto sent = service.upload({{"New.gpx", std::vector<std::uint8_t>(text.begin(), text.end())}},
                               {}, std::nullopt);
    ASSERT_TRUE(sent.get());
    EXPECT_EQ(testkit::readFile(f.folder / "unit/Garmin/GPX/New.gpx"), text);
    auto snapshot = service.snapshot().get();
    ASSERT_TRUE(snapshot);
    // The snapshot may list other files of the unit too, so the one to delete is picked by name,
    // with the record the service itself gave.
    std::vector<DeviceFile> named;
    for (const auto& content : snapshot->files)
        if (content.file.name == "New.gpx") named.push_back(content.file);
    ASSERT_EQ(named.size(), 1u);
    ASSERT_TRUE(service.deleteFiles(named).get());
    EXPECT_EQ(testkit::readFile(f.folder / "unit/Garmin/GPX/New.gpx"), "<absent>");
    // Deleting leaves a copy on the computer; the upload of a new file added none.
    EXPECT_EQ(testkit::namesIn(f.folder / "Backups").size(), 1u);
}

TEST(TopicLog, LogsOncePerTopicUntilTheTextChanges) {
    Lines lines;
    TopicLog log(lines.log());
    // A text is logged line by line and empty lines are dropped, so this gives two notes. The
    // repeat under the same topic is silent.
    log.logOnChange("a\n\nb", "t");
    log.logOnChange("a\n\nb", "t");
    // Another topic has its own memory, so the same text is logged again, this time as errors.
    log.logOnChange("a\n\nb", "u", true);
    log.forgetAll();
    log.logOnChange("a\n\nb", "t");
    EXPECT_EQ(lines.all(), (std::vector<std::string>{"note a", "note b", "error a", "error b",
                                                     "note a", "note b"}));
}

// Ejects on paths of a test and says what it did.
class FakeEjector final : public VolumeEjector {
  public:
    std::vector<std::string> calls;
    std::set<std::string> unmounted;
    std::set<std::string> busy;
    std::set<std::string> refused;
    // A path counts as mounted unless a test lists it, so the plain fake ejects everything.
    bool isMounted(const std::filesystem::path& v) override { return !unmounted.count(v.string()); }
    // All volumes belong to one drive, so cards and unit end in a single power off.
    std::optional<std::string> driveOf(const std::filesystem::path&) override { return "drive"; }
    std::optional<Refusal> unmount(const std::filesystem::path& v) override {
        calls.push_back("unmount " + v.string());
        // The last field marks a volume in use. It decides whether the message speaks of a program
        // with an open file, as the two refusals tested below show.
        if (busy.count(v.string()))
            return Refusal{"org.freedesktop.UDisks2.Error.DeviceBusy", "busy", true};
        if (refused.count(v.string()))
            return Refusal{"org.freedesktop.UDisks2.Error.NotAuthorized",
                           "Not authorized to perform operation", false};
        return std::nullopt;
    }
    std::optional<Refusal> powerOff(const std::string& drive) override {
        calls.push_back("power off " + drive);
        return std::nullopt;
    }
};

TEST(Eject, CardsFirstThenPowerOffAndTheBusySentence) {
    Lines lines;
    TopicLog log(lines.log());
    {
        FakeEjector ejector;
        ejector.unmounted = {"/m/gone"};
        log.logOnChange("x", "detect");
        ASSERT_TRUE(ejectVolumes(ejector, {"/m/unit", "/m/card", "/m/gone"}, log));
        // The unit is given first but unmounted last, and power is cut only after both. The volume
        // that is not mounted is passed over without a call.
        EXPECT_EQ(ejector.calls, (std::vector<std::string>{"unmount /m/card", "unmount /m/unit",
                                                           "power off drive"}));
        // The same text under the same topic would be silent, so its appearance proves that
        // ejecting cleared the log's memory.
        log.logOnChange("x", "detect");  // the memory was emptied
        EXPECT_EQ(lines.all().back(), "note x");
    }
    {
        FakeEjector ejector;
        ejector.busy = {"/m/card"};
        const auto result = ejectVolumes(ejector, {"/m/unit", "/m/card"}, log);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().errorDescription().starts_with(
            "The GPS could not be ejected: a program has a file"));
        // The first refusal ends the work: the unit stays mounted and the drive keeps its power.
        EXPECT_EQ(ejector.calls, (std::vector<std::string>{"unmount /m/card"}));
    }
    {
        // Refused with nothing open on it: no advice to close what uses it.
        FakeEjector ejector;
        ejector.refused = {"/m/unit"};
        const auto result = ejectVolumes(ejector, {"/m/unit"}, log);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().errorDescription(),
                  "The GPS could not be ejected (Not authorized to perform operation). Eject it "
                  "in the file manager instead. Do not unplug the GPS until it is ejected.");
    }
    {
        FakeEjector ejector;
        // With nothing to eject the result is a success, and the drive is not powered off.
        EXPECT_TRUE(ejectVolumes(ejector, {}, log));
        EXPECT_TRUE(ejector.calls.empty());
    }
}

}  // namespace
}  // namespace pathwright::kit
