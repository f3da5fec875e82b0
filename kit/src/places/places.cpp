// SPDX-License-Identifier: GPL-3.0-or-later
#include "places/places.h"

#include <fmt/format.h>

#include <mutex>

#include "bridge/bridge.h"
#include "bridge/logged_call.h"
#include "bridge/shared_code_log.h"
#include "track/track_edit.h"

namespace pathwright::kit {

// Carries saved places and symbol rows between C++ and the core's JSON, and wraps the places.*
// commands as plain functions. Where a stand-by value makes sense the call goes through
// loggedCallOr with that value; save and gpx catch failures themselves because they take the
// answer object apart, and all hands the failure on to its caller. The only state held here is the
// symbol table, filled by the first caller and read without a lock afterwards.
Json Codec<UserPlace>::encode(const UserPlace& place) {
    return Json{{"id", place.id},
                {"name", place.name},
                {"lat", Codec<double>::encode(place.lat)},
                {"lon", Codec<double>::encode(place.lon)},
                {"symbol", place.symbol},
                {"note", place.note},
                {"created", Codec<SystemTime>::encode(place.created)}};
}

UserPlace Codec<UserPlace>::decode(const Json& value) {
    const Json& o = fields::object(value, "UserPlace");
    // The values fill UserPlace by position, so this order has to follow the field order in the
    // header. Swapping lat with lon, or one string with another, would still compile and give
    // wrong places.
    return {fields::required<std::string>(o, "id"),     fields::required<std::string>(o, "name"),
            fields::required<double>(o, "lat"),         fields::required<double>(o, "lon"),
            fields::required<std::string>(o, "symbol"), fields::required<std::string>(o, "note"),
            fields::required<SystemTime>(o, "created")};
}

Json Codec<PlaceSymbol>::encode(const PlaceSymbol& symbol) {
    return Json{{"key", symbol.key}, {"name", symbol.name}, {"garmin", symbol.garmin}};
}

PlaceSymbol Codec<PlaceSymbol>::decode(const Json& value) {
    const Json& o = fields::object(value, "PlaceSymbol");
    // Filled by position too, and all three fields are strings, so the compiler cannot catch a
    // changed order.
    return {fields::required<std::string>(o, "key"), fields::required<std::string>(o, "name"),
            fields::required<std::string>(o, "garmin")};
}

namespace Places {

const std::vector<PlaceSymbol>& symbols() {
    static std::once_flag asked;
    static std::vector<PlaceSymbol> table;
    // Callers that arrive during the first call wait for it, so none sees a half-filled table. A
    // failed call returns the empty fallback instead of throwing out of the lambda, which marks
    // the flag as done and rules out a second try.
    std::call_once(
        asked, [] { table = loggedCallOr<std::vector<PlaceSymbol>>("places.symbols", {}, {}); });
    return table;
}

std::string symbolName(const std::string& key) {
    // The first row with the key wins. With an empty table the loop does nothing and every key
    // gets "Flag".
    for (const PlaceSymbol& row : symbols()) {
        if (row.key == key) return row.name;
    }
    return "Flag";
}

CoreResult<std::vector<UserPlace>> all(const std::filesystem::path& folder) {
    return Bridge::tryCall<std::vector<UserPlace>>("places.all",
                                                   {{"folder", Bridge::value(folder.string())}});
}

std::optional<std::string> save(const std::vector<UserPlace>& places,
                                const std::filesystem::path& folder) {
    // The try covers reading the answer as well as the call, so an answer without "saved" ends as
    // an error text and not as success.
    try {
        const Json answer = Bridge::call<Json>(
            "places.save",
            {{"places", Bridge::value(places)}, {"folder", Bridge::value(folder.string())}});
        const Json& o = fields::object(answer, "Saved");
        if (fields::required<bool>(o, "saved")) return std::nullopt;
        // None means saved, so a refusal without a reason still needs a text: {"saved": false}
        // alone gives "it was not written".
        return fields::optional<std::string>(o, "failed").value_or("it was not written");
    } catch (const std::exception& e) {
        SharedCodeLog::failed("places.save", e);
        return SharedCodeLog::message(e);
    }
}

std::optional<UserPlace> make(const std::string& name, const Coordinate& at,
                              const std::string& symbol) {
    // Only name, position and symbol are sent; the id, note and creation time come back in the
    // answer.
    return loggedCallOr<std::optional<UserPlace>>("places.new",
                                                  {{"name", Bridge::value(name)},
                                                   {"lat", Bridge::value(at.lat)},
                                                   {"lon", Bridge::value(at.lon)},
                                                   {"symbol", Bridge::value(symbol)}},
                                                  std::nullopt);
}

std::string symbolForCategory(std::int64_t category) {
    return loggedCallOr<std::string>("places.symbolForCategory",
                                     {{"category", Bridge::value(category)}}, "flag");
}

std::string whereText(const UserPlace& place) {
    // The fallback is formatted before the call, whether or not it is needed: 47.5 and 8.25 give
    // "47.50000, 8.25000".
    return loggedCallOr<std::string>("places.where", {{"place", Bridge::value(place)}},
                                     fmt::format("{:.5f}, {:.5f}", place.lat, place.lon));
}

std::vector<Waypoint> waypoints(const std::vector<UserPlace>& places) {
    std::vector<Waypoint> plain;
    plain.reserve(places.size());
    // Builds the fallback up front, one waypoint for each place in the same order. The two empty
    // braces leave the remaining fields blank, so symbols and notes are lost when it is used.
    for (const UserPlace& place : places) plain.push_back({place.coordinate(), place.name, {}, {}});
    return loggedCallOr<std::vector<Waypoint>>(
        "places.waypoints", {{"places", Bridge::value(places)}}, std::move(plain));
}

std::optional<std::vector<std::uint8_t>> gpx(const std::vector<UserPlace>& places) {
    std::string data;
    try {
        const Json answer = Bridge::call<Json>("places.gpx", {{"places", Bridge::value(places)}});
        data = fields::required<std::string>(fields::object(answer, "Gpx"), "data");
    } catch (const std::exception& e) {
        SharedCodeLog::failed("places.gpx", e);
        return std::nullopt;
    }
    // Decoding lies outside the try, so data that is not base64 gives none without the log entry a
    // failed call leaves above.
    return TrackEdit::fromBase64(data);
}

}  // namespace Places

}  // namespace pathwright::kit
