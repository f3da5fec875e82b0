// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing and search on a map mkgmap built once: the tiles of a 1920 × 1200 view at zooms 8, 12
// and 15 on a new map (cold) and on one already drawn (warm), against decoding the same
// subdivisions alone; and a place search over 100,000 names.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "draw/base_map.h"
#include "testkit/bench_grid_osm.h"
#include "testkit/mkgmap_map.h"

namespace {

namespace fs = std::filesystem;
using namespace pathwright::roads;

constexpr auto benchOsm = pathwright::testkit::benchGridOsm;

// The map is built on the first call and its path kept. An empty path stands for a failed build
// and is kept too, so mkgmap is not run again.
const fs::path& benchMap() {
    static const fs::path path = [] {
        auto folder = pathwright::testkit::mkgmapMap(benchOsm(), {"--code-page=1252"});
        if (!folder) return fs::path();
        return *folder / "63240001.img";
    }();
    return path;
}

// Each call opens a new map object, which is what makes a view cold. On null the state already
// carries the error, so callers just return.
std::unique_ptr<BaseMap> openBenchMap(benchmark::State& state) {
    if (benchMap().empty()) {
        state.SkipWithError("mkgmap could not build the map");
        return nullptr;
    }
    auto map = BaseMap::open(benchMap());
    if (!map) {
        state.SkipWithError(map.error().text().c_str());
        return nullptr;
    }
    return std::move(*map);
}

// The tiles of a 1920 × 1200 view centred on the map.
std::vector<std::pair<uint32_t, uint32_t>> viewTiles(int z) {
    const double n = std::ldexp(1.0, z);
    const double lat = 45.3 * M_PI / 180, lon = 7.3;
    // This is the Web Mercator position of the centre in pixels, with 256 to a tile. At zoom 8, cx
    // is about 34,097 and cy about 23,497, which gives columns 129 to 136 and rows 89 to 94, or 48
    // tiles.
    const double cx = (lon + 180) / 360 * n * 256;
    const double cy = (1 - std::asinh(std::tan(lat)) / M_PI) / 2 * n * 256;
    std::vector<std::pair<uint32_t, uint32_t>> tiles;
    // The cast rounds down because the values are positive here, and both ends are included, so
    // tiles only partly in view are kept.
    for (auto x = static_cast<int64_t>((cx - 960) / 256);
         x <= static_cast<int64_t>((cx + 960) / 256); ++x)
        for (auto y = static_cast<int64_t>((cy - 600) / 256);
             y <= static_cast<int64_t>((cy + 600) / 256); ++y)
            tiles.emplace_back(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    return tiles;
}

void drawView(BaseMap& map, int z, const std::vector<std::pair<uint32_t, uint32_t>>& tiles) {
    for (const auto& [x, y] : tiles)
        benchmark::DoNotOptimize(tileBytes(map.tileFeatures(static_cast<uint8_t>(z), x, y)));
}

void viewCold(benchmark::State& state) {
    const int z = static_cast<int>(state.range(0));
    const auto tiles = viewTiles(z);
    benchMap();  // built once, outside the timing
    // Opening the map is inside the timed loop, so its cost is part of the cold figure.
    for (auto _ : state) {
        auto map = openBenchMap(state);
        if (!map) return;
        drawView(*map, z, tiles);
    }
    state.counters["tiles"] = static_cast<double>(tiles.size());
    // These flags turn the tile count into seconds per tile: 48 tiles in a pass of 24 ms give
    // 0.0005.
    state.counters["perTile"] = benchmark::Counter(
        static_cast<double>(tiles.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void viewWarm(benchmark::State& state) {
    const int z = static_cast<int>(state.range(0));
    const auto tiles = viewTiles(z);
    auto map = openBenchMap(state);
    if (!map) return;
    // One untimed pass over the same tiles comes first, so the loop measures only repeated drawing
    // on this map.
    drawView(*map, z, tiles);
    for (auto _ : state) drawView(*map, z, tiles);
    state.counters["tiles"] = static_cast<double>(tiles.size());
    state.counters["perTile"] = benchmark::Counter(
        static_cast<double>(tiles.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The baseline of a cold view: opening the map and decoding the subdivisions its tiles use.
void viewDecodeOnly(benchmark::State& state) {
    const int z = static_cast<int>(state.range(0));
    const auto tiles = viewTiles(z);
    // One untimed drawing finds out which subdivisions the view needs, read from the shape cache's
    // keys. They are copied because that map is gone before the timed loop starts.
    std::vector<std::pair<size_t, size_t>> used;
    {
        auto map = openBenchMap(state);
        if (!map) return;
        drawView(*map, z, tiles);
        for (const auto& key : map->shapeCache().keys()) used.push_back(key);
    }
    for (auto _ : state) {
        // A new map is opened in each pass, as in viewCold, so the difference between the two is
        // the work beyond opening and decoding.
        auto map = openBenchMap(state);
        if (!map) return;
        for (const auto& [t, s] : used) benchmark::DoNotOptimize(map->decodeSubdivision(t, s));
    }
    state.counters["subdivisions"] = static_cast<double>(used.size());
}

void searchAllNames(benchmark::State& state) {
    auto map = openBenchMap(state);
    if (!map) return;
    // The index is built step by step until everything is read, before the timing starts; the loop
    // below then measures searching alone.
    while (true) {
        const auto [read, total] = map->indexStep(std::nullopt);
        if (read == total) break;
    }
    size_t found = 0;
    for (auto _ : state) {
        const auto answer = map->search("station 4567", LatLon{45.3, 7.3}, 50);
        found = answer.places.size();
        benchmark::DoNotOptimize(answer);
    }
    state.counters["found"] = static_cast<double>(found);
}

// Each Arg is a zoom level and reaches the function as state.range(0). The same three are used for
// all the view benchmarks so that their rows can be compared.
BENCHMARK(viewCold)->Arg(8)->Arg(12)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(viewWarm)->Arg(8)->Arg(12)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(viewDecodeOnly)->Arg(8)->Arg(12)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(searchAllNames)->Unit(benchmark::kMillisecond);

}  // namespace
