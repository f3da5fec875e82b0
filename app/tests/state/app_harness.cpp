// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_harness.h"

#include <QCoreApplication>
#include <QThread>
#include <fstream>
#include <mutex>

#include "../look/look_application.h"
#include "finder/drive_finder.h"
#include "finder/usb_owner.h"
#include "history/track_history.h"
#include "lines/line_store.h"
#include "log/app_log.h"
#include "service/unit_opener.h"
#include "testkit/settle.h"

namespace pathwright::app::test {
namespace {

// Sets up and tears down the surroundings of an AppModel in a test. The constructor points the
// log, the line store and the PATHWRIGHT_ environment variables at temporary places, then builds
// the device service on the fixture tree and the fake MTP unit; model() later builds the AppModel
// on the same parts. Tests change the tree or the fake, move the manual clock with advance(), and
// read the result from the model, the settings file or takeLog(). Log lines gather in one list for
// the whole process, guarded by logLock.
std::mutex logLock;
std::vector<std::string> logLines;

void collect(int, const char* text) {
    const std::lock_guard held(logLock);
    logLines.emplace_back(text);
}

kit::UsbOwnerLog quietUsb() {
    return {[](const std::string&) {},
            [](const std::string&, const std::optional<std::string>&) {}};
}

kit::DriveFinderLog quietDrives() {
    return {[](const std::string&, const std::optional<std::string>&) {}, kit::DeviceLog::silent()};
}

}  // namespace

AppHarness::AppHarness(std::unique_ptr<kit::VolumeEjector> ejector)
    : timers_(std::chrono::system_clock::from_time_t(1780000000)) {
    // The one application of the test program; a QApplication, since the look's tests need one.
    look::test::needApplication();
    kit::AppLog::useFolder(home_.root() / "log");
    kit::AppLog::useSystemLog(&collect);
    kit::LineStore::setDirectoryOverride(home_.root() / "lines");
    kit::LineStore::resetForTests();
    home_.put("PATHWRIGHT_SYSFS", tree_.sysfs());
    home_.put("PATHWRIGHT_PROC", tree_.proc());
    home_.put("PATHWRIGHT_MOUNTINFO", tree_.mountInfo());
    home_.put("PATHWRIGHT_MOUNT_ROOTS", tree_.mountRoot());
    home_.put("PATHWRIGHT_DEV", tree_.dev());
    fs::create_directories(tree_.mountRoot());
    testkit::FixtureTree::write(tree_.mountInfo(), "");
    settings_ = std::make_unique<kit::Settings>(home_.root() / "config" / "settings.json");
    fake_.attached = false;

    kit::SystemUnitOpener::Steps steps;
    steps.probe = [this] {
        // The countdown runs before the probe, so the n-th probe already finds the device gone.
        // With pullAt_ at 2, the first call lowers it to 1 and the second to 0, which pulls the
        // unit; from then on the first test fails and nothing more is pulled.
        if (pullAt_ > 0 && --pullAt_ == 0) {
            tree_.removeUsb("1-4");
            fake_.attached = false;
        }
        return kit::UsbOwner::probe(roots(), quietUsb());
    };
    steps.rivals = [] { return std::vector<std::string>{}; };
    steps.scanDrives = [this] {
        return drivesHidden ? kit::DrivePairing::Result{}
                            : kit::DriveFinder::scan(roots(), quietDrives());
    };
    steps.mtp = &fake_;
    steps.ownPID = 1;
    kit::DeviceService::Parts parts;
    parts.opener = std::make_unique<kit::SystemUnitOpener>(steps);
    parts.ejector = std::move(ejector);
    parts.backups = backups();
    parts.temporary = home_.root() / "tmp";
    fs::create_directories(parts.temporary);
    service_ = std::make_unique<kit::DeviceService>(std::move(parts));
    // Throws away the lines logged so far, by this setup or an earlier harness, so a test's first
    // takeLog() starts from its own.
    takeLog();
}

AppHarness::~AppHarness() {
    // The model holds references to the service, settings, timers and events, so it goes first.
    // Deliveries still under way are then settled before the service goes too.
    model_.reset();
    settle();
    service_.reset();
    kit::AppLog::flush();
    kit::LineStore::setDirectoryOverride(std::nullopt);
    kit::LineStore::resetForTests();
}

kit::EnvironmentRoots AppHarness::roots() const {
    kit::EnvironmentRoots roots;
    roots.sysfs = tree_.sysfs();
    roots.proc = tree_.proc();
    roots.mountInfo = tree_.mountInfo();
    roots.mountRoots = {tree_.mountRoot()};
    roots.dev = tree_.dev();
    return roots;
}

void AppHarness::watchMountFile() {
    // The model is given a reference to *events_, and this assignment destroys the old object, so
    // a model made earlier would be left with a dangling reference.
    events_ = std::make_unique<LinuxSystemEvents>(tree_.mountInfo());
}

fs::path AppHarness::backups() const { return home_.root() / "backups"; }

void AppHarness::plugUsbOnly(unsigned device) {
    tree_.addUsb({"1-4", "091e", "4cb2", "DriveSmart 66", "0000000001", 1, device, ""});
}

void AppHarness::plugMtpCar(const std::vector<std::pair<std::string, std::string>>& gpx) {
    const fs::path folder = home_.root() / "mtp-car";
    // The copy has no overwrite option, so a second call on the same harness fails on the files
    // already there.
    fs::copy(fs::path(PW_SOURCE_DIR) / "kit/tests/mtp/fixtures/automotive", folder,
             fs::copy_options::recursive);
    for (const auto& [name, bytes] : gpx)
        testkit::FixtureTree::write(folder / "internal/GPX" / name, bytes);
    if (auto problem = fake_.load(folder.string())) throw std::runtime_error(*problem);
    fake_.attached = true;
    plugUsbOnly();
}

AppModel& AppHarness::model(bool monitoring) {
    // Only the first call builds the model; on later calls the monitoring argument has no effect
    // until dropModel() is called.
    if (!model_) {
        AppModel::Parts parts{
            *service_,
            *settings_,
            timers_,
            [this] { return timers_.now(); },
            *events_,
            [this] {
                ++probes_;
                // Counted apart so that a test can tell whether the model reads the bus on the
                // main thread, where it would hold up the event loop.
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    ++probesOnMain_;
                auto probe =
                    kit::UsbOwner::probe(roots(), probesLog ? kit::UsbOwnerLog::app() : quietUsb());
                if (probeEdit) probeEdit(probe);
                return probe;
            },
            [this] {
                return drivesHidden ? kit::DrivePairing::Result{}
                                    : kit::DriveFinder::scan(roots(), quietDrives());
            },
            home_.root() / "scratch",
            1};
        model_ = std::make_unique<AppModel>(std::move(parts), monitoring);
    }
    return *model_;
}

void AppHarness::settle() { testkit::settle(); }

void AppHarness::advance(std::chrono::milliseconds by) {
    // In steps, so each poll's read lands before the next tick.
    const auto step = std::chrono::milliseconds(500);
    // The last step is cut to what remains: 1200 ms moves the clock by 500, 500 and 200. A
    // duration of zero neither moves the clock nor settles.
    for (auto moved = std::chrono::milliseconds(0); moved < by; moved += step) {
        timers_.advance(std::min(step, by - moved));
        settle();
    }
}

std::vector<std::string> AppHarness::takeLog() {
    // Flushed before the lock is taken, since collect() needs the same lock to append the lines
    // still pending.
    kit::AppLog::flush();
    const std::lock_guard held(logLock);
    return std::exchange(logLines, {});
}

int AppHarness::count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

nlohmann::json AppHarness::settingsFile() const {
    std::ifstream in(settings_->file());
    // A settings file that was never written reads as an empty object, so tests can ask contains()
    // without a special case; a malformed one makes parse() throw.
    if (!in) return nlohmann::json::object();
    return nlohmann::json::parse(in);
}

std::string gpxDocument(const std::string& creator, const std::vector<std::string>& parts,
                        const std::string& time) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"" + creator +
        "\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    if (!time.empty()) text += "  <metadata><time>" + time + "</time></metadata>\n";
    for (const auto& part : parts) text += part;
    return text + "</gpx>\n";
}

}  // namespace pathwright::app::test
