// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/planning_maps.h"

#include "bridge/bridge.h"
#include "bridge/logged_call.h"
#include "bridge/shared_code_log.h"
#include "maps/progress_call.h"
#include "maps/road_map.h"
#include "support/app_folders.h"

namespace pathwright::kit {
namespace {

// One element of maps.all; its "present" is not read here.
struct Listed {
    // Turns the core's maps.* commands into methods that send a folder, a path or a map as JSON
    // and decode the reply. The way of calling decides what a failure becomes: Bridge::tryCall
    // hands it back, loggedCall leaves an empty optional that the questions turn into false, an
    // empty list or nothing, and progressCall serves add, which rewords the error as a
    // RoadMapError. PlanningMap's codec carries the record in both directions.
    PlanningMap map;
};

}  // namespace

template <>
struct Codec<Listed> {
    // This specialisation has to stand before all(), whose tryCall would otherwise use the general
    // Codec for Listed. Only decode is needed, since a Listed is never sent.
    static Listed decode(const Json& value) {
        return {fields::required<PlanningMap>(fields::object(value, "Listed"), "map")};
    }
};

CoreResult<std::vector<PlanningMap>> PlanningMaps::all() const {
    auto listed = Bridge::tryCall<std::vector<Listed>>(
        "maps.all", {{"folder", Bridge::value(folder.string())}});
    if (!listed) return std::move(listed).error();
    std::vector<PlanningMap> maps;
    maps.reserve(listed->size());
    for (const Listed& element : *listed) maps.push_back(element.map);
    return maps;
}

// False also stands for a failed call, so it does not prove that the map is gone.
bool PlanningMaps::isPresent(const PlanningMap& map) const {
    return loggedCall<bool>("maps.present", {{"folder", Bridge::value(folder.string())},
                                             {"map", Bridge::value(map)}})
        .value_or(false);
}

base::Result<PlanningMap, RoadMapError> PlanningMaps::add(
    const std::filesystem::path& url, const std::function<void(double)>& progress) const {
    // The lambda decodes the raw answer text inside progressCall, so a malformed answer comes back
    // as a failure too and ends as cannotOpen like the rest.
    auto added = progressCall<PlanningMap>(
        "maps.add",
        {{"folder", Bridge::value(folder.string())}, {"path", Bridge::value(url.string())}},
        progress, [](const std::string& text) { return Bridge::decode<PlanningMap>(text); });
    // The user reads why the map cannot be planned on, whatever stopped it.
    if (!added) return RoadMapError(RoadMapError::Case::cannotOpen, added.error().message);
    return std::move(added).value();
}

// Shared by the two commands that take a folder and a map and answer with the map's new record.
// `map` itself stays as it was, so the caller must go on with the returned one.
CoreResult<PlanningMap> PlanningMaps::changed(std::string_view command,
                                              const PlanningMap& map) const {
    return Bridge::tryCall<PlanningMap>(
        command, {{"folder", Bridge::value(folder.string())}, {"map", Bridge::value(map)}});
}

CoreResult<PlanningMap> PlanningMaps::moveIntoFolder(const PlanningMap& map) const {
    return changed("maps.move", map);
}

CoreResult<PlanningMap> PlanningMaps::leaveInPlace(const PlanningMap& map) const {
    return changed("maps.leave", map);
}

CoreResult<bool> PlanningMaps::remove(const PlanningMap& map) const {
    return Bridge::tryCall<bool>(
        "maps.remove", {{"folder", Bridge::value(folder.string())}, {"map", Bridge::value(map)}});
}

std::vector<std::filesystem::path> PlanningMaps::installedByGarmin(
    const std::filesystem::path& garminFolder) {
    // The command takes a list of folders, hence the vector around the single one.
    const auto paths = loggedCall<std::vector<std::string>>(
        "maps.installed", {{"folders", Bridge::value(std::vector{garminFolder.string()})}});
    if (!paths) return {};
    return {paths->begin(), paths->end()};
}

std::filesystem::path PlanningMaps::defaultGarminFolder() {
    // The step to the parent leaves the app's own data folder for the one it shares with other
    // programs.
    return AppFolders::data().parent_path() / "Garmin" / "Maps";
}

std::optional<PlanningMaps::Unusable> PlanningMaps::unusable(const std::filesystem::path& url) {
    const auto answer = loggedCall<Json>("maps.unusable", {{"path", Bridge::value(url.string())}});
    // A null reply means the planner can use the map; a failed call, already logged, ends in the
    // same answer.
    if (!answer || answer->is_null()) return std::nullopt;
    // The reply was fetched as plain Json, so its fields are read outside loggedCall and a
    // malformed one must be caught and logged here.
    try {
        const Json& o = fields::object(*answer, "Unusable");
        const bool locked = fields::required<bool>(o, "locked");
        // Read only so that a reply without this field is rejected; the choice below rests on
        // `locked` alone.
        fields::required<bool>(o, "nt");
        return locked ? Unusable::locked : Unusable::newerFormat;
    } catch (const std::exception& error) {
        SharedCodeLog::failed("maps.unusable", error);
        return std::nullopt;
    }
}

std::optional<std::int64_t> PlanningMaps::size(const std::filesystem::path& url) {
    return loggedCall<std::int64_t>("maps.size", {{"path", Bridge::value(url.string())}});
}

Json Codec<PlanningMap>::encode(const PlanningMap& map) {
    return {{"id", map.id.text()},
            {"name", map.name},
            {"path", map.path},
            {"bytes", map.bytes},
            {"inAppFolder", map.inAppFolder},
            {"keepAnswered", map.keepAnswered}};
}

PlanningMap Codec<PlanningMap>::decode(const Json& value) {
    const Json& o = fields::object(value, "PlanningMap");
    // Filled by position: `inAppFolder` and `keepAnswered` are both bool, so swapping them would
    // compile and mix up their meaning.
    return {fields::required<Uuid>(o, "id"),          fields::required<std::string>(o, "name"),
            fields::required<std::string>(o, "path"), fields::required<std::int64_t>(o, "bytes"),
            fields::required<bool>(o, "inAppFolder"), fields::required<bool>(o, "keepAnswered")};
}

}  // namespace pathwright::kit
