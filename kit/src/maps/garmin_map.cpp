// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/garmin_map.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "base/utf8.h"
#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"
#include "pathwright.h"

namespace pathwright::kit {
namespace {

// Reads the little-endian fields of a drawn tile; a field past the end stops it.
class TileReader {
  public:
    explicit TileReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    template <class T>
    bool read(T& out) {
        if (bytes_.size() - at_ < sizeof(T)) return false;
        std::memcpy(&out, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }
    bool text(std::uint16_t length, std::optional<std::string>& out) {
        if (bytes_.size() - at_ < length) return false;
        if (length != 0)
            out = base::utf8::lenient(
                std::string_view(reinterpret_cast<const char*>(bytes_.data() + at_), length));
        at_ += length;
        return true;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    size_t at_ = 0;
};

bool readShapes(TileReader& reader, std::vector<GarminMapTile::Shape>& shapes) {
    std::uint32_t count = 0;
    if (!reader.read(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        GarminMapTile::Shape shape;
        std::uint32_t points = 0;
        if (!reader.read(shape.kind) || !reader.read(points)) return false;
        for (std::uint64_t p = 0; p < 2ull * points; ++p) {
            float value = 0;
            if (!reader.read(value)) return false;
            shape.xy.push_back(value);
        }
        shapes.push_back(std::move(shape));
    }
    return true;
}

Json lineJson(const std::vector<Coordinate>& line) {
    Json out = Json::array();
    for (const Coordinate& c : line) out.push_back({c.lat, c.lon});
    return out;
}

}  // namespace

std::optional<GarminMapTile> GarminMapTile::decode(std::span<const std::uint8_t> bytes) {
    TileReader reader(bytes);
    GarminMapTile tile;
    std::uint8_t rest8 = 0;
    std::uint16_t rest16 = 0;
    if (!reader.read(tile.levelBits) || !reader.read(rest8) || !reader.read(rest16)) return {};
    if (!readShapes(reader, tile.areas) || !readShapes(reader, tile.lines)) return {};
    std::uint32_t count = 0;
    if (!reader.read(count)) return {};
    for (std::uint32_t i = 0; i < count; ++i) {
        Place place;
        std::uint16_t length = 0;
        if (!reader.read(place.kind) || !reader.read(place.category) ||
            !reader.read(place.priority) || !reader.read(length) || !reader.read(place.x) ||
            !reader.read(place.y) || !reader.read(place.coordinate.lat) ||
            !reader.read(place.coordinate.lon) || !reader.text(length, place.name))
            return {};
        tile.places.push_back(std::move(place));
    }
    return tile;
}

std::string FoundPlace::id() const { return fmt::format("{}|{}|{}|{}", name, kind, lat, lon); }

base::Result<std::unique_ptr<GarminMap>, RoadMapError> GarminMap::open(std::string path) {
    char* error = nullptr;
    BMMap* handle = bm_map_open(path.c_str(), &error);
    if (handle == nullptr) {
        std::string message = error != nullptr ? base::utf8::lenient(error) : "unknown reason";
        rd_string_free(error);
        return RoadMapError(RoadMapError::Case::cannotOpen, std::move(message));
    }
    // The map closes with the object, whatever happens next.
    std::unique_ptr<GarminMap> map(new GarminMap(std::move(path), handle));
    const auto answer = map->call("info", Json::object());
    std::optional<Info> info;
    if (answer) {
        try {
            info = Codec<Info>::decode(*answer);
        } catch (const DecodingError& failure) {
            SharedCodeLog::failed("map.info", failure);
        }
    }
    if (!info)
        return RoadMapError(RoadMapError::Case::cannotOpen,
                            "the map's description could not be read");
    map->info_ = std::move(*info);
    return map;
}

GarminMap::GarminMap(std::string path, BMMap* handle) : path_(std::move(path)), handle_(handle) {}

GarminMap::~GarminMap() { bm_map_close(handle_); }

Coordinate GarminMap::southWest() const {
    if (info_.bounds.size() < 4) return {};
    return {info_.bounds[0], info_.bounds[1]};
}

Coordinate GarminMap::northEast() const {
    if (info_.bounds.size() < 4) return {};
    return {info_.bounds[2], info_.bounds[3]};
}

std::optional<Json> GarminMap::call(const std::string& method, const Json& arguments) const {
    try {
        const std::string text = arguments.dump();
        char* error = nullptr;
        char* answer = bm_map_call(handle_, method.c_str(), text.c_str(), &error);
        if (answer == nullptr) {
            std::string message = error != nullptr ? base::utf8::lenient(error) : "no answer";
            rd_string_free(error);
            throw BridgeError(std::move(message));
        }
        std::string copy(answer);
        rd_string_free(answer);
        try {
            return Json::parse(copy);
        } catch (const Json::exception& failure) {
            throw DecodingError(failure.what());
        }
    } catch (const std::exception& failure) {
        SharedCodeLog::failed("map." + method, failure);
        return std::nullopt;
    }
}

GarminMapTile GarminMap::tile(std::int64_t z, std::int64_t x, std::int64_t y) const {
    const auto zoom = static_cast<std::uint8_t>(std::clamp<std::int64_t>(z, 0, 255));
    const auto column = static_cast<std::uint32_t>(std::clamp<std::int64_t>(x, 0, 4294967295));
    const auto row = static_cast<std::uint32_t>(std::clamp<std::int64_t>(y, 0, 4294967295));
    const std::string where = fmt::format("{}/{}/{}", zoom, column, row);
    std::uint64_t length = 0;
    std::uint8_t* bytes = bm_map_tile(handle_, zoom, column, row, &length);
    if (bytes == nullptr) {
        SharedCodeLog::repeated("shared code: the map tile " + where + " of " + info_.name +
                                " could not be made; drawn empty");
        return GarminMapTile::empty();
    }
    auto tile = GarminMapTile::decode(std::span<const std::uint8_t>(bytes, length));
    bm_bytes_free(bytes, length);
    if (!tile || length == 0) {
        SharedCodeLog::repeated("shared code: the map tile " + where + " of " + info_.name +
                                " came back cut short (" + std::to_string(length) +
                                " bytes); drawn empty");
        return GarminMapTile::empty();
    }
    return std::move(*tile);
}

std::vector<PlaceCategory> GarminMap::categories() const {
    const auto answer = call("categories", Json::object());
    if (!answer) return {};
    try {
        return Codec<std::vector<PlaceCategory>>::decode(*answer);
    } catch (const DecodingError& failure) {
        SharedCodeLog::failed("map.categories", failure);
        return {};
    }
}

std::pair<std::int64_t, std::int64_t> GarminMap::indexStep(std::optional<Coordinate> near) const {
    Json arguments = Json::object();
    if (near) arguments["near"] = {near->lat, near->lon};
    const auto answer = call("index.step", arguments);
    if (!answer) return {0, 0};
    try {
        const Json& object = fields::object(*answer, "Status");
        return {fields::required<std::int64_t>(object, "read"),
                fields::required<std::int64_t>(object, "total")};
    } catch (const DecodingError& failure) {
        SharedCodeLog::failed("map.index.step", failure);
        return {0, 0};
    }
}

std::optional<PlaceSearchAnswer> GarminMap::search(const std::string& query,
                                                   std::optional<Coordinate> near,
                                                   std::int64_t limit) const {
    Json arguments = {{"query", query}, {"limit", limit}};
    if (near) arguments["near"] = {near->lat, near->lon};
    const auto answer = call("search", arguments);
    if (!answer) return std::nullopt;
    try {
        return Codec<PlaceSearchAnswer>::decode(*answer);
    } catch (const DecodingError& failure) {
        SharedCodeLog::failed("map.search", failure);
        return std::nullopt;
    }
}

std::optional<TrackGraph::Profile> GarminMap::profile(const std::vector<Coordinate>& line,
                                                      const std::string& name) const {
    const auto answer = call("profile", Json{{"line", lineJson(line)}, {"name", name}});
    if (!answer) return std::nullopt;
    try {
        return Codec<TrackGraph::Profile>::decode(*answer);
    } catch (const DecodingError& failure) {
        SharedCodeLog::failed("map.profile", failure);
        return std::nullopt;
    }
}

Json Codec<GarminMap::Info>::encode(const GarminMap::Info& value) {
    Json out = Json::object();
    fields::put(out, "name", value.name);
    fields::put(out, "tiles", value.tiles);
    fields::put(out, "overview", value.overview);
    fields::put(out, "bounds", value.bounds);
    fields::put(out, "unreadable", value.unreadable);
    return out;
}

GarminMap::Info Codec<GarminMap::Info>::decode(const Json& value) {
    const Json& object = fields::object(value, "Info");
    return {fields::required<std::string>(object, "name"),
            fields::required<std::int64_t>(object, "tiles"),
            fields::required<bool>(object, "overview"),
            fields::required<std::vector<double>>(object, "bounds"),
            fields::required<std::int64_t>(object, "unreadable")};
}

Json Codec<PlaceCategory>::encode(const PlaceCategory& value) {
    return {{"id", value.id}, {"name", value.name}, {"shown", value.shown}};
}

PlaceCategory Codec<PlaceCategory>::decode(const Json& value) {
    const Json& object = fields::object(value, "PlaceCategory");
    return {fields::required<std::uint8_t>(object, "id"),
            fields::required<std::string>(object, "name"), fields::required<bool>(object, "shown")};
}

Json Codec<FoundPlace>::encode(const FoundPlace& value) {
    Json out = Json::object();
    fields::put(out, "name", value.name);
    fields::put(out, "kind", value.kind);
    fields::put(out, "category", value.category);
    fields::put(out, "lat", value.lat);
    fields::put(out, "lon", value.lon);
    fields::put(out, "nearTown", value.nearTown);
    fields::put(out, "km", value.km);
    return out;
}

FoundPlace Codec<FoundPlace>::decode(const Json& value) {
    const Json& object = fields::object(value, "FoundPlace");
    return {fields::required<std::string>(object, "name"),
            fields::required<std::uint32_t>(object, "kind"),
            fields::required<std::uint8_t>(object, "category"),
            fields::required<double>(object, "lat"),
            fields::required<double>(object, "lon"),
            fields::optional<std::string>(object, "nearTown"),
            fields::optional<double>(object, "km")};
}

Json Codec<PlaceSearchAnswer>::encode(const PlaceSearchAnswer& value) {
    Json out = Json::object();
    fields::put(out, "places", value.places);
    fields::put(out, "tilesRead", value.tilesRead);
    fields::put(out, "tilesTotal", value.tilesTotal);
    return out;
}

PlaceSearchAnswer Codec<PlaceSearchAnswer>::decode(const Json& value) {
    const Json& object = fields::object(value, "PlaceSearchAnswer");
    return {fields::required<std::vector<FoundPlace>>(object, "places"),
            fields::required<std::int64_t>(object, "tilesRead"),
            fields::required<std::int64_t>(object, "tilesTotal")};
}

}  // namespace pathwright::kit
