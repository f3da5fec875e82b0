// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/track_model.h"

namespace pathwright::core::gpx_write {

/// The writer's fixed values, answered by gpx.constants.
inline constexpr std::string_view creator = "Pathwright";
inline constexpr std::string_view ownCreators[] = {"Pathwright", "Trailhand"};
inline constexpr std::string_view trackColor = "Cyan";
inline constexpr double handheldMinSpacingKm = 250.0;
inline constexpr std::int64_t handheldTrackMaxPoints = 9000;
inline constexpr double holdReachKm = 0.3;

/// A GPX 1.1 file in the dialect Garmin units import (UTF-8, line feeds). Never fails.
std::string gpxWithTracks(const std::vector<model::Route>& routes,
                          const std::vector<model::Waypoint>& waypoints,
                          const std::vector<model::Track>& tracks, model::Instant time);

/// The five XML special characters as entities; characters XML 1.0 forbids are dropped.
std::string escape(std::string_view text);

/// A coordinate with exactly six decimals, rounded half to even on its shortest decimal digits.
std::string fixed6(double value);

/// `lat="…" lon="…"` of a point.
std::string position(double lat, double lon);

/// Room for a file base, so that the longest name made from it (" MMDD-HHMMSS.gpx") still fits
/// the 255 bytes a file name may have.
inline constexpr std::size_t fileBaseBytes = 239;

/// A name safe as a file name (no path or control characters, at most 80 characters and
/// fileBaseBytes bytes), or `fallback`.
std::string fileBase(std::string_view name, std::string_view fallback);

/// fileBase(name, "Route") + ".gpx"; one trailing ".gpx" of the name is dropped first.
std::string fileName(std::string_view name);

/// fileName without ".gpx", a blank and the local time "%m%d-%H%M%S" of `at`, then ".gpx".
std::string uniqueFileName(std::string_view name, model::Instant at, std::int64_t offsetSeconds);

/// The local time zone's offset from UTC at that instant, in seconds (the C library's view of TZ).
std::int64_t localOffsetSeconds(model::Instant at);

}  // namespace pathwright::core::gpx_write
