// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/catalog_commands.h"

#include <vector>

#include "maps/catalog.h"
#include "model/model_json.h"

namespace pathwright::bridge::maps {
namespace {

namespace catalog = core::maps;

// Each map is written out as JSON, so the answer keeps none of the pointers. No maps give an empty
// array rather than null, which lets a caller loop over the answer without a check.
call::Json listOf(const std::vector<const catalog::Map*>& maps) {
    call::Json list = call::Json::array();
    for (const catalog::Map* map : maps) list.push_back(catalog::toJson(*map));
    return list;
}

}  // namespace

call::Answer catalogMaps(const call::Request&) {
    call::Json list = call::Json::array();
    for (const catalog::Map& map : catalog::catalogue()) list.push_back(catalog::toJson(map));
    return list;
}

// A point that cannot be read ends the call with the reader's failure, so the catalogue is
// searched only with a parsed coordinate. A point no map matches is not a failure.
call::Answer catalogFor(const call::Request& request) {
    const auto point = request.record("point", &core::model::readCoordinate);
    if (!point) return point.failure();
    return listOf(catalog::mapsFor(*point));
}

call::Answer catalogAlong(const call::Request& request) {
    const auto line = request.list("line", &core::model::readCoordinate);
    if (!line) return line.failure();
    return listOf(catalog::mapsAlong(*line));
}

call::Table catalogCommands() {
    // Static, so the array outlives this call however the table holds it.
    static constexpr call::Command names[] = {
        {"catalog.maps", catalogMaps},
        {"catalog.for", catalogFor},
        {"catalog.along", catalogAlong},
    };
    return {"catalog.", call::Step::routes, names};
}

}  // namespace pathwright::bridge::maps
