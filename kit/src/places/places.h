// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/codec.h"
#include "gpx/track_model.h"
#include "support/iso_time.h"

namespace pathwright::kit {

/// A place the user saved, as the core keeps it.
struct UserPlace {
    std::string id;
    std::string name;
    double lat = 0;
    double lon = 0;
    std::string symbol;
    std::string note;
    SystemTime created;

    Coordinate coordinate() const { return {lat, lon}; }
    void setCoordinate(const Coordinate& at) {
        lat = at.lat;
        lon = at.lon;
    }
    friend bool operator==(const UserPlace&, const UserPlace&) = default;
};

/// One row of the symbol table.
struct PlaceSymbol {
    std::string key;
    std::string name;
    std::string garmin;
    friend bool operator==(const PlaceSymbol&, const PlaceSymbol&) = default;
};

template <>
struct Codec<UserPlace> {
    static Json encode(const UserPlace& place);
    /// All seven keys are required.
    static UserPlace decode(const Json& value);
};

template <>
struct Codec<PlaceSymbol> {
    static Json encode(const PlaceSymbol& symbol);
    static PlaceSymbol decode(const Json& value);
};

/// The saved places through the core's places.* commands. Nothing here throws: a failed call is
/// logged and gives the failure or value each function names.
namespace Places {

/// The symbol table, asked once per run; empty for the rest of the run when that call fails.
const std::vector<PlaceSymbol>& symbols();
/// The shown name of a key; "Flag" for a key the table lacks.
std::string symbolName(const std::string& key);
/// The saved places; a list that cannot be read is a failure, never an empty list, so that
/// nothing is saved over the places it could not show.
CoreResult<std::vector<UserPlace>> all(const std::filesystem::path& folder);
/// None when saved, else the text to show.
std::optional<std::string> save(const std::vector<UserPlace>& places,
                                const std::filesystem::path& folder);
/// A new place with a new id, made now; none when the call fails.
std::optional<UserPlace> make(const std::string& name, const Coordinate& at,
                              const std::string& symbol);
/// "flag" when the call fails.
std::string symbolForCategory(std::int64_t category);
/// The position in degrees and minutes; "%.5f, %.5f" when the call fails.
std::string whereText(const UserPlace& place);
/// The places as waypoints for the unit; names and positions alone when the call fails.
std::vector<Waypoint> waypoints(const std::vector<UserPlace>& places);
/// The bytes of a GPX file of the places; none when the call fails or the data is not base64.
std::optional<std::vector<std::uint8_t>> gpx(const std::vector<UserPlace>& places);

}  // namespace Places

}  // namespace pathwright::kit
