// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "bridge/bridge.h"
#include "bridge/codec.h"

namespace pathwright::kit {

class RoadMapError;

/// One map the planner may route on, as the core's library of maps keeps it.
struct PlanningMap {
    Uuid id;
    std::string name;
    std::string path;  ///< absolute path of the map's file or folder
    std::int64_t bytes = 0;
    bool inAppFolder = false;   ///< it lies in the planning-map folder
    bool keepAnswered = false;  ///< whether to move it there is settled

    std::filesystem::path url() const { return path; }
    std::string fileName() const { return url().filename().string(); }
    friend bool operator==(const PlanningMap&, const PlanningMap&) = default;
};

/// A thin caller of the core's maps.* commands over one planning-map folder; it holds no state.
/// Every failed call is logged. The list and the changing calls answer their failure; the
/// questions answer an empty value.
class PlanningMaps {
  public:
    /// Why the planner cannot use a map at all.
    enum class Unusable { locked, newerFormat };

    explicit PlanningMaps(std::filesystem::path mapsFolder) : folder(std::move(mapsFolder)) {}

    std::filesystem::path folder;

    /// The stored maps; a list that cannot be read is a failure, never an empty list.
    CoreResult<std::vector<PlanningMap>> all() const;
    bool isPresent(const PlanningMap& map) const;
    /// The stored map; a core failure is RoadMapError::cannotOpen with the core's text. A zipped
    /// bundle is unpacked into the folder first, `progress` (0 to 1) called on this thread as it
    /// goes.
    base::Result<PlanningMap, RoadMapError> add(
        const std::filesystem::path& url, const std::function<void(double)>& progress = {}) const;
    CoreResult<PlanningMap> moveIntoFolder(const PlanningMap& map) const;
    CoreResult<PlanningMap> leaveInPlace(const PlanningMap& map) const;
    /// Whether the map's copy went to the Trash.
    CoreResult<bool> remove(const PlanningMap& map) const;

    /// The usable map bundles installed for Garmin's own software in `folder` (the installed-maps
    /// setting, by default defaultGarminFolder()), in the core's order.
    static std::vector<std::filesystem::path> installedByGarmin(
        const std::filesystem::path& folder);
    /// $XDG_DATA_HOME/Garmin/Maps (default ~/.local/share/Garmin/Maps).
    static std::filesystem::path defaultGarminFolder();
    /// None when the planner can use the map, or when the core cannot be asked.
    static std::optional<Unusable> unusable(const std::filesystem::path& url);
    /// Bytes on disk; none when the core cannot be asked.
    static std::optional<std::int64_t> size(const std::filesystem::path& url);

  private:
    CoreResult<PlanningMap> changed(std::string_view command, const PlanningMap& map) const;
};

template <>
struct Codec<PlanningMap> {
    static Json encode(const PlanningMap& map);
    static PlanningMap decode(const Json& value);
};

}  // namespace pathwright::kit
