// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "maps/map_reader.h"
#include "model/json_read.h"

// The planner's library of maps: the maps it may route on, listed in maps.json inside the
// planning-map folder, each left where the user keeps it or moved into that folder.
namespace pathwright::core::maps {

/// One map the planner may route on.
struct PlanningMap {
    std::string id;  ///< a UUID in its 36-character text form
    std::string name;
    std::string path;  ///< absolute path of the map's file or folder
    std::int64_t bytes = 0;
    bool inAppFolder = false;   ///< it lies inside the planning-map folder
    bool keepAnswered = false;  ///< whether to move it into that folder is settled
    friend bool operator==(const PlanningMap&, const PlanningMap&) = default;
};

model::Json toJson(const PlanningMap& map);
/// All six keys required; other keys are ignored.
model::Read<PlanningMap> readPlanningMap(const model::Json& value);

/// A result of the store, or the text of what stopped it.
template <class T>
using Outcome = base::Result<T, std::string>;

/// The store over one planning-map folder. It caches nothing: every operation reads maps.json
/// afresh and every change writes the whole list back, under one lock of the process.
class PlanningMaps {
  public:
    explicit PlanningMaps(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path listFile() const { return folder_ / "maps.json"; }

    /// The stored maps in the order they were added; an unreadable list is logged, copied aside
    /// once, and read as empty.
    std::vector<PlanningMap> all() const;
    /// Something exists at the map's path, links followed.
    static bool isPresent(const PlanningMap& map);
    /// The entry now stored for the map at `path`, after checking that the planner can route on
    /// it; the reader's text when it cannot. A zipped bundle is unpacked into the folder first,
    /// with `progress` told the fraction unpacked.
    Outcome<PlanningMap> add(const std::filesystem::path& path, const MapReader& reader,
                             const std::function<void(double)>& progress = {}) const;
    /// Moves the map into the planning-map folder (unless it is there) and settles the question.
    Outcome<PlanningMap> moveIntoFolder(const PlanningMap& map) const;
    /// Settles the question with the map left where it is.
    Outcome<PlanningMap> leaveInPlace(const PlanningMap& map) const;
    /// Forgets the map; one inside the planning-map folder goes to the Trash (true).
    Outcome<bool> remove(const PlanningMap& map) const;
    /// Writes the list; refused while maps.json exists but cannot be read.
    base::Result<void, std::string> save(const std::vector<PlanningMap>& maps) const;

    /// The path lies inside the folder (and is not the folder), both canonicalised where they can
    /// be.
    static bool inFolder(const std::filesystem::path& container, const std::filesystem::path& path);

  private:
    std::vector<PlanningMap> allLocked() const;
    base::Result<void, std::string> saveLocked(const std::vector<PlanningMap>& maps) const;

    std::filesystem::path folder_;
};

/// maps.json's exact bytes: two-space indent, keys sorted, no newline after the last bracket.
std::string listText(const std::vector<PlanningMap>& maps);

/// The map bundles directly inside the folders that the planner can use, sorted by path.
std::vector<std::string> installedMaps(const std::vector<std::filesystem::path>& folders,
                                       const MapReader& reader);

/// Bytes on disk: a file's length, or the sum over a folder's tree. Links are followed only at
/// `path` itself; below it a link counts as itself and is never entered. 0 (logged) when unread.
std::uint64_t sizeOf(const std::filesystem::path& path);

/// Copies a folder tree into `to` (made with its parents), links below `from` as links. None,
/// or the first error's text; what was copied so far stays.
std::optional<std::string> copyFolder(const std::filesystem::path& from,
                                      const std::filesystem::path& to);

/// The path as text, invalid UTF-8 replaced, a Windows extended-length prefix taken off.
std::string plainPath(const std::filesystem::path& path);

}  // namespace pathwright::core::maps
