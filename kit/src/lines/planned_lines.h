// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "gpx/kept_track.h"
#include "gpx/track_model.h"

namespace pathwright::kit {

/// The core's store of planned lines, strays and fix counts for one lines folder and fix counts
/// file, through the lines.* commands. Nothing here throws: a failed call is logged and gives the
/// value each function names.
struct PlannedLines {
    std::filesystem::path lines;
    std::filesystem::path fixCounts;

    struct Strays {
        std::vector<Coordinate> strays;
        std::vector<Coordinate> banned;
    };

    /// Whether the line is stored; the failure's text when the call fails, so a caller that
    /// reports success can tell.
    base::Result<void, std::string> remember(const std::string& name, const Track& track) const;
    /// The same of a track the core kept, which the call takes, its ends named after the
    /// waypoints first.
    base::Result<void, std::string> remember(const std::string& name, KeptTrack&& track,
                                             const std::vector<Waypoint>& waypoints) const;
    /// None when nothing is remembered or the call fails.
    std::optional<Track> track(const std::string& name) const;
    /// False when the call fails.
    bool hasStops(const std::string& name) const;
    /// Sends nothing for no places.
    void rememberStrays(const std::string& name, const std::vector<Coordinate>& places) const;
    /// Two empty lists when the call fails.
    Strays strays(const std::string& name) const;
    /// Sends nothing for no places.
    void banStrays(const std::string& name, const std::vector<Coordinate>& places) const;
    void forgetStrays(const std::string& name) const;
    /// 0 when the call fails.
    std::int64_t fixCount(const std::string& name) const;
    void countFix(const std::string& name, std::int64_t atLeast) const;
};

}  // namespace pathwright::kit
