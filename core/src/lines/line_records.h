// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/json_text.h"
#include "model/track_model.h"

namespace pathwright::core::lines {

/// A point of a planned line that carries a stop name.
struct Named {
    std::uint64_t index = 0;  ///< position in the points, from 0
    std::string name;
};

/// A planned line as stored: its route name, its points and the names of its stops.
struct StoredLine {
    std::string name;
    std::vector<model::Json> points;  ///< as read: entries other than [lat, lon] are dropped later
    std::vector<Named> names;
};

/// The places a unit strayed from a line, and those the user would not have.
struct StoredStrays {
    std::string name;
    std::vector<model::Json> points;
    std::vector<model::Json> banned;
};

/// The base of a route name's files: the name as its GPX file is named, without ".gpx".
std::string baseName(std::string_view routeName);
/// "{base}.json": the planned line.
std::string lineFile(std::string_view routeName);
/// "{base}.strays.json": the strays and banned places.
std::string strayFile(std::string_view routeName);

/// The entries that are arrays of exactly two numbers, as [latitude, longitude].
std::vector<model::Coordinate> coordinates(const std::vector<model::Json>& points);
/// Coordinates as two-number arrays.
std::vector<model::Json> pairs(const std::vector<model::Coordinate>& coordinates);

/// Compact JSON with the keys in record order.
std::string lineText(const StoredLine& line);
/// The same text for a track's line: its points' coordinates, and the names of those named.
std::string lineText(std::string_view name, const std::vector<model::TrackPoint>& points);
std::string straysText(const StoredStrays& strays);

/// The record, or why the text is not one.
std::variant<StoredLine, std::string> readStoredLine(std::string_view text);
std::variant<StoredStrays, std::string> readStoredStrays(std::string_view text);

/// Whether the line text holds the key "names" (the stored name as the record says).
struct LineNames {
    std::string name;
    bool hasNames = false;
};
std::variant<LineNames, std::string> readLineNames(std::string_view text);

}  // namespace pathwright::core::lines
