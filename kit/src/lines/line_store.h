// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gpx/track_model.h"
#include "lines/planned_lines.h"

namespace pathwright::kit {

/// The app's one way to its planned lines: the store under the data folder, a cache of the
/// lines already read, and the one-time move of the fix counts out of the settings.
class LineStore {
  public:
    LineStore() = delete;

    /// Replaces the lines folder (scripted runs); the settings are then never read.
    static void setDirectoryOverride(std::optional<std::filesystem::path> folder);
    /// The override, else the data folder's Lines.
    static std::filesystem::path directory();
    /// The store over directory() and fixCounts.json beside it; the first use in a run moves the
    /// fix counts out of the settings.
    static PlannedLines store();
    /// The planned line of a route name, read through the cache.
    static std::optional<Track> track(const std::string& name);
    /// Names the track's ends after the waypoints, remembers it when it has two points or more,
    /// and drops the cached line of that name.
    static void remember(const std::string& name, const Track& track,
                         const std::vector<Waypoint>& waypoints);
    /// The same, of the core's kept copy of the track, which it takes; of the track itself when
    /// the core no longer holds that copy.
    static void remember(const std::string& name, const Track& track,
                         const std::vector<Waypoint>& waypoints, KeptTrack&& kept);
    /// The same of the kept copy alone, of a track of two points or more, for a thread that
    /// cannot read the track: false when the core no longer holds the copy, and the caller sends
    /// the points.
    static bool rememberKept(const std::string& name, KeptTrack&& kept,
                             const std::vector<Waypoint>& waypoints);
    /// Drops the cached line of a name, so that the next look-up reads the stored one.
    static void dropCached(const std::string& name);

    /// Forgets the cache and that the fix counts were moved, as a new run would (tests only).
    static void resetForTests();

  private:
    static void moveFixCounts(const PlannedLines& store);
};

}  // namespace pathwright::kit
