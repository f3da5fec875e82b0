// SPDX-License-Identifier: GPL-3.0-or-later
#include "places/place.h"

#include <fmt/format.h>

#include <array>
#include <cmath>

#include "gpx/gpx_write.h"
#include "text/text.h"
#include "trip/calendar.h"
#include "trip/trip.h"

namespace pathwright::core::places {

namespace {

using model::Json;
using model::Read;

// The keys are what Place::symbol refers to, and those in symbolForCategory must each have a row
// here. The size is written out, so one row too few would still compile and leave an empty row at
// the end.
constexpr std::array<PlaceSymbol, 16> kSymbols{{
    {"camp", "Camp", "Campground"},
    {"fuel", "Fuel", "Gas Station"},
    {"water", "Water", "Drinking Water"},
    {"lodging", "Lodging", "Lodging"},
    {"viewpoint", "Viewpoint", "Scenic Area"},
    {"danger", "Danger", "Danger Area"},
    {"flag", "Flag", "Flag, Blue"},
    {"food", "Food", "Restaurant"},
    {"parking", "Parking", "Parking Area"},
    {"border", "Border post", "Crossing"},
    {"shop", "Shop", "Shopping Center"},
    {"workshop", "Workshop", "Car Repair"},
    {"firstaid", "First aid", "First Aid"},
    {"gate", "Gate", "Toll Booth"},
    {"river", "River crossing", "Bridge"},
    {"summit", "Summit", "Summit"},
}};

constexpr std::string_view kDefaultGarmin = "Flag, Blue";

// Degrees and minutes with one decimal; the minutes are rounded first, so 59.96' becomes the
// next whole degree rather than 60.0'.
std::string degreesMinutes(double value, char positive, char negative) {
    // The sign goes into the letter and the rest works on the absolute value; zero counts as
    // positive, so it reads N or E.
    const char hemisphere = value < 0 ? negative : positive;
    const double absolute = std::abs(value);
    double degrees = std::floor(absolute);
    // Counted in tenths of a minute, 600 to the degree: 52.0883 leaves 0.0883, which makes 53
    // tenths and prints as 52°05.3'. For 4.9999 the result is 600, which the next step carries
    // over to 5°00.0'.
    double tenths = std::round((absolute - degrees) * 600.0);
    if (tenths >= 600) {
        degrees += 1;
        tenths -= 600;
    }
    // Written as a double: a latitude read from a file may be far beyond any whole-number type.
    return fmt::format("{:.0f}°{:04.1f}' {}", degrees, tenths / 10.0, hemisphere);
}

// Two kinds of failure come out of here: a value that is not text passes on the failure of
// readText, and text that is no moment names the expected form.
Read<model::Instant> readCreated(const Json& value) {
    const Read<std::string> text = model::readText(value);
    if (!text) return text.failure();
    if (const auto at = trip::readMoment(*text)) return *at;
    return model::invalidValue(value, "an RFC 3339 date and time");
}

// Whole numbers pass as well, so 52 is read as 52.0, but a number in quotes is refused. The range
// of a latitude or longitude is not looked at.
Read<double> readJsonNumber(const Json& value) {
    if (!value.is_number()) return model::invalidType(value, "f64");
    return value.get<double>();
}

}  // namespace

// The values stand in the order of the fields of Place; lat and lon swapped would still compile.
// The symbol is taken as given, without a look in the table.
Place Place::make(std::string name, std::string symbol, double lat, double lon) {
    return {trip::newId(), std::move(name), lat, lon, std::move(symbol), "", trip::now()};
}

std::string Place::whereText() const {
    return degreesMinutes(lat, 'N', 'S') + " \u00b7 " + degreesMinutes(lon, 'E', 'W');
}

model::Waypoint Place::waypoint() const {
    model::Waypoint point;
    point.coordinate = {lat, lon};
    point.name = name;
    // A note of nothing but white space gives a waypoint without a description rather than an
    // empty one.
    const std::string_view trimmed = text::trimWhiteSpace(note);
    if (!trimmed.empty()) point.desc = std::string(trimmed);
    point.sym = std::string(garminSymbol(symbol));
    return point;
}

std::span<const PlaceSymbol> symbols() { return kSymbols; }

// An unknown key is no error, so a place with a symbol this table lacks can still be written for
// the unit.
std::string_view garminSymbol(std::string_view key) {
    for (const PlaceSymbol& row : kSymbols) {
        if (row.key == key) return row.garmin;
    }
    return kDefaultGarmin;
}

std::string_view symbolForCategory(std::uint8_t category) {
    static constexpr std::array<std::string_view, 8> keys{
        "flag", "camp", "fuel", "danger", "firstaid", "viewpoint", "food", "summit"};
    // The position in the list is the category number, so the order matters: 2 gives "fuel", and 8
    // or more falls back to "flag".
    return category < keys.size() ? keys[category] : keys[0];
}

std::string gpx(const std::vector<Place>& places) {
    std::vector<model::Waypoint> waypoints;
    waypoints.reserve(places.size());
    for (const Place& place : places) waypoints.push_back(place.waypoint());
    return gpx_write::gpxWithTracks({}, waypoints, {}, trip::now());
}

// The keys have to match the table in readPlace, which takes this form back.
Json toJson(const Place& place) {
    return Json{{"id", place.id},
                {"name", place.name},
                {"lat", place.lat},
                {"lon", place.lon},
                {"symbol", place.symbol},
                {"note", place.note},
                {"created", model::epoch_seconds::utcText(place.created)}};
}

Read<Place> readPlace(const Json& value) {
    using model::Field;
    using model::Presence;
    using model::store;
    // Each row ties a key to the one field it fills. A new field needs a row here and an entry in
    // toJson; marking it required would refuse records that lack it.
    static constexpr std::array<Field<Place>, 7> fields{{
        {"id", Presence::required,
         [](const Json& v, Place& p) { return store(model::readText(v), p.id); }},
        {"name", Presence::required,
         [](const Json& v, Place& p) { return store(model::readText(v), p.name); }},
        {"lat", Presence::required,
         [](const Json& v, Place& p) { return store(readJsonNumber(v), p.lat); }},
        {"lon", Presence::required,
         [](const Json& v, Place& p) { return store(readJsonNumber(v), p.lon); }},
        {"symbol", Presence::required,
         [](const Json& v, Place& p) { return store(model::readText(v), p.symbol); }},
        {"note", Presence::defaulted,
         [](const Json& v, Place& p) { return store(model::readText(v), p.note); }},
        {"created", Presence::required,
         [](const Json& v, Place& p) { return store(readCreated(v), p.created); }},
    }};
    return model::readRecord(value, "Place", fields);
}

}  // namespace pathwright::core::places
