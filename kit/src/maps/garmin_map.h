// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "bridge/codec.h"
#include "gpx/track_model.h"
#include "maps/road_map.h"
#include "track/track_graph.h"

struct BMMap;

namespace pathwright::kit {

/// One drawn Web Mercator tile of 256 × 256 pixels.
struct GarminMapTile {
    struct Shape {
        std::uint32_t kind = 0;
        std::vector<float> xy;  ///< x, y of each point in turn
        friend bool operator==(const Shape&, const Shape&) = default;
    };
    struct Place {
        std::uint32_t kind = 0;
        std::uint8_t category = 0;
        std::uint8_t priority = 0;
        std::optional<std::string> name;
        float x = 0;
        float y = 0;
        Coordinate coordinate;
        friend bool operator==(const Place&, const Place&) = default;
    };
    std::uint8_t levelBits = 0;
    std::vector<Shape> areas;
    std::vector<Shape> lines;
    std::vector<Place> places;

    static GarminMapTile empty() { return {}; }
    /// The tile in the core's byte layout; nothing when a field runs past the end.
    static std::optional<GarminMapTile> decode(std::span<const std::uint8_t> bytes);
    friend bool operator==(const GarminMapTile&, const GarminMapTile&) = default;
};

struct PlaceCategory {
    std::uint8_t id = 0;
    std::string name;
    bool shown = true;  ///< shown until the user hides it
    friend bool operator==(const PlaceCategory&, const PlaceCategory&) = default;
};

struct FoundPlace {
    std::string name;
    std::uint32_t kind = 0;
    std::uint8_t category = 0;
    double lat = 0;
    double lon = 0;
    std::optional<std::string> nearTown;
    std::optional<double> km;

    /// name|kind|lat|lon: the same place found twice has one id.
    std::string id() const;
    Coordinate coordinate() const { return {lat, lon}; }
    friend bool operator==(const FoundPlace&, const FoundPlace&) = default;
};

struct PlaceSearchAnswer {
    std::vector<FoundPlace> places;
    std::int64_t tilesRead = 0;
    std::int64_t tilesTotal = 0;
    friend bool operator==(const PlaceSearchAnswer&, const PlaceSearchAnswer&) = default;
};

/// A Garmin map opened for drawing, place search and height profiles. Only opening fails with
/// an error; every other call logs a failure and answers less. Calls may overlap on several
/// threads.
class GarminMap {
  public:
    struct Info {
        std::string name;
        std::int64_t tiles = 0;  ///< the overview tile included
        bool overview = false;
        std::vector<double> bounds;  ///< south, west, north, east
        std::int64_t unreadable = 0;
        friend bool operator==(const Info&, const Info&) = default;
    };

    /// Opens the IMG file or map folder; RoadMapError::cannotOpen when it cannot.
    static base::Result<std::unique_ptr<GarminMap>, RoadMapError> open(std::string path);
    ~GarminMap();
    GarminMap(const GarminMap&) = delete;
    GarminMap& operator=(const GarminMap&) = delete;

    const std::string& path() const { return path_; }
    const Info& info() const { return info_; }
    Coordinate southWest() const;
    Coordinate northEast() const;

    GarminMapTile tile(std::int64_t z, std::int64_t x, std::int64_t y) const;
    std::vector<PlaceCategory> categories() const;
    /// (tiles read, tiles total) after one step; (0, 0) on failure.
    std::pair<std::int64_t, std::int64_t> indexStep(std::optional<Coordinate> near) const;
    std::optional<PlaceSearchAnswer> search(const std::string& query,
                                            std::optional<Coordinate> near,
                                            std::int64_t limit) const;
    std::optional<TrackGraph::Profile> profile(const std::vector<Coordinate>& line,
                                               const std::string& name) const;

  private:
    GarminMap(std::string path, BMMap* handle);

    /// The answer of one method as JSON; nothing (logged) on any failure.
    std::optional<Json> call(const std::string& method, const Json& arguments) const;

    std::string path_;
    Info info_;
    BMMap* handle_ = nullptr;
};

template <>
struct Codec<GarminMap::Info> {
    static Json encode(const GarminMap::Info& value);
    static GarminMap::Info decode(const Json& value);
};
template <>
struct Codec<PlaceCategory> {
    static Json encode(const PlaceCategory& value);
    static PlaceCategory decode(const Json& value);
};
template <>
struct Codec<FoundPlace> {
    static Json encode(const FoundPlace& value);
    static FoundPlace decode(const Json& value);
};
template <>
struct Codec<PlaceSearchAnswer> {
    static Json encode(const PlaceSearchAnswer& value);
    static PlaceSearchAnswer decode(const Json& value);
};

}  // namespace pathwright::kit
