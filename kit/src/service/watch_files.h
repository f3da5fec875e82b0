// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "gpx/track_model.h"

namespace pathwright::kit::WatchFiles {

/// The most points a course holds; the core thins a longer line to this many.
inline constexpr int courseMostPoints = 3000;

/// A FIT course made for a watch.
struct Course {
    std::vector<std::uint8_t> data;
    std::string fileName;  ///< proposed by the core, ending in ".fit"
    std::uint64_t points = 0;
};

/// A FIT course of the line; the core's message when it cannot be made.
CoreResult<Course> course(const std::string& name, const std::vector<Coordinate>& line);
/// The GPX of a FIT course file; nothing when it is no course with a line.
CoreResult<std::optional<std::vector<std::uint8_t>>> courseGPX(std::span<const std::uint8_t> fit);
/// The GPX of a recorded FIT activity with the creator; nothing without a track.
CoreResult<std::optional<std::vector<std::uint8_t>>> activityGPX(std::span<const std::uint8_t> fit,
                                                                 const std::string& creator);

}  // namespace pathwright::kit::WatchFiles
