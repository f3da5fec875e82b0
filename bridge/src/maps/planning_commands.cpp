// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/planning_commands.h"

#include <filesystem>
#include <vector>

#include "maps/planning_maps.h"
#include "maps/road_map_reader.h"

namespace pathwright::bridge::maps {
namespace fs = std::filesystem;
using core::maps::PlanningMap;
using core::maps::PlanningMaps;

namespace {

// Turns the store's outcome into a call's answer. An error becomes a failure carrying the store's
// own error. A PlanningMap needs its toJson, while other results go straight into a JSON value;
// the choice is made at compile time, so a type needs to support only its own branch.
template <class T>
call::Answer answerOf(core::maps::Outcome<T> outcome) {
    if (!outcome) return call::Failure{std::move(outcome).error()};
    if constexpr (std::is_same_v<T, PlanningMap>) {
        return core::maps::toJson(*outcome);
    } else {
        return call::Json(*outcome);
    }
}

// The store's changes that take the folder and a whole map.
template <class T>
call::Answer withMap(const call::Request& request,
                     core::maps::Outcome<T> (PlanningMaps::*change)(const PlanningMap&) const) {
    // The folder is read before the map, so when both are bad the caller hears about the folder.
    const auto folder = request.text("folder");
    if (!folder) return folder.failure();
    const auto map = request.record("map", &core::maps::readPlanningMap);
    if (!map) return map.failure();
    // The member pointer is the only thing in which move, leave and remove differ. The store is
    // built from the folder for this one call, so these commands share no store object between
    // calls.
    return answerOf((PlanningMaps(*folder).*change)(*map));
}

}  // namespace

call::Answer all(const call::Request& request) {
    const auto folder = request.text("folder");
    if (!folder) return folder.failure();
    // Each entry pairs the stored map with a presence check made during this call, so a map whose
    // file has gone is still listed, with "present" false.
    call::Json list = call::Json::array();
    for (const PlanningMap& map : PlanningMaps(*folder).all())
        list.push_back(
            {{"map", core::maps::toJson(map)}, {"present", PlanningMaps::isPresent(map)}});
    return list;
}

call::Answer present(const call::Request& request) {
    // The folder is part of every call of the group, though whether a map is there needs none.
    const auto folder = request.text("folder");
    if (!folder) return folder.failure();
    const auto map = request.record("map", &core::maps::readPlanningMap);
    if (!map) return map.failure();
    return PlanningMaps::isPresent(*map);
}

call::Answer add(const call::Request& request) {
    const auto folder = request.text("folder");
    if (!folder) return folder.failure();
    const auto path = request.text("path");
    if (!path) return path.failure();
    // The request's progress goes along with the shared reader, so the store can report while it
    // works. An error from the store comes back as a failure through answerOf.
    return answerOf(PlanningMaps(*folder).add(*path, RoadMapReader::shared(), request.progress()));
}

call::Answer move(const call::Request& request) {
    return withMap(request, &PlanningMaps::moveIntoFolder);
}

call::Answer leave(const call::Request& request) {
    return withMap(request, &PlanningMaps::leaveInPlace);
}

call::Answer remove(const call::Request& request) {
    return withMap(request, &PlanningMaps::remove);
}

call::Answer installed(const call::Request& request) {
    const auto folders = request.texts("folders");
    if (!folders) return folders.failure();
    // The texts become paths in the order they were sent; an empty list is accepted and gives no
    // paths.
    const std::vector<fs::path> paths(folders->begin(), folders->end());
    return core::maps::installedMaps(paths, RoadMapReader::shared());
}

call::Answer size(const call::Request& request) {
    const auto path = request.text("path");
    if (!path) return path.failure();
    return core::maps::sizeOf(*path);
}

call::Answer unusable(const call::Request& request) {
    const auto path = request.text("path");
    if (!path) return path.failure();
    const core::img::MapRefusal refusal = RoadMapReader::shared().refusal(*path);
    // The reader also answers none for a file that is not an IMG and for a container that does not
    // open. Null therefore means that no refusal was found, not that the map was opened.
    if (refusal == core::img::MapRefusal::none) return nullptr;
    // Both flags compare the same value, so at most one of them is true.
    return call::Json{{"locked", refusal == core::img::MapRefusal::locked},
                      {"nt", refusal == core::img::MapRefusal::ntFormat}};
}

call::Table planningCommands() {
    static constexpr call::Command names[] = {
        {"maps.all", all},
        {"maps.present", present},
        {"maps.add", add},
        {"maps.move", move},
        {"maps.leave", leave},
        {"maps.remove", remove},
        {"maps.installed", installed},
        {"maps.size", size},
        {"maps.unusable", unusable},
    };
    return {"maps.", call::Step::own, names};
}

}  // namespace pathwright::bridge::maps
