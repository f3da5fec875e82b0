// SPDX-License-Identifier: GPL-3.0-or-later
// The map reader against plain reads: decoding every road of a 1,000-tile container, compared
// with reading the same file with read(2) in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "img/img_file.h"
#include "img_copies.h"
#include "route_bench.h"
#include "tile/tile_roads.h"

namespace {

namespace fs = std::filesystem;
using pathwright::core::img::ImgFile;
using namespace pathwright::roads;

// The kept mkgmap grid tile, written 1,000 times under new names.
const fs::path& thousandTiles() {
    // The first caller builds the container and later calls get the same path. A failure is kept
    // too, as an empty path, which callers must check for before use.
    static const fs::path path = [] {
        // The process id keeps two runs at the same time from writing over each other's container.
        const fs::path out = fs::temp_directory_path() /
                             ("pathwright-bench-roads-" + std::to_string(::getpid()) + ".img");
        auto grid = ImgFile::open(fs::path(PW_SOURCE_DIR) / "roads/tests/fixtures/grid.img");
        if (!grid) return fs::path();
        pathwright::bench::TileFiles tile;
        for (const char* type : {"TRE", "RGN", "LBL", "NET", "NOD"}) {
            auto bytes = grid->read("63240001", type);
            // Two layers are tested, the read's result and the optional inside it; if either is
            // empty, the tile goes without that type.
            if (bytes && *bytes) tile.subfiles.emplace_back(type, std::move(**bytes));
        }
        std::vector<std::string> names;
        std::vector<const pathwright::bench::TileFiles*> tiles;
        for (int i = 1; i <= 1000; ++i) {
            char name[9];
            // Gives 10000001 to 11000000: eight digits each, the only name length `writeContainer`
            // accepts, plus the terminator in `name[9]`.
            std::snprintf(name, sizeof name, "%08d", 10000000 + i);
            names.push_back(name);
            // Every entry points at the same tile, which has to live until `writeContainer`
            // returns.
            tiles.push_back(&tile);
        }
        if (!pathwright::bench::writeContainer(out, names, tiles)) return fs::path();
        return out;
    }();
    return path;
}

void decodeEveryRoad(benchmark::State& state) {
    const fs::path& path = thousandTiles();
    if (path.empty()) return state.SkipWithError("the container could not be written");
    size_t roads = 0;
    for (auto _ : state) {
        // Opening is inside the timed loop, so each iteration pays for it as well as for the
        // decoding.
        auto img = ImgFile::open(path);
        if (!img) return state.SkipWithError(img.error().text().c_str());
        auto shared = std::make_shared<const ImgFile>(std::move(*img));
        // Starts over in each iteration, so the counter reports the roads of one pass, however
        // many iterations run.
        roads = 0;
        for (const std::string& name : shared->namesOfType("TRE")) {
            auto tile = readTileFrom(TileSource::container(name, shared));
            if (!tile) return state.SkipWithError(tile.error().text().c_str());
            roads += tile->roads.size();
            // Marks the decoded network as used, so the optimizer can't drop the work that made
            // it.
            benchmark::DoNotOptimize(tile->network);
        }
    }
    state.counters["roads"] = static_cast<double>(roads);
    // Counts the whole file's size per iteration, as `readTheBytes` does, so the two throughput
    // figures compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(path)));
}

void readTheBytes(benchmark::State& state) {
    const fs::path& path = thousandTiles();
    if (path.empty()) return state.SkipWithError("the container could not be written");
    // One 64 KiB buffer is allocated before timing starts and reused for each read, so allocation
    // stays out of the measurement.
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return state.SkipWithError("open failed");
        ssize_t n = 0;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) benchmark::DoNotOptimize(buffer);
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(path)));
}

}  // namespace

BENCHMARK(decodeEveryRoad)->Unit(benchmark::kMillisecond);
BENCHMARK(readTheBytes)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Both modes are handled before `benchmark::Initialize` sees the arguments, and they return
    // without running a benchmark or writing the container.
    if (argc > 1 && std::strcmp(argv[1], "--legs") == 0)
        return pathwright::bench::legsProcess(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--commands") == 0)
        return pathwright::bench::commandsProcess(argc, argv);
    benchmark::Initialize(&argc, argv);
    pathwright::bench::RouteRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code error;
    // With an error code, `fs::remove` reports a failed removal there and doesn't throw, so the
    // exit status stays 0.
    if (!thousandTiles().empty()) fs::remove(thousandTiles(), error);
    return 0;
}
