// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "manual_timers.h"
#include "mtp/fake/fake_mtp.h"
#include "platform/system_events.h"
#include "service/device_service.h"
#include "state/app_model.h"
#include "support/settings.h"
#include "testkit/fixture_tree.h"
#include "testkit/xdg_home.h"

namespace pathwright::app::test {

namespace fs = std::filesystem;

/// The world an AppModel runs in for a test: a fixture system tree (sysfs, proc, mountinfo, a
/// mount root), the fake MTP unit, a temporary home and settings file, manual timers and clock,
/// and a real DeviceService on those roots.
class AppHarness {
  public:
    /// With an ejector the device service can eject drives; without, it refuses.
    explicit AppHarness(std::unique_ptr<kit::VolumeEjector> ejector = nullptr);
    ~AppHarness();

    testkit::FixtureTree& tree() { return tree_; }
    kit::FakeMtp& fake() { return fake_; }
    kit::Settings& settings() { return *settings_; }
    ManualTimers& timers() { return timers_; }
    SystemEvents& events() { return *events_; }
    /// The system's own mount watch on the fixture mountinfo, in place of events raised by hand;
    /// call before the model is made.
    void watchMountFile();
    kit::EnvironmentRoots roots() const;
    /// Where the device service keeps its copies of replaced and deleted files.
    fs::path backups() const;

    /// A car unit over MTP: the automotive fixture with these files added to its GPX folder
    /// (name → bytes); its USB device is plugged in.
    void plugMtpCar(const std::vector<std::pair<std::string, std::string>>& gpx);
    /// The Garmin's USB device on the bus (product 4cb2, serial 0000000001), with no MTP unit.
    void plugUsbOnly(unsigned device = 7);
    /// Hides every mounted drive from the drive scan, as if they were unmounted.
    bool drivesHidden = false;
    /// Pulls the Garmin's USB device (port 1-4) and detaches the MTP unit as the device service
    /// asks the bus for the n-th time from now: a unit pulled while the service works on it.
    void pullAtServiceProbe(int n) { pullAt_ = n; }
    /// The model's probes log their problems to the app log, as the program's do.
    bool probesLog = false;
    /// The model's probes so far, and those made on the main thread.
    int probes() const { return probes_; }
    int probesOnMainThread() const { return probesOnMain_; }
    /// Changes the probe the model sees (another registry id, an owner) after the real one.
    std::function<void(kit::UsbProbe&)> probeEdit;

    /// The model, made on first use.
    AppModel& model(bool monitoring = true);
    void dropModel() { model_.reset(); }
    /// Turns the event loop until every delivery has arrived.
    void settle();
    /// Advances the clock and settles after each fired timer.
    void advance(std::chrono::milliseconds by);
    /// The system-log lines since the last call.
    std::vector<std::string> takeLog();
    /// How many of the lines since the last take are exactly `line`.
    static int count(const std::vector<std::string>& lines, const std::string& line);
    /// The settings file as it is on disk.
    nlohmann::json settingsFile() const;

  private:
    std::atomic<int> probes_ = 0;
    std::atomic<int> pullAt_ = 0;
    std::atomic<int> probesOnMain_ = 0;
    testkit::XdgHome home_;
    testkit::FixtureTree tree_;
    kit::FakeMtp fake_;
    std::unique_ptr<kit::Settings> settings_;
    ManualTimers timers_;
    std::unique_ptr<SystemEvents> events_ = std::make_unique<SystemEvents>();
    std::unique_ptr<kit::DeviceService> service_;
    std::unique_ptr<AppModel> model_;
};

/// A small GPX file: the creator and the parts (gpx builders of testkit).
std::string gpxDocument(const std::string& creator, const std::vector<std::string>& parts,
                        const std::string& time = {});

}  // namespace pathwright::app::test
