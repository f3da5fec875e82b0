// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Routino, the routing peer: a database made by planetsplitter and the shortest route of
// routino-router for a motor car on it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pathwright::testkit {

/// Whether planetsplitter and routino-router can be run here.
bool routinoAvailable();

/// The Routino database of the OSM file (XML, gzipped XML or PBF) in `folder`/routino, made by
/// planetsplitter when it is not there yet; two processes making it at once both end with the
/// same complete database. Nothing, with a test failure, when planetsplitter fails.
/// With `tracksForCars`, in `folder`/routino-tracks, with cars let onto tracks (unless the
/// way's tags say otherwise), as mkgmap's style lets them.
std::optional<std::filesystem::path> routinoDatabase(const std::filesystem::path& folder,
                                                     const std::filesystem::path& osm,
                                                     bool tracksForCars = false);
/// The same from OSM text.
std::optional<std::filesystem::path> routinoDatabaseOfText(const std::filesystem::path& folder,
                                                           const std::string& osmText);

/// Routino's shortest route for a motor car: its length, the sum of the segment lengths it
/// prints (to the metre), and the points of the roads it started and ended at, in degrees.
struct RoutinoRoute {
    double metres = 0;
    double fromLat = 0, fromLon = 0;
    double toLat = 0, toLon = 0;
    /// Metres from the positions asked for to the points it started and ended at.
    double fromOffRoad = 0, toOffRoad = 0;
    /// Each point it prints: its node (its number, or a negative one for a waypoint off the
    /// nodes) and the metres of the segment that ends there.
    struct Step {
        long long node = 0;
        double metres = 0;
    };
    std::vector<Step> steps;
};

/// Routino's shortest route for a motor car between two positions in degrees; nothing when it
/// finds no route (its words are in `why` when given). With `everyRoadAlike`, every road a car
/// may take (tracks too) is preferred alike, and no property of a road (paved, bridge, ...)
/// counts, so the route is the shortest legal one rather than the shortest weighed by the car
/// profile.
std::optional<RoutinoRoute> routinoShortest(const std::filesystem::path& database, double fromLat,
                                            double fromLon, double toLat, double toLon,
                                            std::string* why = nullptr,
                                            bool everyRoadAlike = false);

/// The length of that route in metres.
std::optional<double> routinoShortestMetres(const std::filesystem::path& database, double fromLat,
                                            double fromLon, double toLat, double toLon);

}  // namespace pathwright::testkit
