// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <algorithm>

#include "async/background.h"
#include "device/name_order.h"
#include "finder/drive_finder.h"
#include "log/app_log.h"
#include "state/app_model.h"
#include "state/app_settings.h"
#include "state/graph/graph.h"
#include "state/history/history_keeper.h"
#include "state/read_lists.h"
#include "state/send_list.h"
#include "state/unit_changes.h"
#include "state/unit_watch.h"

namespace pathwright::app {

using kit::AppLog;
namespace {

// Puts a finished read of the unit into the model on the main thread. AppModel::apply takes the
// lists made for that read, or builds them on the spot, writes their pending log lines and swaps
// them into read_, while the old lists go to a background task to be freed. The steps that depend
// on the new lists follow: stage names, change signals, deleted trips, the connection and the
// storage check. Last comes restartNotice, which warns when old trips still block a send after the
// unit's stamp changed.
void writeLine(const PendingLogLine& line) {
    switch (line.kind) {
        case PendingLogLine::Kind::note:
            AppLog::note(line.text.value_or(""));
            break;
        case PendingLogLine::Kind::error:
            AppLog::error(line.text.value_or(""));
            break;
        case PendingLogLine::Kind::errorOnChange:
            // A missing text goes on as nullopt, not as the empty string the other two kinds use,
            // so the logger can tell "no error" from an empty message.
            AppLog::errorOnChange(
                line.topic, line.text ? std::optional<std::string_view>(*line.text) : std::nullopt);
            break;
    }
}

// What a read replaced, freed off the main thread: a car unit's trip logs are tens of
// thousands of points in small blocks.
struct ReplacedLists {
    std::vector<DeviceItem> items;
    std::vector<PlannerRoute> planner;
    std::vector<TripLog> logs;
    std::vector<AppModel::GPXFileRead> files;
};

// The trips seen in the Route Planner before, gone from it, neither waiting nor staged and with
// a planned line: deleted on the unit.
std::vector<std::string> tripsDeleted(const ReadLists& lists, const std::vector<DeviceItem>& items,
                                      const std::vector<Stage>& stages,
                                      const kit::Settings& settings) {
    // Holds base names, so a waiting, skipped or staged version of a trip keeps that trip from
    // counting as deleted even when its full name differs.
    std::set<std::string> kept;
    for (const auto& i : items)
        if (i.status == DeviceItem::Status::waiting || i.status == DeviceItem::Status::skipped)
            kept.insert(kit::RouteNames::split(i.name).base);
    for (const auto& s : stages) kept.insert(kit::RouteNames::split(s.name).base);
    // A trip forgotten while the read ran stays forgotten.
    const auto stored = settings.value<std::vector<std::string>>(SettingKeys::plannerBasesSeen)
                            .value_or(std::vector<std::string>{});
    const std::set<std::string> seen(stored.begin(), stored.end());
    std::vector<std::string> deleted;
    // The candidates are only the bases that have a planned line; each must also be among the
    // stored names and have no version in kept.
    for (const auto& base : lists.basesWithLine)
        if (seen.contains(base) && !kept.contains(base)) deleted.push_back(base);
    kit::sortByName(deleted, [](const std::string& s) -> std::string_view { return s; });
    return deleted;
}

}  // namespace

void AppModel::apply(ReadSnapshot& read) {
    assertMain();
    auto handed = ReadLists::takeFor(read);
    // Without lists already made for this read they are built here, on the main thread. The unit
    // whose storages were last checked is passed along, so the build can take it into account.
    ReadLists lists = handed ? std::move(*handed)
                             : ReadLists::build(read, parts_.settings, watch_->storagesCheckedFor);
    // Lines gathered while the lists were built reach the log only now, when the read is applied.
    for (const auto& line : lists.log) writeLine(line);
    const kit::DeviceSnapshot& snapshot = read.snapshot;
    read_.waitingCourses = snapshot.waitingCourses;
    read_.gpsUnit = lists.unit;

    auto replaced = std::make_shared<ReplacedLists>();
    // The exchange keeps the old list alive in replaced; a plain assignment would free it right
    // here on the main thread.
    replaced->planner = std::exchange(read_.plannerRoutes, std::move(lists.planner));
    read_.savedPlaces = std::move(lists.places);
    replaced->logs = std::exchange(read_.logs, std::move(lists.logs));

    read_.storages = snapshot.storages;
    read_.maps = snapshot.maps;
    // Called once the storages and maps are new and again after the volumes are. During this first
    // call read_ still holds the previous volumes.
    sendList_->rebuildIfRulesChanged();
    read_.driveVolumes = snapshot.volumes;
    sendList_->rebuildIfRulesChanged();
    // A read without volumes leaves the watch's drive state as it was. Otherwise both keys get the
    // same value, so the drive just read counts as the one present.
    if (!snapshot.volumes.empty()) {
        watch_->drivePresent = true;
        watch_->driveKey = watch_->readDriveKey = kit::DriveFinder::key(snapshot.volumes);
    }
    std::string model = snapshot.model;
    // Removes every "Garmin " with its space, wherever it stands; 7 is the length of that text.
    // The shortened name then serves the remembered destination, the connection and the history.
    for (std::size_t at; (at = model.find("Garmin ")) != std::string::npos;) model.erase(at, 7);
    read_.destination = watch_->rememberedDestination(model);
    replaced->items = std::exchange(read_.items, std::move(lists.items));
    graph_->forgetUnitProfiles();
    // Has to follow the exchange above, since it is handed the new items.
    unitChanges_->keepMarksOf(read_.items);
    replaced->files = std::exchange(read_.deviceFiles, std::move(lists.files));
    // The task takes over the only reference, and the reset inside it frees the lists on the
    // pool's thread. A copy kept in this function could move that work back to the main thread.
    Background::pool().start([replaced = std::move(replaced)]() mutable { replaced.reset(); });
    for (const auto& stage : sendList_->stages()) sendList_->giveFreeName(stage.id);
    emitGroup(&AppModel::sendListChanged);
    emitGroup(&AppModel::unitChanged);
    pruneSelection();
    // Uses the stage names as they stand after giveFreeName. When the read does not take part in
    // importing, the list is cleared so that names from an earlier read do not linger.
    if (lists.imports)
        read_.deletedTrips = tripsDeleted(lists, read_.items, sendList_->stages(), parts_.settings);
    else
        read_.deletedTrips.clear();

    const DeviceStorage* destination = sendList_->destinationStorage();
    // Shows the free space of the storage that sends go to; with no such storage, the figure for
    // the whole snapshot is used.
    setConnection(
        Connection::Ready{model, destination ? destination->freeBytes : snapshot.freeBytes});
    AppLog::note(fmt::format(
        "GPS read: {} routes in Route Planner, {} items in files, {} trip logs, {} saved places",
        read_.plannerRoutes.size(), read_.items.size(), read_.logs.size(),
        read_.savedPlaces.size()));
    // Runs once per unit, not once per read. Only the last unit is remembered, so going from one
    // unit to another and back checks the first again.
    if (read_.gpsUnit && read_.gpsUnit != watch_->storagesCheckedFor) {
        watch_->storagesCheckedFor = read_.gpsUnit;
        // The check was already made while the lists were built, so only its message is left to
        // show; otherwise it runs now with the storage names.
        if (lists.storagesChecked == read_.gpsUnit) {
            if (lists.storagesMessage) show(*lists.storagesMessage, false, std::nullopt);
        } else {
            std::vector<std::string> present;
            for (const auto& s : snapshot.storages) present.push_back(s.name);
            watch_->checkStorages(*read_.gpsUnit, present);
        }
    }
    historyKeeper_->keepRecordings(read, model);
    watch_->restartNotice(lists.stampChanged);
}

void AppModel::Watch::restartNotice(bool stampChanged) {
    const auto blocking = model.sendList_->oldRoutesBlockingSend();
    // Needs both a changed stamp and a trip that still blocks. The blocking trips are worked out
    // from the lists apply has just put in place.
    if (!stampChanged || blocking.empty()) return;
    const bool one = blocking.size() == 1;
    std::string names;
    // Two names join as "A, B". The flag above then keeps "is" or "are", "version" or "versions"
    // and "it" or "them" in step with the count.
    for (std::size_t i = 0; i < blocking.size(); ++i) names += (i ? ", " : "") + blocking[i];
    const std::string subject = one ? "the trip " + names + " is" : "the trips " + names + " are";
    model.show("The GPS restarted, but " + subject +
                   " still in its Route Planner, so the corrected version" + (one ? "" : "s") +
                   " cannot go yet. Restarting is not enough: unplug the GPS and delete " +
                   (one ? "it" : "them") + " on its screen, " + model.sendList_->plannerPlace() +
                   ". Deleting a file in this app does not remove a trip.",
               true, std::nullopt);
}

}  // namespace pathwright::app
