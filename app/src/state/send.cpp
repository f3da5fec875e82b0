// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "device/device_records.h"
#include "gpx/garmin_gpx_writer.h"
#include "log/app_log.h"
#include "route/route_builder.h"
#include "state/app_model.h"
#include "state/send_list.h"
#include "state/send_report.h"
#include "state/unit_delete.h"

namespace pathwright::app {

using kit::AppLog;

namespace {

// Gathers the ticked stages, stop sets and maps into one job and puts it on the unit. send() first
// checks and builds everything on the main thread, then runs the device calls as a chain of
// callbacks: one upload for the GPX files, the maps one after another, and finish() at the end.
// The shared SendJob carries ids, names and facts from callback to callback, because the lists may
// change meanwhile. The other methods name files, describe places for notices and set the
// destination.
bool isGarminsOwnMap(const std::string& name) {
    const std::string lower = kit::DeviceRules::lowerCased(name);
    return lower.starts_with("gmap") && !lower.starts_with("gmapsupp") && lower.ends_with(".img");
}

std::string joinedNames(const std::vector<std::string>& names, const std::string& by) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? by : "") + names[i];
    return text;
}

// Tells which statuses let a send put a new file in a route's place. Callers also check isOurs()
// and the count of parts, as the status alone says nothing of the file's other routes.
bool mayBeReplaced(DeviceItem::Status status) {
    return status == DeviceItem::Status::waiting || status == DeviceItem::Status::skipped ||
           status == DeviceItem::Status::onGPS;
}

// Everything the device work needs, fixed when the send starts.
struct SendJob : std::enable_shared_from_this<SendJob> {
    // From startJob(); the callbacks pass it to reportProgress() and endJob() to say which job
    // they mean.
    std::uint64_t number = 0;
    std::vector<DeviceCalls::NamedData> files;
    std::vector<DeviceFile> replacing;
    std::optional<std::uint32_t> destination;
    // Ids of what this send took, so that after the upload just these leave the lists, whatever
    // was added or reordered meanwhile.
    std::set<Uuid> stageIDs, stopSetIDs;
    std::vector<std::string> stageNames;
    std::vector<MapStage> maps;
    std::vector<std::string> presentMaps;  ///< the unit's own maps, less Garmin's
    std::vector<std::string> arrived;      ///< the send names of this send's maps on the unit
    SendFacts facts;
};

}  // namespace

std::string SendList::freeFileName(const std::string& name, SystemTime at,
                                   std::set<std::string>& taken) const {
    const kit::Instant when(at);
    auto isTaken = [&](const std::string& candidate) {
        const std::string lower = kit::DeviceRules::lowerCased(candidate);
        if (taken.contains(lower)) return true;
        return std::any_of(model_.read_.deviceFiles.begin(), model_.read_.deviceFiles.end(),
                           [&](const AppModel::GPXFileRead& f) {
                               return kit::DeviceRules::lowerCased(f.file.name) == lower;
                           });
    };
    std::string candidate = kit::GarminGPXWriter::uniqueFileName(name, when);
    // The count goes into the name before the writer makes a file name of it: Ridge is tried
    // first, then Ridge 2, then Ridge 3, until one is free.
    for (int i = 2; isTaken(candidate); ++i)
        candidate = kit::GarminGPXWriter::uniqueFileName(fmt::format("{} {}", name, i), when);
    taken.insert(kit::DeviceRules::lowerCased(candidate));
    return candidate;
}

// Words for a notice: the destination's own map path when it has a non-empty one, else Garmin on a
// handheld and Map on others. The storage is named only when the unit has two or more.
std::string SendList::mapPlace() const {
    const DeviceStorage* storage = destinationStorage();
    const std::string folder = storage && storage->mapPath && !storage->mapPath->empty()
                                   ? *storage->mapPath
                                   : (model_.isHandheld() ? "Garmin" : "Map");
    if (model_.read_.storages.size() >= 2 && storage)
        return "the " + folder + " folder on the " + storage->name;
    return "the " + folder + " folder";
}

// Pairs each ticked route name with another storage that already holds a route so called and would
// keep it after the send. Empty with fewer than two storages or no known destination.
std::vector<std::pair<std::string, std::string>> SendList::routesAlsoElsewhere() const {
    std::vector<std::pair<std::string, std::string>> found;
    const DeviceStorage* destination = destinationStorage();
    if (!destination || model_.read_.storages.size() < 2) return found;
    std::set<std::string> ticked;
    for (const auto& stage : stages_)
        if (stage.include) ticked.insert(stage.name);
    // The items once, each route's whole name looked up once: the first storage, in item order,
    // holding a route of each ticked name that the send would not replace.
    std::map<std::string, std::string> elsewhere;
    const UnitItems index(model_);
    for (const auto& item : model_.read_.items) {
        if (item.kind != DeviceItem::Kind::route || item.file.storageID == destination->id)
            continue;
        if (!mayBeReplaced(item.status) && item.status != DeviceItem::Status::basecamp) continue;
        std::string whole = index.wholeName(item);
        if (!ticked.contains(whole) || elsewhere.contains(whole)) continue;
        // The same rule by which send() collects files to replace. A file of three routes counts
        // as replaced only if routesSentTogether() finds all three; with two it stays on the unit,
        // and its route is reported.
        const bool replaced =
            mayBeReplaced(item.status) && model_.isOurs(item.file) &&
            (item.partsInFile == 1 ||
             static_cast<std::int64_t>(index.routesSentTogether(item).size()) == item.partsInFile);
        if (replaced) continue;
        for (const auto& s : model_.read_.storages)
            if (s.id == item.file.storageID) {
                elsewhere.emplace(std::move(whole), s.name);
                break;
            }
    }
    for (const auto& stage : stages_) {
        if (!stage.include) continue;
        const auto at = elsewhere.find(stage.name);
        if (at == elsewhere.end() || std::any_of(found.begin(), found.end(), [&](const auto& pair) {
                return pair.first == stage.name;
            }))
            continue;
        found.emplace_back(stage.name, at->second);
    }
    return found;
}

void SendList::setDestination(const DeviceStorage& storage) {
    model_.assertMain();
    model_.setDestination(storage.primary ? std::nullopt
                                          : std::optional<std::uint32_t>(storage.id));
    if (const auto* ready = model_.connection_.as<Connection::Ready>()) {
        // Kept per unit model, and by the storage's name rather than its id.
        model_.parts_.settings.set("sendTo:" + ready->model, storage.name);
        model_.setConnection(Connection::Ready{ready->model, storage.freeBytes});
    }
    AppLog::note("sending to: " + storage.name);
}

bool AppModel::isWaitingCourse(const DeviceItem& item) const {
    return read_.waitingCourses.contains(item.file.id);
}

// A changed error means the unit no longer matches what was read, so a new read is asked for
// before the notice. An empty text falls back on the error's own description.
void SendList::failDeviceWork(const kit::DeviceError& error, const std::string& text) {
    if (error.kind() == kit::DeviceError::Kind::changed) model_.setNeedsReread();
    model_.show(text.empty() ? error.errorDescription() : text, true, std::nullopt);
}

// Builds the whole job before the first device call, so a refusal before startJob() leaves the
// unit as it was and the ticked things on the list. From there on the work goes from callback to
// callback.
void SendList::send() {
    model_.assertMain();
    if (!model_.connection_.is<Connection::Ready>() || model_.working_) return;
    // Routes built for rules that have since changed must not go.
    if (rebuildPosted_ || rebuildRunning_) rebuildStages();
    const auto blocking = oldRoutesBlockingSend();
    if (!blocking.empty()) {
        model_.show(
            "The GPS skips a route whose start and end it already has. First delete the trip" +
                std::string(blocking.size() == 1 ? "" : "s") + " " + joinedNames(blocking, ", ") +
                " on the GPS screen (unplug it, " + plannerPlace() +
                "), then plug it in and send. Deleting a file in this app does not remove a "
                "trip.",
            true, std::nullopt);
        return;
    }
    std::vector<Stage> ticked;
    for (const auto& s : stages_)
        if (s.include) ticked.push_back(s);
    // Watches take courses, by a path of their own; nothing below runs for them.
    if (model_.isWatch()) {
        sendCourses(ticked);
        return;
    }

    auto job = std::make_shared<SendJob>();
    for (const auto& m : model_.read_.maps)
        if (!isGarminsOwnMap(m.name)) job->presentMaps.push_back(m.name);
    std::vector<StopSet> tickedSets;
    for (const auto& s : stopSets_)
        if (s.include) tickedSets.push_back(s);
    // Shared by all files of this send: two stages of one name get different file names though
    // neither is on the unit yet.
    std::set<std::string> taken;
    const SystemTime at = model_.now();
    const kit::Instant stamp(at);

    std::vector<DeviceItem> collected;
    const UnitItems index(model_);
    for (const auto& item : model_.read_.items) {
        if (item.kind != DeviceItem::Kind::route || !mayBeReplaced(item.status) ||
            !model_.isOurs(item.file))
            continue;
        // Replacing works on whole files. A file of three routes whose companions are not all
        // found by routesSentTogether() is left in place, since its other routes would go with it.
        if (item.partsInFile != 1 &&
            static_cast<std::int64_t>(index.routesSentTogether(item).size()) != item.partsInFile)
            continue;
        const std::string whole = index.wholeName(item);
        if (std::any_of(ticked.begin(), ticked.end(), [&](const Stage& s) {
                return s.name == whole || kit::RouteNames::isLaterVersion(s.name, whole);
            }))
            collected.push_back(item);
    }
    for (auto& t : index.tracksSent(collected)) collected.push_back(std::move(t));
    std::set<std::uint32_t> replacedIDs;
    for (const auto& item : collected)
        if (replacedIDs.insert(item.file.id).second) job->replacing.push_back(item.file);

    const auto options = routeOptions();
    std::vector<std::string> unwritten;
    auto addFile = [&](std::string name, std::vector<std::uint8_t> data, const std::string& of) {
        // Empty data marks a file that could not be written. The names are gathered so that the
        // notice below can list them all before the send is given up.
        if (data.empty()) unwritten.push_back(of);
        job->files.push_back({std::move(name), std::move(data)});
    };
    for (const auto& stage : ticked) {
        // Not null here: ticked was copied from stages_ in this same call, so the id is still
        // found.
        const StageFacts* facts = stageFacts(stage.id);
        addFile(freeFileName(stage.name, at, taken),
                kit::GarminGPXWriter::gpx(facts->parts, {}, {}, stamp), stage.name);
        if (facts->trackToFollow) {
            addFile(freeFileName(stage.name + " track", at, taken),
                    kit::GarminGPXWriter::gpx({}, {}, {*facts->trackToFollow}, stamp),
                    stage.name + " track");
            ++job->facts.tracksToFollow;
        }
        job->facts.stages.push_back(
            {stage.name, handheldRouteText(stage), static_cast<std::int64_t>(facts->parts.size())});
        if (facts->pinWarning) job->facts.pinWarnings.push_back(*facts->pinWarning);
        job->stageIDs.insert(stage.id);
        job->stageNames.push_back(stage.name);
    }
    for (const auto& set : tickedSets) {
        // Noted before the check for new stops: a set whose stops are all on the unit adds no
        // file, yet leaves the list with the rest once an upload has succeeded.
        job->stopSetIDs.insert(set.id);
        const auto fresh = newStops(set);
        if (fresh.empty()) continue;
        job->facts.newStops += static_cast<std::int64_t>(fresh.size());
        addFile(freeFileName(set.source + " stops", at, taken),
                kit::GarminGPXWriter::gpx({}, fresh, {}, stamp), set.source + " stops");
    }
    // An empty file would replace a route on the unit with nothing: send none of them.
    if (!unwritten.empty()) {
        model_.show("Nothing was sent: the GPX file for " + joinedNames(unwritten, ", ") +
                        " could not be written. The log has the details.",
                    true, std::nullopt);
        return;
    }
    job->maps = mapsToSend();
    if (!job->files.empty()) {
        std::vector<std::string> names;
        for (const auto& f : job->files) names.push_back(f.name);
        AppLog::note(
            fmt::format("sending {} files: {}", job->files.size(), joinedNames(names, ", ")));
    } else if (job->maps.empty()) {
        model_.show("Nothing to send. The GPS already has these stops, and no route is ticked.",
                    false, std::nullopt);
        return;
    }
    for (const auto& m : job->maps)
        AppLog::note(fmt::format("sending map {} ({} bytes)", m.image.fileName, m.image.bytes));
    const DeviceStorage* destination = destinationStorage();
    if (model_.read_.storages.size() >= 2 && destination)
        AppLog::note("sending to the GPS's " + destination->name);

    job->destination = model_.read_.destination;
    job->facts.handheld = model_.isHandheld();
    job->facts.onDrive = !model_.read_.driveVolumes.empty();
    job->facts.readsAsIs = model_.readsGPXFolderAsIs();
    job->facts.spacingKm = options.effectiveSpacingKm();
    // Taken only now that no early return is left, because from here the job is ended by finish().
    job->number = startJob("Sending");

    // Maps the routes need: the unit's and those of this send that arrived, once the routes are
    // on the unit, so that no route is remembered with a map it never had.
    auto finish = [this](SendJob& j, const std::optional<kit::DeviceError>& failed) {
        // Only if routes went over; a send of maps alone or a failed upload has none to remember.
        // A map that fails after the upload still leads here, with arrived holding those before
        // it: two, if the third of three fails.
        if (j.facts.uploaded && !j.stageNames.empty()) {
            auto present = j.presentMaps;
            present.insert(present.end(), j.arrived.begin(), j.arrived.end());
            recordMapsNeeded(j.stageNames, present);
        }
        if (failed) {
            j.facts.failure = failed->errorDescription();
            failDeviceWork(*failed, sendReport(j.facts));
        } else {
            model_.show(sendReport(j.facts), false, std::nullopt);
            if (stages_.empty() && mapStages_.empty()) model_.setTab(Tab::onGPS);
        }
        endJob(j.number);
        model_.refreshDevice();
    };
    // Each map's result starts the next map, so the step has to be able to name itself. It lives
    // on the heap because the results may come after send() has returned.
    auto sendMaps = std::make_shared<std::function<void(SendJob&, std::size_t)>>();
    *sendMaps = [this, finish, weakStep = std::weak_ptr(sendMaps)](SendJob& j, std::size_t k) {
        // Running out of maps is the normal end. With no maps at all, k is 0 and the send finishes
        // here at once.
        if (k == j.maps.size()) return finish(j, std::nullopt);
        const auto& map = j.maps[k];
        auto step = weakStep.lock();
        const std::string suffix =
            j.maps.size() > 1 ? fmt::format(" {} of {}", k + 1, j.maps.size()) : std::string();
        model_.calls_.sendMap(
            &model_, map.url, map.sendName(), j.destination,
            [this, number = j.number, suffix](const std::string& phase, double fraction) {
                reportProgress(number, phase + suffix, fraction);
            },
            [this, finish, step, self = j.shared_from_this(), k](kit::Result<void> result) {
                // Gone between the calls of one send: it was unplugged, not never connected.
                if (!result && result.error().kind() == kit::DeviceError::Kind::notConnected)
                    return finish(*self,
                                  kit::DeviceError::unplugged(
                                      "before the map " + self->maps[k].sendName() + " was sent",
                                      "sending the map again sends it"));
                if (!result) return finish(*self, result.error());
                const auto& sent = self->maps[k];
                self->facts.mapTitles.push_back(sent.image.title());
                self->arrived.push_back(sent.sendName());
                // Maps leave the list one by one as they arrive, so after a failure the one that
                // failed and those behind it are still there to send again.
                removeMapStage(sent.id);
                (*step)(*self, k + 1);
            });
    };
    // Each call on its way holds the step; the step holds itself only weakly.
    auto startMaps = [sendMaps](SendJob& j) { (*sendMaps)(j, 0); };
    if (job->files.empty()) {
        startMaps(*job);
        return;
    }
    model_.calls_.upload(
        &model_, job->files, job->replacing, job->destination,
        [this, job, startMaps, finish](kit::Result<void> result) {
            // The stages and stop sets are still on the list at this point, and no map is tried.
            if (!result) return finish(*job, result.error());
            job->facts.uploaded = true;
            std::erase_if(stages_, [&](const Stage& s) { return job->stageIDs.contains(s.id); });
            std::erase_if(stopSets_,
                          [&](const StopSet& s) { return job->stopSetIDs.contains(s.id); });
            model_.emitGroup(&AppModel::sendListChanged);
            model_.pruneSelection();
            startMaps(*job);
        });
}

}  // namespace pathwright::app
