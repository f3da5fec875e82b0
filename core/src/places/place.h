// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/json_read.h"
#include "model/track_model.h"

namespace pathwright::core::places {

/// A place the user saved.
struct Place {
    std::string id;
    std::string name;
    double lat = 0;
    double lon = 0;
    std::string symbol;  ///< a key of the symbol table
    std::string note;
    model::Instant created;  ///< UTC, whole seconds when made here

    /// A new place with a new id, no note, made now.
    static Place make(std::string name, std::string symbol, double lat, double lon);
    /// "52°05.3' N · 4°28.3' W".
    std::string whereText() const;
    /// The waypoint a unit gets: the note trimmed as its description, Garmin's symbol.
    model::Waypoint waypoint() const;
};

/// One row of the symbol table.
struct PlaceSymbol {
    std::string_view key;
    std::string_view name;    ///< as the app shows it
    std::string_view garmin;  ///< as a Garmin unit names it
};

/// The 16 symbols, in the order the app offers them.
std::span<const PlaceSymbol> symbols();

/// Garmin's symbol for a key; "Flag, Blue" for a key not in the table.
std::string_view garminSymbol(std::string_view key);

/// The symbol key for a category of the map's place search; "flag" for one without its own.
std::string_view symbolForCategory(std::uint8_t category);

/// A GPX file of the places as waypoints, for the unit, stamped with the current time.
std::string gpx(const std::vector<Place>& places);

/// The JSON form: keys id, name, lat, lon, symbol, note, created (RFC 3339 UTC).
model::Json toJson(const Place& place);
/// Every key but "note" required; "created" with any offset.
model::Read<Place> readPlace(const model::Json& value);

}  // namespace pathwright::core::places
