// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "gpx/track_model.h"

namespace pathwright::kit {

/// Writes GPX that Garmin units import, through the core's gpx.* commands. Never throws.
namespace GarminGPXWriter {

struct Constants {
    std::string creator;
    std::vector<std::string> ownCreators;
    std::string trackColor;
    double handheldMinSpacingKm = 0;
    std::int64_t handheldTrackMaxPoints = 0;
    double holdReachKm = 0;
};

/// Read once from gpx.constants; a core that cannot answer throws std::logic_error, which ends
/// the program: nothing can stand in for these values.
const Constants& constants();
const std::string& creator();
const std::string& trackColor();
/// Creator names of files this program (or its earlier versions) wrote.
const std::set<std::string>& ownCreators();

/// The GPX file's bytes; empty when writing failed (the failure is logged).
std::vector<std::uint8_t> gpx(const std::vector<Route>& routes,
                              const std::vector<Waypoint>& waypoints,
                              const std::vector<Track>& tracks, Instant time);

/// A safe file name for the name; "Route.gpx" when the core fails.
std::string fileName(const std::string& name);

/// The file name with a local time stamp of `at`; fileName(name) when the core fails.
std::string uniqueFileName(const std::string& name, Instant at);

}  // namespace GarminGPXWriter

template <>
struct Codec<GarminGPXWriter::Constants> {
    static GarminGPXWriter::Constants decode(const Json& value);
};

}  // namespace pathwright::kit
