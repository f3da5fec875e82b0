// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/read_lists.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "device/name_order.h"
#include "lines/line_store.h"
#include "lines/route_check.h"
#include "maps/map_catalog.h"
#include "maps/maps_needed.h"
#include "route/route_builder.h"
#include "service/storage_memory.h"
#include "state/app_settings.h"

namespace pathwright::app {

namespace keys = SettingKeys;

namespace {

// Turns one read of the unit, together with what the settings keep from earlier reads, into the
// lists the app shows. ReadBuilder runs its steps in a fixed order over one shared result: the
// unit ID, which picks the settings that apply, then the planner routes, then the other files,
// whose status depends on those routes and on the remembered import state, and last the writing
// back of that state. Log lines are collected in the result. ReadLists::build and parse run the
// builder; handOver and takeFor pass on one finished result, matched by the address of its read.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A setting that was never stored and one stored empty both give an empty set; the callers do not
// tell them apart.
std::set<std::string> asSet(const std::optional<std::vector<std::string>>& names) {
    return names ? std::set<std::string>(names->begin(), names->end()) : std::set<std::string>{};
}

// Sets are written as plain arrays in sorted order, the form that asSet and stringSet take back.
nlohmann::json asArray(const std::set<std::string>& names) {
    return nlohmann::json(std::vector<std::string>(names.begin(), names.end()));
}

// The first "<time>…</time>" of the file's first 4096 bytes.
std::optional<std::string> metadataTime(const std::vector<std::uint8_t>& data) {
    // The min keeps the range inside a file shorter than 4096 bytes. A tag cut off at that edge is
    // not found, which gives no time at all instead of half of one.
    const std::string head(
        data.begin(),
        data.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(data.size(), 4096)));
    const auto open = head.find("<time>");
    if (open == std::string::npos) return std::nullopt;
    const auto close = head.find("</time>", open + 6);
    if (close == std::string::npos) return std::nullopt;
    // "<time>" is six characters long, so the text starts at open + 6. With open at 10 and close
    // at 36 it starts at 16 and is 20 characters long.
    return head.substr(open + 6, close - open - 6);
}

// No value means that the key is absent or is not an array. Elements that are not strings are
// skipped and do not spoil the rest. contains() has to come first, because reading a missing key
// of a const JSON object with [] is undefined.
std::optional<std::set<std::string>> stringSet(const nlohmann::json& object, const char* key) {
    if (!object.contains(key) || !object[key].is_array()) return std::nullopt;
    std::set<std::string> names;
    for (const auto& name : object[key])
        if (name.is_string()) names.insert(name.get<std::string>());
    return names;
}

// Finishes the word "entr": 1 gives "entry", while 0 and 2 give "entries".
const char* entries(std::size_t n) { return n == 1 ? "y" : "ies"; }

// The comparison ignores case. The file that matches feeds planner(), and items() leaves it out.
bool isCurrent(const kit::DeviceFileContent& file) {
    return kit::DeviceRules::lowerCased(file.file.name) == "current.gpx";
}

// What is remembered from one read to the next: the time found in the last Current.gpx, and file
// names sorted by what became of them. The names are compared exactly as written, case included.
struct ImportState {
    std::optional<std::string> currentStamp;
    std::set<std::string> waiting, skipped, imported;
};

// The steps of building, in their order, on one read and the settings.
class ReadBuilder {
  public:
    // The read and the settings are held by reference, so the builder must not outlive them.
    // snapshot_ is only a shorter way to read_.snapshot.
    ReadBuilder(ReadSnapshot& read, kit::Settings& settings,
                const std::optional<std::string>& storagesCheckedFor)
        : read_(read),
          snapshot_(read.snapshot),
          settings_(settings),
          storagesCheckedFor_(storagesCheckedFor) {}

    ReadLists build();

  private:
    void note(std::string text) {
        lists_.log.push_back({PendingLogLine::Kind::note, {}, std::move(text)});
    }
    void error(std::string text) {
        lists_.log.push_back({PendingLogLine::Kind::error, {}, std::move(text)});
    }
    // The line carries a topic and, when there is something to report, a text. build() queues one
    // for "gps-unit" on each read, without a text when the unit ID is fine or there is no identity
    // to judge.
    void errorOnChange(std::string topic, std::optional<std::string> text) {
        lists_.log.push_back(
            {PendingLogLine::Kind::errorOnChange, std::move(topic), std::move(text)});
    }

    void dropUnkeyedMapsNeeded();
    void adoptUnkeyedMissingAtImport(kit::MapsNeeded::Dictionary& into,
                                     const std::set<std::string>& planner);
    std::vector<std::string> mapsNeeded(
        const std::string& routeName,
        const std::map<std::string, std::vector<std::string>>& stored) const;
    void planner(const std::set<std::string>& mapNames);
    ImportState importState() const;
    void storeImportState(const ImportState& state);
    void items(bool asIs, bool stampChanged, ImportState& state);
    void basesSeen();

    // Not const, because planner() moves the cut track bytes out of it. A second build on the same
    // read would give logs without their data.
    ReadSnapshot& read_;
    const kit::DeviceSnapshot& snapshot_;
    kit::Settings& settings_;
    const std::optional<std::string> storagesCheckedFor_;
    ReadLists lists_;
    // Filled by items(). waitingNow_ holds the files with a route that waits or was skipped,
    // withItems_ the files that gave at least one item. build() uses them to decide which
    // remembered names live on.
    std::set<std::string> waitingNow_, withItems_;
};

// The order of the steps matters. lists_.unit has to be set before any setting kept per unit is
// read, planner() has to run before items(), which looks up the planner's names, and items()
// before the import state is stored. The result is moved out at the end, so a builder is good for
// one call.
ReadLists ReadBuilder::build() {
    dropUnkeyedMapsNeeded();
    // Trimming makes an ID of nothing but spaces or tabs count as no ID, so nothing is stored
    // under a blank key.
    const std::string unitID =
        snapshot_.identity && snapshot_.identity->garmin && snapshot_.identity->garmin->unitID
            ? trimmed(*snapshot_.identity->garmin->unitID)
            : std::string();
    if (!unitID.empty()) {
        lists_.unit = unitID;
        errorOnChange("gps-unit", std::nullopt);
    } else if (snapshot_.identity) {
        errorOnChange("gps-unit",
                      "GPS: no unit ID in its GarminDevice.xml, so the maps its routes were sent "
                      "with are not remembered and no map is said to be missing");
    } else {
        errorOnChange("gps-unit", std::nullopt);
    }

    const DeviceStorage* primary = nullptr;
    for (const auto& s : snapshot_.storages)
        if (s.primary) {
            primary = &s;
            break;
        }
    // True when the unit shows the files in its folder directly, with no import step. A handheld
    // or watch layout settles it; with another layout, or no primary storage, it depends on
    // whether volumes are mounted. A handheld without volumes gives true, another layout without
    // volumes false.
    const bool asIs = primary && (primary->layout == kit::DeviceLayout::handheld ||
                                  primary->layout == kit::DeviceLayout::watch)
                          ? true
                          : !snapshot_.volumes.empty();
    const bool currentRead = read_.current.has_value();
    // A watch read without Current.gpx raises no note; for the other layouts the missing file
    // means that import results cannot be judged.
    if (!currentRead && !(primary && primary->layout == kit::DeviceLayout::watch))
        note("GPS: Current.gpx was not read, so what it imported is not known this time");
    // Imports are judged by comparing files with Current.gpx, so that file must have been read and
    // the unit must be one that imports. The stamp, the stored state and the seen bases all hang
    // on this flag.
    lists_.imports = currentRead && !asIs;

    std::set<std::string> mapNames;
    // Lower-cased because planner() looks the needed maps up in lower case.
    for (const auto& m : snapshot_.maps) mapNames.insert(kit::DeviceRules::lowerCased(m.name));
    planner(mapNames);

    // Stays empty when imports are not tracked or the file has no time near its start. An empty
    // stamp does not count as a change.
    std::string stamp;
    if (lists_.imports)
        for (const auto& f : snapshot_.files)
            if (isCurrent(f)) {
                stamp = metadataTime(f.data).value_or("");
                break;
            }
    ImportState state = importState();
    // The first stamp ever seen counts as a change too: nothing stored and "A" now gives true, "A"
    // stored and "A" now gives false.
    lists_.stampChanged =
        lists_.imports && !stamp.empty() && (!state.currentStamp || *state.currentStamp != stamp);
    items(asIs, lists_.stampChanged, state);
    // When imports cannot be judged, nothing is written: the stored state stays as it was, and
    // whatever items() changed in its copy is dropped.
    if (lists_.imports) {
        ImportState kept;
        // A stamp that could not be read leaves the old one in place, so the next readable stamp
        // is still compared with the last known one.
        kept.currentStamp = stamp.empty() ? state.currentStamp : std::optional<std::string>(stamp);
        kept.waiting = waitingNow_;
        // Only files that gave an item in this read keep their mark. A file that has left the unit
        // is forgotten, so a later file of the same name starts without its history.
        for (const auto& n : withItems_) {
            if (state.skipped.contains(n)) kept.skipped.insert(n);
            if (state.imported.contains(n)) kept.imported.insert(n);
        }
        storeImportState(kept);
        basesSeen();
    }
    // Needs a unit ID and is done once per unit: storagesChecked names the unit it was done for,
    // and passing that name in with the next read skips the check.
    if (lists_.unit && lists_.unit != storagesCheckedFor_) {
        std::vector<std::string> present;
        for (const auto& storage : snapshot_.storages) present.push_back(storage.name);
        lists_.storagesMessage =
            ReadLists::checkStorages(settings_, *lists_.unit, present, lists_.log);
        lists_.storagesChecked = lists_.unit;
    }
    return std::move(lists_);
}

// These entries do not say which unit they are about, so they are removed and not converted. The
// removal comes before the test for emptiness, so an empty object goes as well, and later reads
// find nothing and log nothing. A value that is not an object is left alone.
void ReadBuilder::dropUnkeyedMapsNeeded() {
    const auto stored = settings_.raw(keys::mapsNeededByRoute);
    if (!stored || !stored->is_object()) return;
    settings_.remove(keys::mapsNeededByRoute);
    if (stored->empty()) return;
    note(fmt::format(
        "maps the routes need: dropped the maps {} route{} went with, kept before 1.1.27 for any "
        "GPS; from now on they are kept per GPS",
        stored->size(), stored->size() == 1 ? "" : "s"));
}

// Takes over or drops the record of missing maps that was kept without a unit. It is removed
// before it is judged, so this happens once, whatever comes of it. The entries stand or fall
// together: if the planner lacks one of three recorded routes, all three are dropped. It needs the
// planner's names, so planner() calls it only when Current.gpx was read.
void ReadBuilder::adoptUnkeyedMissingAtImport(kit::MapsNeeded::Dictionary& into,
                                              const std::set<std::string>& planner) {
    const auto stored = settings_.raw(keys::mapsMissingAtImport);
    if (!stored || !stored->is_object()) return;
    settings_.remove(keys::mapsMissingAtImport);
    if (stored->empty()) return;
    kit::MapsNeeded::Dictionary kept;
    for (const auto& [route, value] : stored->items()) {
        if (!value.is_array()) continue;
        std::vector<std::string> names;
        // One element that is not text rules out the route's whole list, because a shortened list
        // would pass for a complete one.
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
        error(fmt::format(
            "maps missing at import: {} of the {} entries kept before 1.1.27 are not lists of "
            "map names; they are left out",
            stored->size() - kept.size(), stored->size()));
    // The old entries belong to this unit when its Route Planner holds every one of their routes
    // (routes added since do not make it another unit).
    const bool sameGPS = !kept.empty() && std::all_of(kept.begin(), kept.end(), [&](const auto& e) {
        return planner.contains(e.first);
    });
    // sameGPS also asks that something was kept: all_of is true for an empty range, so without
    // that an empty record would pass as belonging to this unit.
    if (lists_.unit && sameGPS) {
        std::size_t withMap = 0;
        for (const auto& [route, names] : kept) {
            // An entry already kept for this unit stays as it is; the old record only fills gaps.
            into.try_emplace(route, names);
            if (!names.empty()) ++withMap;
        }
        note(fmt::format(
            "maps missing at import: took over {} entr{} kept before 1.1.27 for this GPS (its "
            "Route Planner holds those routes); {} calculated without a map they were sent with",
            kept.size(), entries(kept.size()), withMap));
        return;
    }
    note(fmt::format("maps missing at import: dropped {} entr{} kept before 1.1.27, {}",
                     kept.size(), entries(kept.size()),
                     lists_.unit ? "as this GPS's Route Planner does not hold all those routes, "
                                   "so they were about another GPS"
                                 : "as this GPS has no unit ID"));
}

// Lists are kept under the unit and the base of the route's name, so the versions of one route
// share a list. No unit or no entry gives an empty list, and then no map is called missing for the
// route.
std::vector<std::string> ReadBuilder::mapsNeeded(
    const std::string& routeName,
    const std::map<std::string, std::vector<std::string>>& stored) const {
    if (!lists_.unit) return {};
    const auto found =
        stored.find(kit::MapsNeeded::key(*lists_.unit, kit::RouteNames::split(routeName).base));
    return found == stored.end() ? std::vector<std::string>{} : found->second;
}

// Builds the planner routes, trip logs and places from Current.gpx and settles which maps each
// route lacked. A list already recorded for a route is used as it stands, since it tells of the
// time of import; only a route without a record is judged by the maps on the unit now. At the end
// the record is written back for the routes still there.
void ReadBuilder::planner(const std::set<std::string>& mapNames) {
    const auto& unit = lists_.unit;
    kit::MapsNeeded::Dictionary missing;
    if (unit)
        missing = kit::MapsNeeded::entries(
            stringListDictionary(settings_.raw(keys::mapsMissingAtImportByGPS)), *unit);
    if (read_.current) {
        std::set<std::string> names;
        // current is the index of Current.gpx in parsed, and the entry there is dereferenced
        // untested, so the read must set current only when that file was parsed.
        for (const auto& r : read_.parsed[*read_.current]->routes) names.insert(r.name);
        adoptUnkeyedMissingAtImport(missing, names);
    }
    // Names from this old list get an empty entry unless they have one. They then count as judged
    // already, and no map is reported missing for them.
    if (auto old = settings_.value<std::vector<std::string>>(keys::routesSeenWithDNWMap)) {
        for (const auto& name : *old) missing.try_emplace(name);
        settings_.remove(keys::routesSeenWithDNWMap);
    }
    // checked() advises on maps only while this count is zero.
    std::int64_t addOnMaps = 0;
    for (const auto& m : snapshot_.maps)
        if (!m.isGarminsMap()) ++addOnMaps;
    const auto needed = unit ? stringListDictionary(settings_.raw(keys::mapsNeededByGPS))
                             : std::map<std::string, std::vector<std::string>>{};

    std::vector<PlannerRoute> planner;
    std::vector<TripLog> logs;
    std::vector<Waypoint> places;
    for (std::size_t i = 0; i < snapshot_.files.size(); ++i) {
        if (!isCurrent(snapshot_.files[i]) || !read_.parsed[i]) continue;
        const kit::GPXFile& gpx = *read_.parsed[i];
        // Each parsed Current.gpx starts the lists afresh. Should the unit hold more than one, the
        // last one parsed supplies routes, logs and places together, not a mixture.
        planner.clear();
        logs.clear();
        for (std::size_t k = 0; k < gpx.routes.size(); ++k) {
            const Route& route = gpx.routes[k];
            PlannerRoute p;
            // The position is part of the id, so two routes of the same name still get different
            // ids.
            p.id = fmt::format("planner-{}-{}", k, route.name);
            p.route = route;
            p.lengthKm = kit::Geo::lengthKm(route.path());
            std::vector<std::string> gone;
            if (auto known = missing.find(route.name); known != missing.end()) {
                gone = known->second;
            } else {
                for (const auto& name : mapsNeeded(route.name, needed))
                    if (!mapNames.contains(kit::DeviceRules::lowerCased(name)))
                        gone.push_back(name);
                // Recorded even when the list is empty: that says the route had its maps when
                // first seen, so removing a map later does not make the route look wrongly
                // calculated. The copy is taken before gone is moved into checked().
                missing[route.name] = gone;
            }
            planner.push_back(ReadLists::checked(std::move(p), std::move(gone), addOnMaps));
        }
        // Cut in the read task; a cut that failed or gave fewer files leaves the rest empty.
        const bool cut = read_.current == i;
        for (std::size_t k = 0; k < gpx.tracks.size(); ++k) {
            const Track& track = gpx.tracks[k];
            TripLog log;
            log.id = fmt::format("log-{}-{}", k, track.name);
            log.name = track.name;
            log.track = track;
            log.lengthKm = kit::Geo::lengthKm(track.path());
            if (cut && k < read_.currentTracks.size()) log.data = std::move(read_.currentTracks[k]);
            logs.push_back(std::move(log));
        }
        places = gpx.waypoints;
    }
    // A log without a start time gets a value far below any real time, which puts it at the end of
    // the newest-first order.
    const auto startOf = [](const TripLog& log) {
        const auto start = log.track.startTime();
        return start ? kit::secondsOf(*start) : -1e300;
    };
    // Stable, so logs with the same start, or with none, stay in the order of the file.
    std::stable_sort(logs.begin(), logs.end(),
                     [&](const TripLog& a, const TripLog& b) { return startOf(a) > startOf(b); });
    kit::sortByName(planner,
                    [](const PlannerRoute& r) -> std::string_view { return r.route.name; });

    // Without Current.gpx the planner list is empty, and writing it back would wipe the unit's
    // record. Otherwise only routes still in the planner are kept, so one that was deleted and
    // comes back later is judged afresh.
    if (read_.current && unit) {
        kit::MapsNeeded::Dictionary kept;
        for (const auto& r : planner)
            if (auto found = missing.find(r.route.name); found != missing.end())
                kept[found->first] = found->second;
        const auto stored = kit::MapsNeeded::replacing(
            stringListDictionary(settings_.raw(keys::mapsMissingAtImportByGPS)), *unit, kept);
        settings_.setRaw(keys::mapsMissingAtImportByGPS, nlohmann::json(stored));
    }
    // Each route is given the name of the highest later version. With versions 1, 2 and 3 in the
    // planner, both 1 and 2 point to 3, and 3 points to nothing.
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
    lists_.planner = std::move(planner);
    lists_.places = std::move(places);
    lists_.logs = std::move(logs);
}

// Without a unit ID the flat keys are the only record there is. With one, the unit's own entry is
// used, and the flat keys serve only until the per-unit object exists.
ImportState ReadBuilder::importState() const {
    ImportState flat;
    flat.currentStamp = settings_.value<std::string>(keys::currentStamp);
    flat.waiting = asSet(settings_.value<std::vector<std::string>>(keys::waitingFiles));
    flat.skipped = asSet(settings_.value<std::vector<std::string>>(keys::skippedFiles));
    flat.imported = asSet(settings_.value<std::vector<std::string>>(keys::importedFiles));
    if (!lists_.unit) return flat;
    const auto byGPS = settings_.raw(keys::importStateByGPS);
    // Before the state was kept per unit, the flat keys were the first unit's.
    if (!byGPS || !byGPS->is_object()) return flat;
    // Other units have entries but this one does not, so it starts empty. Falling back to the flat
    // keys here would give it another unit's file history.
    if (!byGPS->contains(*lists_.unit)) return {};
    const auto& entry = (*byGPS)[*lists_.unit];
    ImportState state;
    // Each field is tested on its own, so a malformed one reads as absent or empty without losing
    // the others.
    if (entry.contains(keys::currentStamp) && entry[keys::currentStamp].is_string())
        state.currentStamp = entry[keys::currentStamp].get<std::string>();
    state.waiting = stringSet(entry, keys::waitingFiles).value_or(std::set<std::string>{});
    state.skipped = stringSet(entry, keys::skippedFiles).value_or(std::set<std::string>{});
    state.imported = stringSet(entry, keys::importedFiles).value_or(std::set<std::string>{});
    return state;
}

// The counterpart of importState() and bound to the same choice of keys. With a unit ID only that
// unit's entry is replaced, and the entries of the others are carried over.
void ReadBuilder::storeImportState(const ImportState& state) {
    if (!lists_.unit) {
        if (state.currentStamp) settings_.set(keys::currentStamp, *state.currentStamp);
        settings_.setRaw(keys::waitingFiles, asArray(state.waiting));
        settings_.setRaw(keys::skippedFiles, asArray(state.skipped));
        settings_.setRaw(keys::importedFiles, asArray(state.imported));
        return;
    }
    auto byGPS = settings_.raw(keys::importStateByGPS).value_or(nlohmann::json::object());
    if (!byGPS.is_object()) byGPS = nlohmann::json::object();
    nlohmann::json entry = nlohmann::json::object();
    if (state.currentStamp) entry[keys::currentStamp] = *state.currentStamp;
    entry[keys::waitingFiles] = asArray(state.waiting);
    entry[keys::skippedFiles] = asArray(state.skipped);
    entry[keys::importedFiles] = asArray(state.imported);
    byGPS[*lists_.unit] = std::move(entry);
    settings_.setRaw(keys::importStateByGPS, std::move(byGPS));
}

// Lists the files other than Current.gpx and makes an item of each route and track, or one item
// for a file of waypoints alone. A file that did not parse is still listed, but gives no items.
// state is changed along the way, so a route sees what earlier routes of the same file have set;
// build() then stores what is left of it.
void ReadBuilder::items(bool asIs, bool stampChanged, ImportState& state) {
    std::set<std::string> plannerNames;
    for (const auto& r : lists_.planner) plannerNames.insert(r.route.name);
    for (std::size_t i = 0; i < snapshot_.files.size(); ++i) {
        const auto& content = snapshot_.files[i];
        if (isCurrent(content)) continue;
        const auto& parsed = read_.parsed[i];
        lists_.files.push_back(
            {content.file, content.data, parsed ? parsed->creator : std::nullopt});
        if (!parsed) continue;
        const kit::GPXFile& gpx = *parsed;
        const DeviceFile& file = content.file;
        const std::string& name = file.name;
        // The waypoints count as one part however many there are: 2 routes, 1 track and 5
        // waypoints make 4.
        const auto parts = static_cast<std::int64_t>(gpx.routes.size() + gpx.tracks.size() +
                                                     (gpx.waypoints.empty() ? 0 : 1));
        const std::string creator = gpx.creator.value_or("");
        // This status is used when nothing is known about an import. Files with the basecamp
        // status do not become waiting, so the test for skipped routes below passes them by.
        const auto fallback = kit::DeviceRules::lowerCased(name) == "temp.gpx" ||
                                      creator.find("Garmin Desktop App") != std::string::npos ||
                                      creator.find("BaseCamp") != std::string::npos
                                  ? DeviceItem::Status::basecamp
                                  : DeviceItem::Status::waiting;
        // An item is known by its name (and which of that name it is), not by its place in the
        // file: a route removed from the middle leaves the ids, ticks and selection of the rest.
        std::map<std::string, int> seenNames;
        // The counter tells parts of the same kind and name apart: two routes "Alps" in file F
        // become "F-rte-0-Alps" and "F-rte-1-Alps". The kind is part of the counter's key, so a
        // track "Alps" starts again at 0.
        const auto nameKey = [&](const char* kind, const std::string& partName) {
            return fmt::format("{}-{}-{}-{}", file.id, kind, seenNames[kind + partName]++,
                               partName);
        };
        for (std::size_t k = 0; k < gpx.routes.size(); ++k) {
            const Route& route = gpx.routes[k];
            DeviceItem item;
            item.id = nameKey("rte", route.name);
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
                // A route found in the planner marks its file as imported. If the route is not
                // there but the file was imported before, the trip has been deleted on the unit
                // since: it stays imported, with tripDeleted set, and is not offered as skipped.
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
                // The blocker is a planner route of which this one is a later version. The first
                // match in the planner's sorted order is enough, as the caption names just one.
                for (const auto& r : lists_.planner)
                    if (kit::RouteNames::isLaterVersion(route.name, r.route.name)) {
                        blocker = r.route.name;
                        break;
                    }
                // Three signs of a skip: an earlier version is in the planner, the file was marked
                // as skipped before, or it was already waiting at the last read and Current.gpx
                // has changed since, so the unit had its chance and did not take it. A file first
                // seen together with a new stamp stays waiting.
                if (item.status == DeviceItem::Status::waiting &&
                    (blocker || state.skipped.contains(name) ||
                     (stampChanged && state.waiting.contains(name)))) {
                    item.status = DeviceItem::Status::skipped;
                    state.skipped.insert(name);
                }
                if (item.status == DeviceItem::Status::skipped) {
                    item.blockedBy = blocker;
                    const auto known = read_.strays.find(kit::RouteNames::split(route.name).base);
                    const kit::PlannedLines::Strays strays =
                        known != read_.strays.end() ? known->second : kit::PlannedLines::Strays{};
                    // A pin within 50 m of a place remembered as a stray or banned for this
                    // route's base is taken to be a hold pin. The preview uses the list to say why
                    // the file was rejected.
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
                // A skipped file is listed here as well, so the next read finds it both in the
                // waiting set and in the skipped one.
                if (item.status == DeviceItem::Status::waiting ||
                    item.status == DeviceItem::Status::skipped)
                    waitingNow_.insert(name);
            }
            withItems_.insert(name);
            lists_.items.push_back(std::move(item));
        }
        for (std::size_t k = 0; k < gpx.tracks.size(); ++k) {
            const Track& track = gpx.tracks[k];
            DeviceItem item;
            item.id = nameKey("trk", track.name);
            item.file = file;
            item.kind = DeviceItem::Kind::track;
            item.index = static_cast<std::int64_t>(k);
            item.name = track.name;
            item.line = track.path();
            item.lengthKm = kit::Geo::lengthKm(item.line);
            item.partsInFile = parts;
            // Tracks play no part in the import state; their status depends only on how the unit
            // reads its folder.
            item.status = asIs ? DeviceItem::Status::onGPS : DeviceItem::Status::track;
            withItems_.insert(name);
            lists_.items.push_back(std::move(item));
        }
        // Waypoints become an item only when the file holds nothing else. Next to routes or tracks
        // they show up just in the count of parts.
        if (gpx.routes.empty() && gpx.tracks.empty() && !gpx.waypoints.empty()) {
            DeviceItem item;
            item.id = fmt::format("{}-wpt", file.id);
            item.file = file;
            item.kind = DeviceItem::Kind::stops;
            item.name = gpx.waypoints.size() == 1 ? std::string("1 stop")
                                                  : fmt::format("{} stops", gpx.waypoints.size());
            for (const auto& w : gpx.waypoints)
                item.points.push_back({w.coordinate, w.name, kit::RoutePointKind::via, {}});
            item.partsInFile = 1;
            item.status = DeviceItem::Status::stops;
            withItems_.insert(name);
            lists_.items.push_back(std::move(item));
        }
    }
}

// Every Route Planner base seen on this computer is kept, and those with a planned line noted:
// a trip that left the Route Planner and is neither waiting nor staged was deleted on the unit.
void ReadBuilder::basesSeen() {
    const auto stored = settings_.value<std::vector<std::string>>(keys::plannerBasesSeen)
                            .value_or(std::vector<std::string>{});
    lists_.basesSeen.insert(stored.begin(), stored.end());
    for (const auto& r : lists_.planner)
        lists_.basesNow.insert(kit::RouteNames::split(r.route.name).base);
    // The stored bases and the present ones are merged before saving, so this list only grows;
    // that is how a trip's absence can be noticed later.
    lists_.basesSeen.insert(lists_.basesNow.begin(), lists_.basesNow.end());
    settings_.set(keys::plannerBasesSeen,
                  std::vector<std::string>(lists_.basesSeen.begin(), lists_.basesSeen.end()));
    for (const auto& base : lists_.basesSeen)
        if (!lists_.basesNow.contains(base) && kit::LineStore::track(base))
            lists_.basesWithLine.insert(base);
}

}  // namespace

// Changes both arguments: the settings get the new state written back, and the read can lose its
// cut track bytes to the logs.
ReadLists ReadLists::build(ReadSnapshot& read, kit::Settings& settings,
                           const std::optional<std::string>& storagesCheckedFor) {
    return ReadBuilder(read, settings, storagesCheckedFor).build();
}

// The returned pair belongs together: the logs in the lists may own track bytes that were moved
// out of the read next to them.
std::pair<ReadSnapshot, ReadLists> ReadLists::parse(
    kit::DeviceSnapshot snapshot, kit::Settings& settings,
    const std::optional<std::string>& storagesCheckedFor) {
    ReadSnapshot read = ReadSnapshot::parse(std::move(snapshot));
    ReadLists lists = build(read, settings, storagesCheckedFor);
    return {std::move(read), std::move(lists)};
}

namespace {

// One slot for the whole program, created on first use. The address serves only as a key and is
// not followed. Nothing here locks, so handing over and taking must not run at the same time on
// different threads.
std::optional<std::pair<const ReadSnapshot*, ReadLists>>& handedOver() {
    static std::optional<std::pair<const ReadSnapshot*, ReadLists>> lists;
    return lists;
}

}  // namespace

// Replaces a result that nobody has taken. The read has to stay at the same address until takeFor
// is called; a copied or moved read no longer matches.
void ReadLists::handOver(const ReadSnapshot& read, ReadLists lists) {
    handedOver().emplace(&read, std::move(lists));
}

std::optional<ReadLists> ReadLists::takeFor(const ReadSnapshot& read) {
    auto& handed = handedOver();
    if (!handed) return std::nullopt;
    // The slot is emptied before the address is compared, so a result for another read is dropped,
    // not kept. Left in place, it could later match a new read that happens to get the same
    // address.
    auto taken = std::exchange(handed, std::nullopt);
    if (taken->first != &read) return std::nullopt;
    return std::move(taken->second);
}

// Loads the storages remembered for all units, has StorageMemory compare this unit's with those
// present, and writes the whole record back. When the comparison gives nothing, nothing is written
// either. A record that cannot be read, or a write that is refused, goes into the log, and the
// check still gives its answer.
std::optional<std::string> ReadLists::checkStorages(kit::Settings& settings,
                                                    const std::string& unit,
                                                    const std::vector<std::string>& present,
                                                    std::vector<PendingLogLine>& log) {
    const auto error = [&](std::string text) {
        log.push_back({PendingLogLine::Kind::error, {}, std::move(text)});
    };
    kit::StorageMemory::Seen seen;
    if (const auto stored = settings.raw(keys::storagesByGPS)) {
        try {
            const auto record =
                stored->is_string() ? nlohmann::json::parse(stored->get<std::string>()) : *stored;
            for (const auto& [id, names] : record.items())
                for (const auto& [name, count] : names.items())
                    seen[id][name] = count.get<std::uint32_t>();
        } catch (const std::exception& problem) {
            error(std::string("GPS storages: what was kept about them could not be read (") +
                  problem.what() + "); starting again");
            // Text that does not parse, or a count of the wrong type, can fail after some entries
            // were taken in. Clearing them keeps the comparison from running on half a record.
            seen.clear();
        }
    }
    const auto checked = kit::StorageMemory::check(seen, unit, present);
    if (!checked) return std::nullopt;
    nlohmann::json record = nlohmann::json::object();
    for (const auto& [id, names] : checked->seen)
        for (const auto& [name, count] : names) record[id][name] = count;
    // Kept as the object itself; the text form an earlier build wrote still reads.
    if (!settings.setRaw(keys::storagesByGPS, record))
        error("GPS storages: could not keep them (" +
              settings.lastProblem().value_or("the settings file was not written") +
              "); a missing card may go unsaid next time");
    return checked->message;
}

// Compares a planner route with the planned line kept under its base name and fills in what the
// previews and the fix need. Without such a line it returns with no check, reference or strays,
// and plannerPreview then says only whether the GPS has calculated the route.
PlannerRoute ReadLists::checked(PlannerRoute route, std::vector<std::string> missing,
                                std::int64_t addOnMaps) {
    route.missingMaps = std::move(missing);
    const auto split = kit::RouteNames::split(route.route.name);
    const auto store = kit::LineStore::store();
    // The larger of the stored count and what the name shows: version 3 means at least 2 fixes,
    // even when the store on this computer knows of none.
    route.fixes = std::max(store.fixCount(split.base), split.version - 1);
    const auto line = kit::LineStore::track(split.base);
    if (!line) return route;
    route.reference = line->path();
    route.check = kit::RouteChecker::check(route.route, route.reference);
    // A map is suggested only once the simpler causes are ruled out: no add-on map is on the unit,
    // none was missing at import, and after two fixes the route still does not follow the line.
    if (addOnMaps == 0 && route.missingMaps.empty() && route.fixes >= 2 && route.check &&
        !route.check->follows())
        route.mapAdvice = kit::MapCatalog::mapsAlong(route.reference);
    // With a map missing at import, the strays come from the map and not from the pins, so they
    // are neither remembered nor offered as places for new ones.
    if (route.missingMaps.empty() && route.check && !route.check->strays.empty()) {
        store.rememberStrays(split.base, route.check->strays);
        const auto banned = store.strays(split.base).banned;
        route.usableStrays.clear();
        for (const auto& stray : route.check->strays)
            if (std::none_of(banned.begin(), banned.end(), [&](const Coordinate& b) {
                    // A stray 0.3 km from a banned place is dropped, one at 0.6 km stays. If none
                    // stays, usableStrays is empty while the check still has strays, which is how
                    // holdAdvice knows that pins were tried and rejected.
                    return kit::Geo::distanceKm(stray, b) < 0.5;
                }))
                route.usableStrays.push_back(stray);
    }
    // Asked here, in the read, rather than by every row that shows the route.
    if (route.check && !route.check->follows() && !route.usableStrays.empty())
        route.lineHasStops = store.hasStops(split.base);
    return route;
}

}  // namespace pathwright::app
