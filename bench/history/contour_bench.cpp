// SPDX-License-Identifier: GPL-3.0-or-later
// Heights of a planned line from a map's contours: the map's "profile" call on a 300 km line
// across a map with a wavy contour line every 0.001° of longitude (about 80 m), against reading
// the same contour lines chunk by chunk without the crossing walk.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "draw/base_map.h"
#include "model/geo.h"
#include "pathwright.h"
#include "testkit/mkgmap_map.h"

namespace {

namespace fs = std::filesystem;

constexpr double contourSouth = 45.0, contourNorth = 45.2;
constexpr double contourWest = 7.0, contourEast = 11.0;
constexpr double contourSpacing = 0.001;

// 4,000 contour lines running north to south, each of 101 points swaying east and west, their
// heights in feet climbing and falling in 40-foot steps; labelled as the default style does it.
std::string contourOsm() {
    std::string out = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n"
        "<bounds minlat=\"{}\" minlon=\"{}\" maxlat=\"{}\" maxlon=\"{}\"/>\n",
        contourSouth, contourWest, contourNorth, contourEast);
    std::string ways;
    int id = 1;
    const int lines = static_cast<int>((contourEast - contourWest) / contourSpacing);
    for (int line = 0; line < lines; ++line) {
        const double lon = contourWest + (line + 0.5) * contourSpacing;
        std::string refs;
        for (int step = 0; step <= 100; ++step) {
            const double lat = contourSouth + step * (contourNorth - contourSouth) / 100;
            const double sway = 0.0004 * std::sin(step * 0.7 + line);
            out += fmt::format("<node id=\"{}\" version=\"1\" lat=\"{:.6f}\" lon=\"{:.6f}\"/>\n",
                               id, lat, lon + sway);
            refs += fmt::format("<nd ref=\"{}\"/>", id++);
        }
        const int phase = line % 80;
        const int metres = 300 + 12 * (phase < 40 ? phase : 80 - phase);
        ways += fmt::format(
            "<way id=\"{}\" version=\"1\">{}<tag k=\"contour\" v=\"elevation\"/>"
            "<tag k=\"ele\" v=\"{}\"/></way>\n",
            id++, refs, metres);
    }
    return out + ways + "</osm>\n";
}

const fs::path& contourMap() {
    static const fs::path path = [] {
        auto folder = pathwright::testkit::mkgmapMap(contourOsm(), {});
        if (!folder) return fs::path();
        return *folder / "63240001.img";
    }();
    return path;
}

// 3,000 points 100 m apart along the middle of the map, wandering a little north and south.
std::vector<pathwright::core::model::Coordinate> plannedLine() {
    std::vector<pathwright::core::model::Coordinate> line;
    const double lat = (contourSouth + contourNorth) / 2;
    const double degreesPerKm = 1 / (111.195 * std::cos(lat * M_PI / 180));
    for (int i = 0; i <= 3000; ++i)
        line.push_back(
            {lat + 0.02 * std::sin(i * 0.01), contourWest + 0.05 + i * 0.1 * degreesPerKm});
    return line;
}

void contourProfile(benchmark::State& state) {
    if (contourMap().empty()) {
        state.SkipWithError("mkgmap could not build the map");
        return;
    }
    const auto line = plannedLine();
    nlohmann::json pairs = nlohmann::json::array();
    for (const auto& p : line) pairs.push_back({p.lat, p.lon});
    const std::string arguments = nlohmann::json{{"line", pairs}}.dump();
    double ascent = 0, km = 0;
    for (auto _ : state) {
        // A new map each round: the contour shapes are decoded, not taken from the cache.
        char* error = nullptr;
        BMMap* map = bm_map_open(contourMap().c_str(), &error);
        if (map == nullptr) {
            state.SkipWithError(error ? error : "the map did not open");
            rd_string_free(error);
            return;
        }
        char* answer = bm_map_call(map, "profile", arguments.c_str(), &error);
        if (answer == nullptr) {
            state.SkipWithError(error ? error : "no answer");
            rd_string_free(error);
            bm_map_close(map);
            return;
        }
        const auto profile = nlohmann::json::parse(answer);
        ascent = profile.value("ascentM", 0.0);
        km = profile.value("km", 0.0);
        rd_string_free(answer);
        bm_map_close(map);
    }
    state.counters["km"] = km;
    state.counters["ascentM"] = ascent;
}

// The contour lines of the same 8 km chunks read from a new map, with no crossings worked out.
void contourChunksAlone(benchmark::State& state) {
    if (contourMap().empty()) {
        state.SkipWithError("mkgmap could not build the map");
        return;
    }
    const auto line = plannedLine();
    const auto cumulative = pathwright::core::model::geo::cumulativeKm(line);
    double lines = 0;
    for (auto _ : state) {
        auto map = pathwright::roads::BaseMap::open(contourMap());
        if (!map) {
            state.SkipWithError(map.error().text().c_str());
            return;
        }
        lines = 0;
        for (std::size_t s = 0; s + 1 < line.size();) {
            std::size_t e = s + 1;
            while (e + 1 < line.size() && cumulative[e] - cumulative[s] < 8) ++e;
            double south = 90, west = 180, north = -90, east = -180;
            for (std::size_t i = s; i <= e; ++i) {
                south = std::min(south, line[i].lat);
                north = std::max(north, line[i].lat);
                west = std::min(west, line[i].lon);
                east = std::max(east, line[i].lon);
            }
            lines += static_cast<double>(
                (*map)->contoursIn(south - 0.01, west - 0.01, north + 0.01, east + 0.01).size());
            s = e;
        }
    }
    state.counters["contourLines"] = lines;
}

}  // namespace

BENCHMARK(contourChunksAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(contourProfile)->Unit(benchmark::kMillisecond)->UseRealTime();
