// SPDX-License-Identifier: GPL-3.0-or-later
#include "places/places_commands.h"

#include "call/base64.h"
#include "model/model_json.h"
#include "places/place_store.h"

namespace pathwright::bridge::places {

namespace {

namespace model = core::model;
namespace core_places = core::places;
using call::Answer;
using call::Json;
using call::Request;

// Keeps the order of the places it is given. An empty store gives an empty array, not null.
Json listOf(const std::vector<core_places::Place>& places) {
    Json list = Json::array();
    for (const auto& place : places) list.push_back(core_places::toJson(place));
    return list;
}

Answer all(const Request& request) {
    const auto folder = request.text("folder");
    if (!folder) return folder.failure();
    return listOf(core_places::PlaceStore(*folder).all());
}

// The places are read in full before the store is touched, so one unreadable place stops the save
// before anything is written.
Answer save(const Request& request) {
    const auto places = request.list("places", &core_places::readPlace);
    if (!places) return places.failure();
    const auto folder = request.text("folder");
    if (!folder) return folder.failure();
    // A save that fails is still an ordinary answer, with "saved" false and the store's reason in
    // "failed". A call failure is returned only for arguments that cannot be read, so callers have
    // to look at "saved" as well.
    if (const auto failed = core_places::PlaceStore(*folder).save(*places))
        return Json{{"saved", false}, {"failed", *failed}};
    return Json{{"saved", true}};
}

// Only builds the record and hands it back: no folder is read and nothing is stored, so the caller
// has to include the place in a later places.save to keep it. The values are read as lat, lon,
// name, symbol, which decides the failure reported first, but Place::make takes the name and
// symbol first.
Answer make(const Request& request) {
    const auto lat = request.number("lat");
    if (!lat) return lat.failure();
    const auto lon = request.number("lon");
    if (!lon) return lon.failure();
    const auto name = request.text("name");
    if (!name) return name.failure();
    const auto symbol = request.text("symbol");
    if (!symbol) return symbol.failure();
    return core_places::toJson(core_places::Place::make(*name, *symbol, *lat, *lon));
}

Answer where(const Request& request) {
    const auto place = request.record("place", &core_places::readPlace);
    if (!place) return place.failure();
    return Json(place->whereText());
}

// Works on the places sent, not on a store, and gives one waypoint for each place in the same
// order.
Answer waypoints(const Request& request) {
    const auto places = request.list("places", &core_places::readPlace);
    if (!places) return places.failure();
    Json list = Json::array();
    for (const auto& place : *places) list.push_back(model::toJson(place.waypoint()));
    return list;
}

Answer gpx(const Request& request) {
    const auto places = request.list("places", &core_places::readPlace);
    if (!places) return places.failure();
    // Held in a named local because the encoder is given a pointer and a length into it; the text
    // has to live until the encoding is done.
    const std::string text = core_places::gpx(*places);
    // The file travels as base64 inside the JSON answer, so its bytes arrive unchanged. The cast
    // only views the characters as the unsigned bytes the encoder takes.
    return Json{
        {"data", call::base64({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})}};
}

Answer symbols(const Request&) {
    Json list = Json::array();
    for (const auto& row : core_places::symbols())
        list.push_back({{"key", row.key}, {"name", row.name}, {"garmin", row.garmin}});
    return list;
}

// A category that cannot be read is a failure; the choice of symbol for a readable one is left to
// the core.
Answer symbolForCategory(const Request& request) {
    const auto category = request.smallCount("category");
    if (!category) return category.failure();
    return Json(core_places::symbolForCategory(*category));
}

}  // namespace

call::Table commands() {
    static constexpr call::Command names[] = {
        {"places.all", all},
        {"places.save", save},
        {"places.new", make},
        {"places.where", where},
        {"places.waypoints", waypoints},
        {"places.gpx", gpx},
        {"places.symbols", symbols},
        {"places.symbolForCategory", symbolForCategory},
    };
    return {"places.", call::Step::own, names};
}

}  // namespace pathwright::bridge::places
