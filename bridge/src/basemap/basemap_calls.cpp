// SPDX-License-Identifier: GPL-3.0-or-later
#include "basemap/basemap_calls.h"

#include "draw/poi.h"
#include "track/contour_profile.h"
#include "track/track_profile.h"

namespace pathwright::bridge::basemap {
namespace {

using call::Failure;
using call::Json;

// Answers the calls made on one open base map: callMethod picks a helper by the method's text, and
// the helper reads its JSON arguments and gives back JSON or a Failure. The helpers keep no state
// between calls. Only "index.step" uses the map as non-const; the others read it through a const
// reference. Arguments of the wrong type mostly fall back to a default, while a missing search
// query or an unusable profile line fails the call.
constexpr size_t defaultLimit = 50;
constexpr size_t mostPlaces = 500;

// A position only when "near" is an array whose first two elements are numbers.
std::optional<roads::LatLon> nearOf(const Json& arguments) {
    // Each mismatch means "no position" rather than a failure, so a bad "near" doesn't stop the
    // call. The order is latitude, then longitude, and further elements are ignored: [52.5, 13.4,
    // 30] gives 52.5, 13.4.
    if (!arguments.is_object()) return std::nullopt;
    const auto found = arguments.find("near");
    if (found == arguments.end() || !found->is_array() || found->size() < 2) return std::nullopt;
    const Json& lat = (*found)[0];
    const Json& lon = (*found)[1];
    if (!lat.is_number() || !lon.is_number()) return std::nullopt;
    return roads::LatLon{lat.get<double>(), lon.get<double>()};
}

const Json& member(const Json& arguments, const char* key) {
    // One shared null stands for a missing key and for arguments that are no object, so callers
    // can test the type straight away. The result refers into the arguments otherwise, and is
    // valid only as long as they are.
    static const Json null;
    if (!arguments.is_object()) return null;
    const auto found = arguments.find(key);
    return found == arguments.end() ? null : *found;
}

Json info(const roads::BaseMap& map) {
    const auto bounds = map.bounds();
    return Json{{"bounds", {bounds[0], bounds[1], bounds[2], bounds[3]}},
                {"name", map.name()},
                {"overview", map.overview().has_value()},
                {"tiles", map.tiles().size()},
                {"unreadable", map.unreadable().size()}};
}

Json categories() {
    // Starts as an array so that an empty list is answered as [] and not as null.
    Json out = Json::array();
    for (const auto& category : roads::poi::categories())
        out.push_back(
            {{"id", category.id}, {"name", std::string(category.name)}, {"shown", category.shown}});
    return out;
}

call::Answer search(const roads::BaseMap& map, const Json& arguments) {
    const Json& query = member(arguments, "query");
    // A missing query and one of another type both end here, since member gives null for a missing
    // key.
    if (!query.is_string()) return Failure{"search needs a query"};
    size_t limit = defaultLimit;
    const Json& asked = member(arguments, "limit");
    // The limit is cut down in 64 bits before it is narrowed to size_t, so 5000000000 becomes 500
    // even where size_t has 32 bits. A negative, fractional or non-numeric limit keeps the default
    // of 50, and 0 stays 0.
    if (asked.is_number_unsigned())
        limit = std::min<uint64_t>(asked.get<uint64_t>(), mostPlaces);
    else if (asked.is_number_integer() && asked.get<int64_t>() >= 0)
        limit = std::min<uint64_t>(static_cast<uint64_t>(asked.get<int64_t>()), mostPlaces);
    limit = std::min(limit, mostPlaces);
    const auto answer = map.search(query.get<std::string>(), nearOf(arguments), limit);
    Json places = Json::array();
    for (const roads::Place& place : answer.places) {
        // A distance or town that is not known is written as null, so the keys are there for each
        // place.
        places.push_back({{"category", place.category},
                          {"kind", place.kind},
                          {"km", place.km ? Json(*place.km) : Json()},
                          {"lat", place.lat},
                          {"lon", place.lon},
                          {"name", place.name},
                          {"nearTown", place.nearTown ? Json(*place.nearTown) : Json()}});
    }
    return Json{{"places", std::move(places)},
                {"tilesRead", answer.tilesRead},
                {"tilesTotal", answer.tilesTotal}};
}

// A planned line's rough heights from the contour lines of this map.
call::Answer profile(const roads::BaseMap& map, const Json& arguments) {
    // Wrapped in a Request so that its own reader checks the line and words the failure, which is
    // passed on unchanged.
    const call::Request request("profile", arguments, std::nullopt);
    const auto line = request.line("line");
    if (!line) return line.failure();
    const Json& named = member(arguments, "name");
    // Only a name that is not text is replaced; an empty one is kept.
    const std::string name = named.is_string() ? named.get<std::string>() : "Route";
    std::vector<core::model::Coordinate> points;
    points.reserve(line->size());
    for (const auto& pair : *line) points.push_back({pair[0], pair[1]});
    const roads::MapContours contours(map);
    return core::track_profile::toJson(core::track_profile::fromContours(contours, name, points));
}

}  // namespace

// Names are compared whole and with case. An unknown one fails with its own name in the text.
call::Answer callMethod(roads::BaseMap& map, std::string_view method, const Json& arguments) {
    if (method == "info") return info(map);
    if (method == "categories") return categories();
    if (method == "index.step") {
        const auto [read, total] = map.indexStep(nearOf(arguments));
        return Json{{"read", read}, {"total", total}};
    }
    if (method == "search") return search(map, arguments);
    if (method == "profile") return profile(map, arguments);
    return Failure{"no such map call: " + std::string(method)};
}

}  // namespace pathwright::bridge::basemap
