// Drawing and search on a map mkgmap built once: the tiles of a 1920 × 1200 view at zooms 8, 12
// and 15 on a new map (cold) and on one already drawn (warm), against decoding the same
// subdivisions alone; and a place search over 100,000 names.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "draw/base_map.h"
#include "testkit/mkgmap_map.h"

namespace {

namespace fs = std::filesystem;
using namespace pathwright::roads;

constexpr int placesOnTheMap = 100000;

// A 0.6° square: a road every 0.01° each way and 100,000 named fuel stations and towns.
std::string benchOsm() {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n"
        "<bounds minlat=\"45.0\" minlon=\"7.0\" maxlat=\"45.6\" maxlon=\"7.6\"/>\n";
    int id = 1;
    for (int i = 0; i < placesOnTheMap; ++i) {
        const bool town = i % 50 == 0;
        out += fmt::format(
            "<node id=\"{}\" version=\"1\" lat=\"{:.6f}\" lon=\"{:.6f}\"><tag "
            "k=\"{}\" v=\"{}\"/><tag k=\"name\" v=\"{} {}\"/></node>\n",
            id++, 45.0 + (i / 316) * 0.0019, 7.0 + (i % 316) * 0.0019, town ? "place" : "amenity",
            town ? "town" : "fuel", town ? "Town" : "Station", i);
    }
    std::string ways;
    for (int line = 0; line <= 60; ++line) {
        for (int axis = 0; axis < 2; ++axis) {
            std::string refs;
            for (int step = 0; step <= 60; ++step) {
                const double a = 45.0 + (axis ? step : line) * 0.01;
                const double b = 7.0 + (axis ? line : step) * 0.01;
                out += fmt::format(
                    "<node id=\"{}\" version=\"1\" lat=\"{:.6f}\" lon=\"{:.6f}\"/>\n", id, a, b);
                refs += fmt::format("<nd ref=\"{}\"/>", id++);
            }
            ways += fmt::format(
                "<way id=\"{}\" version=\"1\">{}<tag k=\"highway\" "
                "v=\"primary\"/></way>\n",
                id++, refs);
        }
    }
    return out + ways + "</osm>\n";
}

const fs::path& benchMap() {
    static const fs::path path = [] {
        auto folder = pathwright::testkit::mkgmapMap(benchOsm(), {"--code-page=1252"});
        if (!folder) return fs::path();
        return *folder / "63240001.img";
    }();
    return path;
}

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
    const double cx = (lon + 180) / 360 * n * 256;
    const double cy = (1 - std::asinh(std::tan(lat)) / M_PI) / 2 * n * 256;
    std::vector<std::pair<uint32_t, uint32_t>> tiles;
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
    for (auto _ : state) {
        auto map = openBenchMap(state);
        if (!map) return;
        drawView(*map, z, tiles);
    }
    state.counters["tiles"] = static_cast<double>(tiles.size());
    state.counters["perTile"] = benchmark::Counter(
        static_cast<double>(tiles.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void viewWarm(benchmark::State& state) {
    const int z = static_cast<int>(state.range(0));
    const auto tiles = viewTiles(z);
    auto map = openBenchMap(state);
    if (!map) return;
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
    std::vector<std::pair<size_t, size_t>> used;
    {
        auto map = openBenchMap(state);
        if (!map) return;
        drawView(*map, z, tiles);
        for (const auto& key : map->shapeCache().keys()) used.push_back(key);
    }
    for (auto _ : state) {
        auto map = openBenchMap(state);
        if (!map) return;
        for (const auto& [t, s] : used) benchmark::DoNotOptimize(map->decodeSubdivision(t, s));
    }
    state.counters["subdivisions"] = static_cast<double>(used.size());
}

void searchAllNames(benchmark::State& state) {
    auto map = openBenchMap(state);
    if (!map) return;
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

BENCHMARK(viewCold)->Arg(8)->Arg(12)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(viewWarm)->Arg(8)->Arg(12)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(viewDecodeOnly)->Arg(8)->Arg(12)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(searchAllNames)->Unit(benchmark::kMillisecond);

}  // namespace
