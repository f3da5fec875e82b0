#include <fmt/format.h>

#include <algorithm>

#include "finder/drive_finder.h"
#include "gpx/garmin_gpx_writer.h"
#include "log/app_log.h"
#include "state/app_model.h"
#include "state/app_settings.h"

namespace pathwright::app {

using kit::AppLog;
namespace keys = SettingKeys;

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::set<std::string> asSet(const std::optional<std::vector<std::string>>& names) {
    return names ? std::set<std::string>(names->begin(), names->end()) : std::set<std::string>{};
}

nlohmann::json asArray(const std::set<std::string>& names) {
    return nlohmann::json(std::vector<std::string>(names.begin(), names.end()));
}

// The first "<time>…</time>" of the file's first 4096 bytes.
std::optional<std::string> metadataTime(const std::vector<std::uint8_t>& data) {
    const std::string head(
        data.begin(),
        data.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(data.size(), 4096)));
    const auto open = head.find("<time>");
    if (open == std::string::npos) return std::nullopt;
    const auto close = head.find("</time>", open + 6);
    if (close == std::string::npos) return std::nullopt;
    return head.substr(open + 6, close - open - 6);
}

std::optional<std::set<std::string>> stringSet(const nlohmann::json& object, const char* key) {
    if (!object.contains(key) || !object[key].is_array()) return std::nullopt;
    std::set<std::string> names;
    for (const auto& name : object[key])
        if (name.is_string()) names.insert(name.get<std::string>());
    return names;
}

}  // namespace

AppModel::ImportState AppModel::importState() const {
    ImportState flat;
    flat.currentStamp = parts_.settings.value<std::string>(keys::currentStamp);
    flat.waiting = asSet(parts_.settings.value<std::vector<std::string>>(keys::waitingFiles));
    flat.skipped = asSet(parts_.settings.value<std::vector<std::string>>(keys::skippedFiles));
    flat.imported = asSet(parts_.settings.value<std::vector<std::string>>(keys::importedFiles));
    if (!gpsUnit_) return flat;
    const auto byGPS = parts_.settings.raw(keys::importStateByGPS);
    // Before the state was kept per unit, the flat keys were the first unit's.
    if (!byGPS || !byGPS->is_object()) return flat;
    if (!byGPS->contains(*gpsUnit_)) return {};
    const auto& entry = (*byGPS)[*gpsUnit_];
    ImportState state;
    if (entry.contains(keys::currentStamp) && entry[keys::currentStamp].is_string())
        state.currentStamp = entry[keys::currentStamp].get<std::string>();
    state.waiting = stringSet(entry, keys::waitingFiles).value_or(std::set<std::string>{});
    state.skipped = stringSet(entry, keys::skippedFiles).value_or(std::set<std::string>{});
    state.imported = stringSet(entry, keys::importedFiles).value_or(std::set<std::string>{});
    return state;
}

void AppModel::storeImportState(const ImportState& state) {
    if (!gpsUnit_) {
        if (state.currentStamp) parts_.settings.set(keys::currentStamp, *state.currentStamp);
        parts_.settings.setRaw(keys::waitingFiles, asArray(state.waiting));
        parts_.settings.setRaw(keys::skippedFiles, asArray(state.skipped));
        parts_.settings.setRaw(keys::importedFiles, asArray(state.imported));
        return;
    }
    auto byGPS = parts_.settings.raw(keys::importStateByGPS).value_or(nlohmann::json::object());
    if (!byGPS.is_object()) byGPS = nlohmann::json::object();
    nlohmann::json entry = nlohmann::json::object();
    if (state.currentStamp) entry[keys::currentStamp] = *state.currentStamp;
    entry[keys::waitingFiles] = asArray(state.waiting);
    entry[keys::skippedFiles] = asArray(state.skipped);
    entry[keys::importedFiles] = asArray(state.imported);
    byGPS[*gpsUnit_] = std::move(entry);
    parts_.settings.setRaw(keys::importStateByGPS, std::move(byGPS));
}

void AppModel::apply(ReadSnapshot& read) {
    assertMain();
    const kit::DeviceSnapshot& snapshot = read.snapshot;
    dropUnkeyedMapsNeeded();
    waitingCourses_ = snapshot.waitingCourses;

    const std::string unitID =
        snapshot.identity && snapshot.identity->garmin && snapshot.identity->garmin->unitID
            ? trimmed(*snapshot.identity->garmin->unitID)
            : std::string();
    if (!unitID.empty()) {
        gpsUnit_ = unitID;
        AppLog::errorOnChange("gps-unit", std::nullopt);
    } else {
        gpsUnit_.reset();
        if (snapshot.identity)
            AppLog::errorOnChange("gps-unit",
                                  "GPS: no unit ID in its GarminDevice.xml, so the maps its routes "
                                  "were sent with are not remembered and no map is said to be "
                                  "missing");
        else
            AppLog::errorOnChange("gps-unit", std::nullopt);
    }

    const DeviceStorage* primary = nullptr;
    for (const auto& s : snapshot.storages)
        if (s.primary) {
            primary = &s;
            break;
        }
    const bool asIs = primary && (primary->layout == kit::DeviceLayout::handheld ||
                                  primary->layout == kit::DeviceLayout::watch)
                          ? true
                          : !snapshot.volumes.empty();
    const bool currentRead = read.current.has_value();
    if (!currentRead && !(primary && primary->layout == kit::DeviceLayout::watch))
        AppLog::note("GPS: Current.gpx was not read, so what it imported is not known this time");
    const bool imports = currentRead && !asIs;

    std::set<std::string> mapNames;
    for (const auto& m : snapshot.maps) mapNames.insert(kit::DeviceRules::lowerCased(m.name));
    readPlanner(read, mapNames);

    std::string stamp;
    if (imports)
        for (const auto& f : snapshot.files)
            if (kit::DeviceRules::lowerCased(f.file.name) == "current.gpx") {
                stamp = metadataTime(f.data).value_or("");
                break;
            }
    ImportState state = importState();
    const bool stampChanged =
        imports && !stamp.empty() && (!state.currentStamp || *state.currentStamp != stamp);

    std::set<std::string> plannerNames;
    for (const auto& r : plannerRoutes_) plannerNames.insert(r.route.name);
    std::vector<DeviceItem> items;
    std::vector<GPXFileRead> files;
    std::set<std::string> withItems, waitingNow;
    for (std::size_t i = 0; i < snapshot.files.size(); ++i) {
        const auto& content = snapshot.files[i];
        if (kit::DeviceRules::lowerCased(content.file.name) == "current.gpx") continue;
        const auto& parsed = read.parsed[i];
        files.push_back({content.file, content.data, parsed ? parsed->creator : std::nullopt});
        if (!parsed) continue;
        const kit::GPXFile& gpx = *parsed;
        const DeviceFile& file = content.file;
        const std::string& name = file.name;
        const auto parts = static_cast<std::int64_t>(gpx.routes.size() + gpx.tracks.size() +
                                                     (gpx.waypoints.empty() ? 0 : 1));
        const std::string creator = gpx.creator.value_or("");
        const auto fallback = kit::DeviceRules::lowerCased(name) == "temp.gpx" ||
                                      creator.find("Garmin Desktop App") != std::string::npos ||
                                      creator.find("BaseCamp") != std::string::npos
                                  ? DeviceItem::Status::basecamp
                                  : DeviceItem::Status::waiting;
        for (std::size_t k = 0; k < gpx.routes.size(); ++k) {
            const Route& route = gpx.routes[k];
            DeviceItem item;
            item.id = fmt::format("{}-rte-{}", file.id, k);
            item.file = file;
            item.kind = DeviceItem::Kind::route;
            item.index = static_cast<std::int64_t>(k);
            item.name = route.name;
            item.line = route.path();
            item.points = route.points;
            item.lengthKm = kit::Geo::lengthKm(item.line);
            item.partsInFile = parts;
            if (asIs) {
                item.status = DeviceItem::Status::onGPS;
            } else {
                if (plannerNames.contains(route.name)) {
                    item.status = DeviceItem::Status::imported;
                    state.imported.insert(name);
                } else if (state.imported.contains(name)) {
                    item.status = DeviceItem::Status::imported;
                    item.tripDeleted = true;
                    state.skipped.erase(name);
                } else {
                    item.status = fallback;
                }
                std::optional<std::string> blocker;
                for (const auto& r : plannerRoutes_)
                    if (kit::RouteNames::isLaterVersion(route.name, r.route.name)) {
                        blocker = r.route.name;
                        break;
                    }
                if (item.status == DeviceItem::Status::waiting &&
                    (blocker || state.skipped.contains(name) ||
                     (stampChanged && state.waiting.contains(name)))) {
                    item.status = DeviceItem::Status::skipped;
                    state.skipped.insert(name);
                }
                if (item.status == DeviceItem::Status::skipped) {
                    item.blockedBy = blocker;
                    const auto known = read.strays.find(kit::RouteNames::split(route.name).base);
                    const kit::PlannedLines::Strays strays =
                        known != read.strays.end() ? known->second : kit::PlannedLines::Strays{};
                    for (const auto& p : route.points) {
                        const auto near = [&](const std::vector<Coordinate>& places) {
                            return std::any_of(places.begin(), places.end(), [&](const auto& c) {
                                return kit::Geo::distanceKm(p.coordinate, c) < 0.05;
                            });
                        };
                        if (near(strays.strays) || near(strays.banned))
                            item.holdPins.push_back(p.coordinate);
                    }
                }
                if (item.status == DeviceItem::Status::waiting ||
                    item.status == DeviceItem::Status::skipped)
                    waitingNow.insert(name);
            }
            withItems.insert(name);
            items.push_back(std::move(item));
        }
        for (std::size_t k = 0; k < gpx.tracks.size(); ++k) {
            const Track& track = gpx.tracks[k];
            DeviceItem item;
            item.id = fmt::format("{}-trk-{}", file.id, k);
            item.file = file;
            item.kind = DeviceItem::Kind::track;
            item.index = static_cast<std::int64_t>(k);
            item.name = track.name;
            item.line = track.path();
            item.lengthKm = kit::Geo::lengthKm(item.line);
            item.partsInFile = parts;
            item.status = asIs ? DeviceItem::Status::onGPS : DeviceItem::Status::track;
            withItems.insert(name);
            items.push_back(std::move(item));
        }
        if (gpx.routes.empty() && gpx.tracks.empty() && !gpx.waypoints.empty()) {
            DeviceItem item;
            item.id = fmt::format("{}-wpt", file.id);
            item.file = file;
            item.kind = DeviceItem::Kind::stops;
            item.name = fmt::format("{} stops", gpx.waypoints.size());
            for (const auto& w : gpx.waypoints)
                item.points.push_back({w.coordinate, w.name, kit::RoutePointKind::via, {}});
            item.partsInFile = 1;
            item.status = DeviceItem::Status::stops;
            withItems.insert(name);
            items.push_back(std::move(item));
        }
    }

    if (imports) {
        ImportState kept;
        kept.currentStamp = stamp.empty() ? state.currentStamp : std::optional<std::string>(stamp);
        kept.waiting = waitingNow;
        for (const auto& n : withItems) {
            if (state.skipped.contains(n)) kept.skipped.insert(n);
            if (state.imported.contains(n)) kept.imported.insert(n);
        }
        storeImportState(kept);
    }

    storages_ = snapshot.storages;
    maps_ = snapshot.maps;
    rebuildIfRulesChanged();
    driveVolumes_ = snapshot.volumes;
    rebuildIfRulesChanged();
    if (!snapshot.volumes.empty()) {
        drivePresent_ = true;
        driveKey_ = readDriveKey_ = kit::DriveFinder::key(snapshot.volumes);
    }
    std::string model = snapshot.model;
    for (std::size_t at; (at = model.find("Garmin ")) != std::string::npos;) model.erase(at, 7);
    destination_ = rememberedDestination(model);
    items_ = std::move(items);
    for (auto it = editing_.graphCache.begin(); it != editing_.graphCache.end();)
        it = it->first.starts_with("history:") ? std::next(it) : editing_.graphCache.erase(it);
    std::set<std::string> ids;
    for (const auto& i : items_) ids.insert(i.id);
    std::erase_if(marked_, [&](const std::string& id) { return !ids.contains(id); });
    deviceFiles_ = std::move(files);
    if (const auto& give = Hooks::table().giveFreeName) {
        for (auto& stage : stages_) give(*this, stage);
        emitGroup(&AppModel::sendListChanged);
    }
    emitGroup(&AppModel::unitChanged);
    pruneSelection();
    if (imports)
        updateDeletedTrips();
    else
        deletedTrips_.clear();

    const DeviceStorage* destination = destinationStorage();
    setConnection(
        Connection::Ready{model, destination ? destination->freeBytes : snapshot.freeBytes});
    AppLog::note(fmt::format(
        "GPS read: {} routes in Route Planner, {} items in files, {} trip logs, {} saved places",
        plannerRoutes_.size(), items_.size(), logs_.size(), savedPlaces_.size()));
    if (gpsUnit_ && gpsUnit_ != storagesCheckedFor_) {
        storagesCheckedFor_ = gpsUnit_;
        std::vector<std::string> present;
        for (const auto& s : snapshot.storages) present.push_back(s.name);
        checkStorages(*gpsUnit_, present);
    }
    if (const auto& keep = Hooks::table().keepRecordings) keep(*this, read, model);
    restartNotice(stampChanged);
}

void AppModel::restartNotice(bool stampChanged) {
    const auto blocking = oldRoutesBlockingSend();
    if (!stampChanged || blocking.empty()) return;
    const bool one = blocking.size() == 1;
    std::string names;
    for (std::size_t i = 0; i < blocking.size(); ++i) names += (i ? ", " : "") + blocking[i];
    const std::string subject = one ? "the trip " + names + " is" : "the trips " + names + " are";
    show("The GPS restarted, but " + subject +
             " still in its Route Planner, so the corrected version" + (one ? "" : "s") +
             " cannot go yet. Restarting is not enough: unplug the GPS and delete " +
             (one ? "it" : "them") + " on its screen, " + plannerPlace() +
             ". Deleting a file in this app does not remove a trip.",
         true, std::nullopt);
}

}  // namespace pathwright::app
