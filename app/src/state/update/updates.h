// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "state/subsystem_states.h"
#include "update/release.h"

namespace pathwright::app {

class AppModel;
class Timer;

/// The updater's actions on the app state: the version check, now and every hour, and the
/// update in place or in the browser. It keeps the UpdateState; everything runs on the main
/// thread.
class Updates {
  public:
    explicit Updates(AppModel& model);
    ~Updates();

    const UpdateState& state() const { return update_; }
    /// Changes the state in one step and signals updateChanged.
    void edit(const std::function<void(UpdateState&)>& change);

    /// At start: removes what a killed update left, then checks every hour while it may.
    void start();
    /// Asks the version file off the main thread, offers a newer release not put off, logs the
    /// line when it differs from the last; `done` hears the line.
    void checkForUpdate(std::function<void(const std::string& line)> done = {});
    /// Checks now and again an hour after each check ends, while checksForUpdates().
    void checkForUpdateEveryHour();
    /// The setting "Check for updates"; unset, on only for a copy that can replace itself.
    bool checksForUpdates() const;
    /// Stores the setting; turned on, it checks now and every hour after.
    void setChecksForUpdates(bool on);
    /// Offers the release on show no more in this run.
    void postponeUpdate();
    /// UPDATE downloads, swaps and reopens; otherwise it opens the browser.
    bool updatesInPlace() const;
    void installUpdate();
    void downloadUpdate();

  private:
    /// `hold` keeps the download's folder from a sweep until it is removed.
    void swapInUpdate(const kit::Release& release, std::filesystem::path app,
                      std::filesystem::path fresh, std::filesystem::path scratch,
                      std::shared_ptr<const int> hold);

    AppModel& model_;
    UpdateState update_;
    struct UpdateWork;
    std::unique_ptr<UpdateWork> work_;
    std::unique_ptr<Timer> updateTimer_;
};

}  // namespace pathwright::app
