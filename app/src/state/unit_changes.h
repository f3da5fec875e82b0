// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/numbered_job.h"
#include "device/device_error.h"
#include "gpx/gpx_reader.h"
#include "state/app_records.h"

namespace pathwright::app {

class AppModel;

/// Changing what is on the unit: deleting items with what went with them, renaming and
/// re-sending routes, backing up and deleting its maps, ejecting it, asking the program that
/// holds it to let go, and saving its trip logs. Owned by the model; each action returns at
/// once, and what it changes comes back through the model's state and signals.
class UnitChanges {
  public:
    explicit UnitChanges(AppModel& model);
    ~UnitChanges();
    UnitChanges(const UnitChanges&) = delete;
    UnitChanges& operator=(const UnitChanges&) = delete;

    // Deleting (unit_delete.cpp).
    /// The items waiting for the delete sheet's answer.
    const std::vector<DeviceItem>& pendingDelete() const;
    void setPendingDelete(std::vector<DeviceItem> items);
    /// The ids of the items ticked for deleting.
    const std::set<std::string>& marked() const;
    void setMarked(std::set<std::string> ids);
    void toggleMark(const DeviceItem& item);
    /// The map waiting for the delete sheet's answer.
    const std::optional<DeviceFile>& pendingMapDelete() const;
    void setPendingMapDelete(std::optional<DeviceFile> file);
    /// Unticks the items no longer on the unit (a read's step; no signal).
    void keepMarksOf(const std::vector<DeviceItem>& items);
    /// Drops the ticks and the deletes waiting (the unit left; no signal).
    void forgetMarks();
    /// The items of items() ticked for deleting, in their order, Current.gpx's left out.
    std::vector<DeviceItem> markedItems() const;
    /// Ticks every item that passes the test (the self-test's own), Current.gpx's left out.
    void mark(const std::function<bool(const DeviceItem&)>& test);
    /// The other items that leave the unit with these: the other parts, the tracks to follow.
    std::vector<DeviceItem> goingWith(const std::vector<DeviceItem>& items) const;
    /// Deletes the items and what goes with them; returns at once.
    void confirmDelete(std::vector<DeviceItem> items);

    // Renaming and re-sending (unit_rename.cpp).
    /// Skipped routes alone in a file of ours and blocked by nothing.
    std::vector<DeviceItem> resendable() const;
    /// Sends resendable() again under fresh file names; returns at once.
    void resendSkipped();
    /// Renames a route or track on the unit, with its parts and track to follow.
    void rename(const DeviceItem& item, const std::string& to);

    // Maps, eject and the holding program (unit_maps.cpp).
    void backUp(const DeviceFile& map);
    void confirmDeleteMap(const DeviceFile& map);
    /// Ejects the unit's drive volumes.
    void eject();
    /// Asks the program holding the unit to quit, if it still holds it.
    void quitOwner();
    /// Replaces how quitOwner() signals a process (tests record it); none: the system's.
    void useQuit(std::function<void(std::int32_t pid)> quit) { quit_ = std::move(quit); }

    // Trip logs (trip_logs.cpp).
    /// The selected trip logs, or all of them when none is selected.
    std::vector<TripLog> logsToSave() const;
    /// Asks for a folder and writes each log there as the unit recorded it.
    void saveLogs(const std::vector<TripLog>& logs);

  private:
    /// The bytes of the item's file as last read.
    kit::GPXResult<std::vector<std::uint8_t>> fileData(const DeviceItem& item) const;
    /// The end of a failed unit action: needsReread on a change, the error notice.
    void unitActionFailed(const std::string& sentence, bool changed);
    /// A map job's progress, dropped once the job ended.
    std::function<void(double)> mapJobProgress(std::uint64_t job);
    /// Ends a map job: true when it succeeded, else the failure is shown.
    bool endMapJob(std::uint64_t job, const kit::Result<std::filesystem::path>& result);

    AppModel& model_;
    std::vector<DeviceItem> pendingDelete_;
    std::set<std::string> marked_;
    std::optional<DeviceFile> pendingMapDelete_;
    std::function<void(std::int32_t)> quit_;
    /// The map job under way (a backup, a delete): its progress shows only while it runs.
    NumberedJob unitJob_;
};

}  // namespace pathwright::app
