// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Routino, the routing peer: a database made by planetsplitter and the shortest route of
// routino-router for a motor car on it.

#include <filesystem>
#include <optional>
#include <string>

namespace pathwright::testkit {

/// Whether planetsplitter and routino-router can be run here.
bool routinoAvailable();

/// The Routino database of the OSM file (XML, gzipped XML or PBF) in `folder`/routino, made by
/// planetsplitter when it is not there yet; two processes making it at once both end with the
/// same complete database. Nothing, with a test failure, when planetsplitter fails.
std::optional<std::filesystem::path> routinoDatabase(const std::filesystem::path& folder,
                                                     const std::filesystem::path& osm);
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
};

/// Routino's shortest route for a motor car between two positions in degrees; nothing when it
/// finds no route (its words are in `why` when given).
std::optional<RoutinoRoute> routinoShortest(const std::filesystem::path& database, double fromLat,
                                            double fromLon, double toLat, double toLon,
                                            std::string* why = nullptr);

/// The length of that route in metres.
std::optional<double> routinoShortestMetres(const std::filesystem::path& database, double fromLat,
                                            double fromLon, double toLat, double toLon);

}  // namespace pathwright::testkit
