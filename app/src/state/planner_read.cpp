#include <fmt/format.h>

#include <algorithm>

#include "device/name_order.h"
#include "lines/line_store.h"
#include "lines/route_check.h"
#include "log/app_log.h"
#include "maps/map_catalog.h"
#include "maps/maps_needed.h"
#include "service/storage_memory.h"
#include "state/app_model.h"
#include "state/app_settings.h"

namespace pathwright::app {

using kit::AppLog;
namespace keys = SettingKeys;

namespace {

const char* entries(std::size_t n) { return n == 1 ? "y" : "ies"; }

}  // namespace

void AppModel::readPlanner(ReadSnapshot& read, const std::set<std::string>& mapNames) {
    const auto& snapshot = read.snapshot;
    kit::MapsNeeded::Dictionary missing;
    if (gpsUnit_)
        missing = kit::MapsNeeded::entries(
            stringListDictionary(parts_.settings.raw(keys::mapsMissingAtImportByGPS)), *gpsUnit_);
    if (read.current) {
        std::set<std::string> names;
        for (const auto& r : read.parsed[*read.current]->routes) names.insert(r.name);
        adoptUnkeyedMissingAtImport(missing, names, gpsUnit_);
    }
    if (auto old = parts_.settings.value<std::vector<std::string>>(keys::routesSeenWithDNWMap)) {
        for (const auto& name : *old) missing.try_emplace(name);
        parts_.settings.remove(keys::routesSeenWithDNWMap);
    }
    std::int64_t addOnMaps = 0;
    for (const auto& m : snapshot.maps)
        if (!m.isGarminsMap()) ++addOnMaps;

    std::vector<PlannerRoute> planner;
    std::vector<TripLog> logs;
    std::vector<Waypoint> places;
    for (std::size_t i = 0; i < snapshot.files.size(); ++i) {
        if (kit::DeviceRules::lowerCased(snapshot.files[i].file.name) != "current.gpx" ||
            !read.parsed[i])
            continue;
        const kit::GPXFile& gpx = *read.parsed[i];
        planner.clear();
        logs.clear();
        for (std::size_t k = 0; k < gpx.routes.size(); ++k) {
            const Route& route = gpx.routes[k];
            PlannerRoute p;
            p.id = fmt::format("planner-{}-{}", k, route.name);
            p.route = route;
            p.lengthKm = kit::Geo::lengthKm(route.path());
            std::vector<std::string> gone;
            if (auto known = missing.find(route.name); known != missing.end()) {
                gone = known->second;
            } else {
                for (const auto& name : mapsNeeded(route.name))
                    if (!mapNames.contains(kit::DeviceRules::lowerCased(name)))
                        gone.push_back(name);
                missing[route.name] = gone;
            }
            planner.push_back(checked(std::move(p), std::move(gone), addOnMaps));
        }
        // Cut in the read task; a cut that failed or gave fewer files leaves the rest empty.
        const bool cut = read.current == i;
        for (std::size_t k = 0; k < gpx.tracks.size(); ++k) {
            const Track& track = gpx.tracks[k];
            TripLog log;
            log.id = fmt::format("log-{}-{}", k, track.name);
            log.name = track.name;
            log.track = track;
            log.lengthKm = kit::Geo::lengthKm(track.path());
            if (cut && k < read.currentTracks.size()) log.data = std::move(read.currentTracks[k]);
            logs.push_back(std::move(log));
        }
        places = gpx.waypoints;
    }
    const auto startOf = [](const TripLog& log) {
        const auto start = log.track.startTime();
        return start ? kit::secondsOf(*start) : -1e300;
    };
    std::stable_sort(logs.begin(), logs.end(),
                     [&](const TripLog& a, const TripLog& b) { return startOf(a) > startOf(b); });
    kit::sortByName(planner,
                    [](const PlannerRoute& r) -> std::string_view { return r.route.name; });

    if (read.current && gpsUnit_) {
        kit::MapsNeeded::Dictionary kept;
        for (const auto& r : planner)
            if (auto found = missing.find(r.route.name); found != missing.end())
                kept[found->first] = found->second;
        const auto stored = kit::MapsNeeded::replacing(
            stringListDictionary(parts_.settings.raw(keys::mapsMissingAtImportByGPS)), *gpsUnit_,
            kept);
        parts_.settings.setRaw(keys::mapsMissingAtImportByGPS, nlohmann::json(stored));
    }
    for (auto& r : planner) {
        std::optional<std::string> best;
        std::int64_t bestVersion = 0;
        for (const auto& other : planner)
            if (kit::RouteNames::isLaterVersion(other.route.name, r.route.name)) {
                const auto version = kit::RouteNames::split(other.route.name).version;
                if (!best || version > bestVersion) {
                    best = other.route.name;
                    bestVersion = version;
                }
            }
        r.supersededBy = best;
    }
    plannerRoutes_ = std::move(planner);
    savedPlaces_ = std::move(places);
    logs_ = std::move(logs);
}

PlannerRoute AppModel::checked(PlannerRoute route, std::vector<std::string> missing,
                               std::int64_t addOnMaps) const {
    route.missingMaps = std::move(missing);
    const auto split = kit::RouteNames::split(route.route.name);
    const auto store = kit::LineStore::store();
    route.fixes = std::max(store.fixCount(split.base), split.version - 1);
    const auto line = kit::LineStore::track(split.base);
    if (!line) return route;
    route.reference = line->path();
    route.check = kit::RouteChecker::check(route.route, route.reference);
    if (addOnMaps == 0 && route.missingMaps.empty() && route.fixes >= 2 && route.check &&
        !route.check->follows())
        route.mapAdvice = kit::MapCatalog::mapsAlong(route.reference);
    if (route.missingMaps.empty() && route.check && !route.check->strays.empty()) {
        store.rememberStrays(split.base, route.check->strays);
        const auto banned = store.strays(split.base).banned;
        route.usableStrays.clear();
        for (const auto& stray : route.check->strays)
            if (std::none_of(banned.begin(), banned.end(), [&](const Coordinate& b) {
                    return kit::Geo::distanceKm(stray, b) < 0.5;
                }))
                route.usableStrays.push_back(stray);
    }
    return route;
}

void AppModel::dropUnkeyedMapsNeeded() {
    const auto stored = parts_.settings.raw(keys::mapsNeededByRoute);
    if (!stored || !stored->is_object()) return;
    parts_.settings.remove(keys::mapsNeededByRoute);
    if (stored->empty()) return;
    AppLog::note(fmt::format(
        "maps the routes need: dropped the maps {} route{} went with, kept before 1.1.27 for any "
        "GPS; from now on they are kept per GPS",
        stored->size(), stored->size() == 1 ? "" : "s"));
}

void AppModel::adoptUnkeyedMissingAtImport(kit::MapsNeeded::Dictionary& into,
                                           const std::set<std::string>& planner,
                                           const std::optional<std::string>& unit) {
    const auto stored = parts_.settings.raw(keys::mapsMissingAtImport);
    if (!stored || !stored->is_object()) return;
    parts_.settings.remove(keys::mapsMissingAtImport);
    if (stored->empty()) return;
    kit::MapsNeeded::Dictionary kept;
    for (const auto& [route, value] : stored->items()) {
        if (!value.is_array()) continue;
        std::vector<std::string> names;
        bool texts = true;
        for (const auto& n : value) {
            if (!n.is_string()) {
                texts = false;
                break;
            }
            names.push_back(n.get<std::string>());
        }
        if (texts) kept[route] = std::move(names);
    }
    if (kept.size() < stored->size())
        AppLog::error(fmt::format(
            "maps missing at import: {} of the {} entries kept before 1.1.27 are not lists of "
            "map names; they are left out",
            stored->size() - kept.size(), stored->size()));
    // The old entries belong to this unit when its Route Planner holds every one of their routes
    // (routes added since do not make it another unit).
    const bool sameGPS = !kept.empty() && std::all_of(kept.begin(), kept.end(), [&](const auto& e) {
        return planner.contains(e.first);
    });
    if (unit && sameGPS) {
        std::size_t withMap = 0;
        for (const auto& [route, names] : kept) {
            into.try_emplace(route, names);
            if (!names.empty()) ++withMap;
        }
        AppLog::note(fmt::format(
            "maps missing at import: took over {} entr{} kept before 1.1.27 for this GPS (its "
            "Route Planner holds those routes); {} calculated without a map they were sent with",
            kept.size(), entries(kept.size()), withMap));
        return;
    }
    AppLog::note(fmt::format(
        "maps missing at import: dropped {} entr{} kept before 1.1.27, {}", kept.size(),
        entries(kept.size()),
        unit ? "as this GPS's Route Planner does not hold all those routes, so they were about "
               "another GPS"
             : "as this GPS has no unit ID"));
}

std::optional<std::uint32_t> AppModel::rememberedDestination(const std::string& model) const {
    const auto name = parts_.settings.value<std::string>(std::string(keys::sendTo) + model);
    if (!name) return std::nullopt;
    for (const auto& s : storages_)
        if (s.name == *name) return s.primary ? std::nullopt : std::optional<std::uint32_t>(s.id);
    return std::nullopt;
}

void AppModel::checkStorages(const std::string& unit, const std::vector<std::string>& present) {
    kit::StorageMemory::Seen seen;
    if (const auto stored = parts_.settings.raw(keys::storagesByGPS)) {
        try {
            const auto record =
                stored->is_string() ? nlohmann::json::parse(stored->get<std::string>()) : *stored;
            for (const auto& [id, names] : record.items())
                for (const auto& [name, count] : names.items())
                    seen[id][name] = count.get<std::uint32_t>();
        } catch (const std::exception& error) {
            AppLog::error(
                std::string("GPS storages: what was kept about them could not be read (") +
                error.what() + "); starting again");
            seen.clear();
        }
    }
    const auto checked = kit::StorageMemory::check(seen, unit, present);
    if (!checked) return;
    nlohmann::json record = nlohmann::json::object();
    for (const auto& [id, names] : checked->seen)
        for (const auto& [name, count] : names) record[id][name] = count;
    // Kept as the object itself; the text form an earlier build wrote still reads.
    if (!parts_.settings.setRaw(keys::storagesByGPS, record))
        AppLog::error("GPS storages: could not keep them (" +
                      parts_.settings.lastProblem().value_or("the settings file was not written") +
                      "); a missing card may go unsaid next time");
    if (checked->message) show(*checked->message, false, std::nullopt);
}

void AppModel::updateDeletedTrips() {
    auto seenList = parts_.settings.value<std::vector<std::string>>(keys::plannerBasesSeen)
                        .value_or(std::vector<std::string>{});
    std::set<std::string> seen(seenList.begin(), seenList.end());
    std::set<std::string> now;
    for (const auto& r : plannerRoutes_) now.insert(kit::RouteNames::split(r.route.name).base);
    seen.insert(now.begin(), now.end());
    parts_.settings.set(keys::plannerBasesSeen, std::vector<std::string>(seen.begin(), seen.end()));
    std::set<std::string> kept;
    for (const auto& i : items_)
        if (i.status == DeviceItem::Status::waiting || i.status == DeviceItem::Status::skipped)
            kept.insert(kit::RouteNames::split(i.name).base);
    for (const auto& s : stages_) kept.insert(kit::RouteNames::split(s.name).base);
    std::vector<std::string> deleted;
    for (const auto& base : seen)
        if (!now.contains(base) && !kept.contains(base) && kit::LineStore::track(base))
            deleted.push_back(base);
    kit::sortByName(deleted, [](const std::string& s) -> std::string_view { return s; });
    deletedTrips_ = std::move(deleted);
}

void AppModel::forgetDeletedTrip(const std::string& base) {
    assertMain();
    auto seenList = parts_.settings.value<std::vector<std::string>>(keys::plannerBasesSeen)
                        .value_or(std::vector<std::string>{});
    std::erase(seenList, base);
    parts_.settings.set(keys::plannerBasesSeen, seenList);
    std::erase(deletedTrips_, base);
    emitGroup(&AppModel::unitChanged);
}

}  // namespace pathwright::app
