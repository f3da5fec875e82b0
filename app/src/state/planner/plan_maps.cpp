// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/planner/plan_maps.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <set>

#include "async/background.h"
#include "log/app_log.h"
#include "maps/road_map.h"
#include "platform/file_dialogs.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/places.h"
#include "state/planner/leg_work.h"
#include "state/planner/planner.h"

namespace pathwright::app {

using kit::AppLog;
using kit::PlanningMap;
using kit::PlanningMaps;

// Keeps the list of maps to plan on, decides which one is in use, and fills the plan at start. The
// map library holds the list: when maps are loaded, added, kept, moved or removed, the list is
// read from it again into PlanState. Choosing a map goes through follow, which also drops the
// opened road map. Whether a file is present or unusable is remembered by path and brought up to
// date by a background read. Loading, adding and moving raise mapFilesGeneration, so that a read
// started before them cannot overwrite newer answers.
std::string standardPath(const std::string& path) {
    const QString text = QString::fromStdString(path);
    return QDir::cleanPath(QFileInfo(text).absoluteFilePath()).toStdString();
}

std::string unusableReason(MapReason reason) {
    return reason == MapReason::newerFormat ? "in Garmin's newer NT format" : "locked by its maker";
}

namespace {

// A library that cannot be read counts as one without maps, so callers need no error path of their
// own.
std::vector<PlanningMap> listed(const PlanningMaps& maps) {
    auto all = maps.all();
    return all ? std::move(*all) : std::vector<PlanningMap>{};
}

std::set<std::string> standardPaths(const std::vector<PlanningMap>& maps) {
    std::set<std::string> paths;
    for (const auto& map : maps) paths.insert(standardPath(map.path));
    return paths;
}

// The map in use becomes `id`, forgetting the opened road map. The observer makes the drawn map
// follow a new id; the same id may name a file that has moved since, so it follows then too.
void follow(AppModel& model, std::optional<Uuid> id) {
    // Compared before setPlanMapID writes the id; afterwards the two would be equal whatever
    // happened.
    const bool same = model.planner().state().planMapID == id;
    model.planner().edit([](PlanState& s) { s.roadMap.reset(); });
    model.planner().setPlanMapID(id);
    if (same) model.drawnMap().garminMapChanged();
}

// A bundle is one map: a file picked inside one stands for the bundle.
std::filesystem::path wholeBundle(const std::filesystem::path& chosen) {
    // Walks up from the chosen path and stops at the first bundle folder:
    // /maps/Alps.GMAP/Product1/a.img gives /maps/Alps.GMAP. A trailing slash does no harm, as that
    // step has no extension and its parent is the folder itself.
    for (auto at = chosen; !at.empty() && at != at.root_path(); at = at.parent_path()) {
        std::string extension = at.extension().string();
        for (auto& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // With an error code is_directory does not throw: a path that cannot be looked at counts
        // as no folder, and the walk goes on. A plain file with such an extension is no bundle
        // either.
        std::error_code ignored;
        if ((extension == ".gmapi" || extension == ".gmap") &&
            std::filesystem::is_directory(at, ignored))
            return at;
    }
    // No bundle on the way up, so the file or folder is taken just as it was picked.
    return chosen;
}

}  // namespace

// The pointer leads into planMaps and is dead once that list is replaced, so copy the map before
// any edit that lists the maps again. Null when no id is set, and also when the id is no longer in
// the list.
const PlanningMap* Planner::planMap() const {
    if (!plan_.planMapID) return nullptr;
    for (const auto& map : plan_.planMaps)
        if (map.id == *plan_.planMapID) return &map;
    return nullptr;
}

bool Planner::planMapPresent() const {
    const PlanningMap* map = planMap();
    return map && mapPresent(*map);
}

// None has two meanings here: the file is there, or no map is in use at all.
std::optional<PlanningMap> Planner::planMapMissing() const {
    const PlanningMap* map = planMap();
    if (!map || mapPresent(*map)) return std::nullopt;
    return *map;
}

// Answers from presentMaps when the path is known and looks at the disk only the first time. A
// file that vanishes later is therefore still called present until refreshMapFiles or
// firstUsableMap looks again.
bool Planner::mapPresent(const PlanningMap& map) const {
    if (const auto known = plan_.presentMaps.find(map.path); known != plan_.presentMaps.end())
        return known->second;
    const bool present = plan_.planningMaps->isPresent(map);
    plan_.presentMaps[map.path] = present;
    return present;
}

// The answer that may be asked for while painting: it never reads a map's format itself. None can
// mean usable, missing or not yet known, so ask mapPresent as well where a missing file matters.
std::optional<kit::PlanningMaps::Unusable> Planner::unusable(const PlanningMap& map) {
    if (const auto known = plan_.unusableMaps.find(map.path); known != plan_.unusableMaps.end())
        return known->second;
    if (!mapPresent(map)) {
        // A missing file has no format to read, so it is remembered without a reason and no
        // background read is started for it.
        plan_.unusableMaps[map.path] = std::nullopt;
        return std::nullopt;
    }
    // Reading the file is for the pool: a paint shows the map as usable until the answer is back.
    if (plan_.mapFilesAsking == 0) refreshMapFiles();
    // Not remembered, so that later calls keep looking until the background read has filled in
    // this path. While mapFilesAsking is above 0 they start no second read.
    return std::nullopt;
}

// Unlike unusable, this reads the file on the calling thread when the answer is not known, and
// remembers it. It is for the few moments when a map has to be chosen or logged at once.
std::optional<kit::PlanningMaps::Unusable> Planner::unusableNow(const PlanningMap& map) {
    if (const auto known = plan_.unusableMaps.find(map.path); known != plan_.unusableMaps.end())
        return known->second;
    std::optional<PlanningMaps::Unusable> answer;
    if (mapPresent(map)) answer = PlanningMaps::unusable(map.path);
    plan_.unusableMaps[map.path] = answer;
    return answer;
}

// Takes the first map in list order whose file is there and whose format can be used; none when no
// map passes both tests.
std::optional<PlanningMap> Planner::firstUsableMap() {
    // Asked when a map is to be picked, so each file is looked at now, not as last known.
    const auto maps = plan_.planMaps;
    // Only presence is forgotten, so mapPresent has to ask the library again. A format answer
    // already in unusableMaps is used as it stands.
    for (const auto& map : maps) plan_.presentMaps.erase(map.path);
    for (const auto& map : maps)
        if (mapPresent(map) && !unusableNow(map)) return map;
    return std::nullopt;
}

// Looks at each listed file and at Garmin's folder in the background, then puts the answers into
// the plan on return. The work gets its own copy of the list, so the plan may change meanwhile.
void Planner::refreshMapFiles() {
    model_.assertMain();
    struct Files {
        std::map<std::string, bool> present;
        std::map<std::string, std::optional<PlanningMaps::Unusable>> unusable;
        std::vector<std::filesystem::path> installed;
    };
    // Remembered to tell a late answer: asked at generation 3, it is dropped if a map added
    // meanwhile has made it 4. addPlanMap then starts a read of its own, so nothing stays unknown.
    const std::uint64_t asked = plan_.mapFilesGeneration;
    ++plan_.mapFilesAsking;
    Background::run(
        &model_, "looking at the map files",
        [library = plan_.planningMaps, maps = plan_.planMaps] {
            Files files;
            for (const auto& map : maps) {
                // Presence comes first, so that the format is read only from a file that is there.
                const bool present = library->isPresent(map);
                files.present[map.path] = present;
                files.unusable[map.path] =
                    present ? PlanningMaps::unusable(map.path) : std::nullopt;
            }
            files.installed = PlanningMaps::installedByGarmin(PlanningMaps::defaultGarminFolder());
            return files;
        },
        [this, asked](Background::Value<Files> value) {
            // Counted down before the early return below. Otherwise one failed or late read would
            // keep the count above 0, and unusable would never start another.
            --plan_.mapFilesAsking;
            // A failed read, or one older than an answer given since, keeps what is known.
            if (!value || asked != plan_.mapFilesGeneration) return;
            const Files& files = *value;
            const PlanningMap* inUse = planMap();
            // Taken before the edit overwrites presentMaps, as it is compared with the new answer
            // further down.
            const bool wasPresent = inUse && mapPresent(*inUse);
            // An empty garminInstalled differs from any list, even an empty one, so the first
            // answer counts as a change.
            bool changed = plan_.garminInstalled != files.installed;
            for (const auto& [path, present] : files.present) {
                const auto known = plan_.presentMaps.find(path);
                changed = changed || known == plan_.presentMaps.end() || known->second != present;
            }
            for (const auto& [path, why] : files.unusable) {
                const auto known = plan_.unusableMaps.find(path);
                changed = changed || known == plan_.unusableMaps.end() || known->second != why;
            }
            // An answer that tells nothing new ends here, without an edit, a redraw of the map or
            // new work on the legs.
            if (!changed) return;
            model_.planner().edit([&](PlanState& s) {
                for (const auto& [path, present] : files.present) s.presentMaps[path] = present;
                for (const auto& [path, why] : files.unusable) s.unusableMaps[path] = why;
                s.garminInstalled = files.installed;
            });
            inUse = planMap();
            // Only a change for the map in use matters to the drawn map and the legs. Other maps
            // that come or go just change the lists.
            if (inUse && mapPresent(*inUse) != wasPresent) {
                // The file has come back, so whatever was opened before is forgotten and the map
                // is opened afresh.
                if (!wasPresent) model_.planner().edit([](PlanState& s) { s.roadMap.reset(); });
                model_.drawnMap().garminMapChanged();
                workOutLegs();
            }
        });
}

// With no map in use the id is empty and equals none of them, so the whole list comes back.
std::vector<PlanningMap> Planner::otherPlanMaps() const {
    std::vector<PlanningMap> others;
    for (const auto& map : plan_.planMaps)
        if (map.id != plan_.planMapID) others.push_back(map);
    return others;
}

std::vector<std::filesystem::path> Planner::garminMapsNotListed() const {
    // Garmin's folder is read here only if no answer is held yet; after that loadPlan and
    // refreshMapFiles keep garminInstalled up to date.
    if (!plan_.garminInstalled) {
        plan_.garminInstalled =
            PlanningMaps::installedByGarmin(PlanningMaps::defaultGarminFolder());
    }
    // Both sides are compared in standard form, so that /Maps/./A.gmap and /Maps/A.gmap count as
    // the same map.
    const auto known = standardPaths(plan_.planMaps);
    std::vector<std::filesystem::path> found;
    for (const auto& url : *plan_.garminInstalled)
        if (!known.contains(standardPath(url.string()))) found.push_back(url);
    return found;
}

namespace {

// The trip files the store leaves out, looked for only when the folder holds more than it read.
std::vector<kit::TripStore::LeftOut> leftOutTrips(const kit::TripStore& store, std::size_t read) {
    std::size_t files = 0;
    std::error_code error;
    // The error code keeps a missing or unreadable folder from throwing: the loop ends and only
    // the files seen so far are counted.
    for (std::filesystem::directory_iterator entry(store.folder(), error), end;
         !error && entry != end; entry.increment(error)) {
        std::string extension = entry->path().extension().string();
        for (auto& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension == ".json") ++files;
    }
    // With 4 trips read and 4 .json files nothing was left out, and the store need not be asked. A
    // fifth file makes it worth asking.
    if (files <= read) return {};
    auto found = store.leftOut();
    return found ? *std::move(found) : std::vector<kit::TripStore::LeftOut>{};
}

// A damaged trip must not pass for an empty plan: the window says which file it left out.
std::optional<std::string> leftOutText(const std::vector<kit::TripStore::LeftOut>& files) {
    if (files.empty()) return std::nullopt;
    // The folder is taken from the first file alone, so the files passed in must all lie in one
    // folder.
    const std::string folder = loggedPath(files.front().file.parent_path().string());
    if (files.size() == 1)
        return "The trip " + files.front().file.filename().string() + " in " + folder +
               " could not be read (" + files.front().reason +
               "), so it is left out of the plan. The file is kept as it is.";
    std::string names;
    for (const auto& file : files)
        names += (names.empty() ? "" : ", ") + file.file.filename().string();
    return std::to_string(files.size()) + " trips in " + folder +
           " could not be read, so they are left out of the plan: " + names +
           ". The files are kept as they are.";
}

}  // namespace

// Fills the plan from the stores, then settles the map in use. The order matters: the maps found
// in Garmin's folder are added before the list is read, and the list must be in place before
// planMap can find the id in it.
void Planner::loadPlan() {
    model_.assertMain();
    // Kept so that a notice put up by loadPlaces can be told from one that was already showing.
    const std::optional<Notice> before = model_.notice();
    SavedPlaces(model_).loadPlaces();
    auto trips = plan_.tripStore->all();
    std::vector<kit::TripStore::LeftOut> untold;
    // When the trips could not be read at all the count is 0, so any .json file makes the store be
    // asked. Files in toldLeftOut were reported before and are not reported again.
    for (auto& file : leftOutTrips(*plan_.tripStore, trips ? trips->size() : 0))
        if (!plan_.toldLeftOut.contains(file.file.string())) untold.push_back(std::move(file));
    if (const auto text = leftOutText(untold)) {
        model_.planner().edit([&](PlanState& s) {
            for (const auto& file : untold) s.toldLeftOut.insert(file.file.string());
        });
        // One card for both stores when the places could not be read either.
        const std::optional<Notice> places =
            model_.notice() != before ? model_.notice() : std::nullopt;
        model_.show(places ? places->text + " " + *text : *text, true,
                    untold.size() == 1
                        ? std::optional<std::string>(untold.front().file.string())
                        : std::optional<std::string>(untold.front().file.parent_path()));
    }
    const PlanningMaps& library = *plan_.planningMaps;
    auto maps = listed(library);
    const auto known = standardPaths(maps);
    auto installed = PlanningMaps::installedByGarmin(PlanningMaps::defaultGarminFolder());
    for (const auto& url : installed) {
        // Without this a map already listed would be added again at each start.
        if (known.contains(standardPath(url.string()))) continue;
        auto added = library.add(url);
        // A map the library refuses is passed over, and the rest are still tried.
        if (!added) continue;
        // Garmin's own maps stay where Garmin's software keeps them: no keep question.
        if (library.leaveInPlace(*added))
            AppLog::note("planning: found the map " + added->name + " in Garmin's Maps folder");
    }
    model_.planner().edit([&](PlanState& s) {
        // If the trips could not be read, those already in the plan stay rather than being
        // replaced by none.
        if (trips) s.trips = std::move(*trips);
        s.planMaps = listed(library);
        // The start looks at every file again.
        s.presentMaps.clear();
        s.unusableMaps.clear();
        s.garminInstalled = std::move(installed);
        ++s.mapFilesGeneration;
    });
    // The id in use is kept only if it is listed and its file is there. Otherwise the first usable
    // map takes over, and failing that the first in the list, even if its file is missing or
    // unusable. With an empty list there is no map.
    std::optional<Uuid> id = plan_.planMapID;
    if (!planMap() || !planMapPresent()) {
        id.reset();
        if (const auto usable = firstUsableMap())
            id = usable->id;
        else if (!plan_.planMaps.empty())
            id = plan_.planMaps.front().id;
    }
    follow(model_, id);
    if (const PlanningMap* map = planMap())
        if (const auto why = unusableNow(*map))
            AppLog::note("planning: the map to plan on, " + map->name + ", is " +
                         unusableReason(*why == PlanningMaps::Unusable::newerFormat
                                            ? MapReason::newerFormat
                                            : MapReason::locked) +
                         ": it cannot be planned on, drawn or searched");
    // What the start did not read (the other maps' formats) is read off the main thread.
    refreshMapFiles();
}

void Planner::choosePlanMap() {
    model_.assertMain();
    FileRequest request;
    request.kind = FileRequest::Kind::fileOrFolder;
    request.acceptLabel = QStringLiteral("Plan on This Map");
    request.message = QStringLiteral(
        "Choose the map you downloaded: a .gmapi or .gmap (Duneway's Mac download, "
        "Freizeitkarte, OpenMTBMap), the folder its Windows installer filled, or its .img");
    const QString installed = QString::fromStdString(PlanningMaps::defaultGarminFolder().string());
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Neither folder there: the dialog starts where it chooses.
    if (QFileInfo(installed).isDir())
        request.directory = installed;
    else if (QFileInfo(downloads).isDir())
        request.directory = downloads;
    FileDialogs::current().ask(
        request, [this, alive = QPointer<AppModel>(&model_)](const QStringList& paths) {
            // The answer comes later: the model may be gone by then, and a cancelled dialog gives
            // no paths.
            if (!alive || paths.isEmpty()) return;
            addPlanMap(wholeBundle(paths.front().toStdString()));
        });
}

void Planner::addPlanMap(const std::filesystem::path& url) {
    model_.assertMain();
    auto added = plan_.planningMaps->add(url);
    // A path that ends in a slash has an empty filename, so /maps/Alps.gmap/ is named by its
    // parent path, as Alps.gmap.
    const std::string file =
        url.filename().empty() ? url.parent_path().filename().string() : url.filename().string();
    if (!added) {
        AppLog::error("planning: " + file + " was not taken as a map: " + added.error().text());
        model_.show(file + ": " + added.error().text(), true, std::nullopt);
        return;
    }
    const PlanningMap map = *added;
    model_.planner().edit([&](PlanState& s) {
        s.planMaps = listed(*s.planningMaps);
        // Just read from there; a map added again at its path may be another file.
        s.presentMaps[map.path] = true;
        s.unusableMaps.erase(map.path);
        ++s.mapFilesGeneration;
    });
    // Comes after the list was read again, because planMap looks the id up there and would find
    // nothing for a new map.
    follow(model_, map.id);
    AppLog::note("planning: " + map.name + " at " + loggedPath(map.path) +
                 " is the map to plan on");
    // Sets the map the keep question is about; a map whose question was answered before is not
    // asked about again.
    if (!map.keepAnswered) model_.planner().edit([&](PlanState& s) { s.keepingMap = map; });
    tryStraightLegsAgain();
    // Its format, and the other files as they are now, off the main thread.
    refreshMapFiles();
}

// Adds the map like any other, then answers the keep question itself. addPlanMap returns nothing,
// so the map is found again by its path; if adding failed and none matches, nothing more happens.
void Planner::addGarminMap(const std::filesystem::path& url) {
    addPlanMap(url);
    const std::string wanted = standardPath(url.string());
    for (const auto& map : plan_.planMaps)
        if (standardPath(map.path) == wanted) {
            if (!map.keepAnswered) {
                model_.planner().edit([](PlanState& s) { s.keepingMap.reset(); });
                leaveMapInPlace(map);
            }
            // The loop has to end here: leaveMapInPlace has replaced planMaps, the very list being
            // walked.
            return;
        }
}

void Planner::use(const Uuid& planMap) {
    model_.assertMain();
    // Choosing the map already in use is not idle: follow still drops the opened road map and has
    // the map drawn again.
    follow(model_, planMap);
    tryStraightLegsAgain();
    // Chosen as last known: a file gone since the menu was filled is noticed when this is back.
    refreshMapFiles();
}

void Planner::removePlanMap() {
    model_.assertMain();
    const PlanningMap* inUse = planMap();
    if (!inUse) return;
    // A copy, since the list that inUse points into is replaced below while the name and path are
    // still needed for the messages.
    const PlanningMap map = *inUse;
    const auto trashed = plan_.planningMaps->remove(map);
    // On failure nothing in the plan has changed yet, so the map simply stays in use.
    if (!trashed) {
        model_.show(map.name + " could not be removed: " + trashed.error().sentence(), true,
                    std::nullopt);
        return;
    }
    AppLog::note("planning: no longer plans on " + map.name + " (" + loggedPath(map.path) + ")");
    model_.planner().edit([&](PlanState& s) {
        s.roadMap.reset();
        s.planMaps = listed(*s.planningMaps);
    });
    // The next map is the first usable one, else the first whose file is at least there, else
    // none. Unlike at start, a map with a missing file is not chosen.
    std::optional<Uuid> next;
    if (const auto usable = firstUsableMap()) {
        next = usable->id;
    } else {
        for (const auto& other : plan_.planMaps)
            if (mapPresent(other)) {
                next = other.id;
                break;
            }
    }
    follow(model_, next);
    // The open question may be about the map just removed.
    model_.planner().edit([](PlanState& s) { s.keepingMap.reset(); });
    const std::string folder = loggedPath(std::filesystem::path(map.path).parent_path().string());
    // The value tells where the file went: true when it was in the app's folder and is now in the
    // Trash, false when it was left where it is.
    model_.show(
        *trashed
            ? map.name +
                  " is no longer the map to plan on. Its file was in the app's Maps folder "
                  "and is now in the Trash, if you want it back."
            : map.name + " is no longer the map to plan on. Its file is still in " + folder + ".",
        false, std::nullopt);
}

void Planner::leaveMapInPlace(const PlanningMap& given) {
    model_.assertMain();
    // The sheet passes keepingMap itself, which is cleared first.
    const PlanningMap map = given;
    model_.planner().edit([](PlanState& s) { s.keepingMap.reset(); });
    (void)plan_.planningMaps->leaveInPlace(map);
    // Read again whether or not the library took the answer, so that the plan shows what the
    // library holds.
    model_.planner().edit([](PlanState& s) { s.planMaps = listed(*s.planningMaps); });
}

void Planner::moveMapIntoAppFolder(const PlanningMap& given) {
    model_.assertMain();
    // The sheet passes keepingMap itself, which is cleared first.
    const PlanningMap map = given;
    model_.planner().edit([](PlanState& s) { s.keepingMap.reset(); });
    model_.setWorking(std::string("Moving the map"));
    Background::run(
        &model_, "moving the map",
        [library = plan_.planningMaps, map] { return library->moveIntoFolder(map); },
        [this, map](auto value) {
            // Cleared before the result is looked at, so that the working sign goes away after a
            // failure too.
            model_.setWorking(std::nullopt);
            std::string failure;
            // There are two layers of failure: the outer one when the background work itself
            // failed, the inner one when the move was refused. The inner may be looked at only if
            // the outer holds a value.
            if (!value)
                failure = value.error().message;
            else if (!*value)
                failure = value->error().sentence();
            if (!value || !*value) {
                AppLog::error("planning: could not move " + map.name + ": " + failure);
                model_.show("The map could not be moved: " + failure + " It stays where it is.",
                            true, std::nullopt);
                return;
            }
            const PlanningMap moved = **value;
            model_.planner().edit([&](PlanState& s) {
                s.planMaps = listed(*s.planningMaps);
                // The road map was opened from the old path, so it is dropped and opened again
                // from the new one.
                s.roadMap.reset();
                s.presentMaps[moved.path] = true;
                // A background read still under way looked at the old path; raising the generation
                // makes its answer be ignored.
                ++s.mapFilesGeneration;
            });
            // Called directly because the id in use is not set here, so nothing else would tell
            // the drawn map that the file has moved.
            model_.drawnMap().garminMapChanged();
            AppLog::note("planning: moved " + moved.name + " to " + loggedPath(moved.path));
            model_.show(moved.name +
                            " now lives in the app's Maps folder, where it will not be tidied "
                            "away.",
                        false, moved.path);
            workOutLegs();
        });
}

}  // namespace pathwright::app
