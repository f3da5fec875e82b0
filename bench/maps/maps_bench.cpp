// SPDX-License-Identifier: GPL-3.0-or-later
// Packing a map bundle of about 200 MB into one gmapsupp.img, against `cp -r` of the same tile
// files and against `mkgmap --gmapsupp` of the same tiles, in the same run. The bundle is one
// mkgmap tile of a dense street grid repeated under new names; it is made when the benchmark
// starts and removed when it ends.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "img_build/bundle_reader.h"
#include "img_build/image_writer.h"
#include "testkit/mkgmap_map.h"
#include "testkit/peers.h"

namespace {

namespace fs = std::filesystem;
using namespace pathwright::core::img_build;

// The size is a lower limit: 200 << 20 is 209,715,200 bytes, and the fixture adds whole tiles
// until their subfiles add up to at least that, so the bundle overshoots by less than one tile.
constexpr uint64_t kTargetBytes = uint64_t{200} << 20;

// A street grid dense enough that its one tile holds most of a megabyte.
std::string gridText() {
    constexpr int n = 150;
    constexpr double step = 0.002;
    std::string osm = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
    // Node ids count row by row from 1, so row 2, column 3 is 2 * 150 + 3 + 1 = 304. The ways
    // below work out their references with the same formula, so the two must change together.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            osm += fmt::format("<node id=\"{}\" lat=\"{:.6f}\" lon=\"{:.6f}\" version=\"1\"/>\n",
                               i * n + j + 1, 45 + i * step, 7 + j * step);
    int way = 1000000;
    // The first n passes make the ways along rows, the next n the ways along columns. Pass 152
    // gives k = 2 and refers to nodes 3, 153, 303 and so on. Row and column ways share the node
    // where they cross, which makes each crossing a junction.
    for (int row = 0; row < 2 * n; ++row) {
        const bool across = row < n;
        const int k = across ? row : row - n;
        osm += fmt::format("<way id=\"{}\" version=\"1\">", ++way);
        for (int m = 0; m < n; ++m)
            osm += fmt::format("<nd ref=\"{}\"/>", across ? k * n + m + 1 : m * n + k + 1);
        osm += fmt::format("<tag k=\"highway\" v=\"{}\"/><tag k=\"name\" v=\"{} {}\"/></way>\n",
                           across ? "residential" : "tertiary",
                           across ? "Row street" : "Column road", k);
    }
    return osm + "</osm>\n";
}

// A file that cannot be opened gives an empty vector rather than an error; the fixture relies on
// this to notice that mkgmap's output is missing.
std::vector<char> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& path, const std::vector<char>& bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // caller goes on.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Fixture {
    fs::path root;                   // removed at the end
    fs::path bundle;                 // Grid.gmap: Info.xml, Product1/NNNNNNNN/NNNNNNNN.EXT
    std::vector<fs::path> tileImgs;  // the same tiles as one container each, for mkgmap
    GarminMapBundle record;
    uint64_t bytes = 0;
    std::string error;
};

// mkgmap's tile container under another 8-digit name: each directory entry renamed.
std::vector<char> renamedContainer(std::vector<char> img, const std::string& name) {
    // The byte at 0x40 counts 512-byte blocks up to the directory: a value of 2 puts it at 1024.
    // Going through uint8_t matters where char is signed, as a value above 127 would otherwise
    // turn into a huge offset.
    const size_t directory = static_cast<size_t>(static_cast<uint8_t>(img[0x40])) * 512;
    // The walk ends at the first block that does not begin with 1, or where no full block is left.
    // The name goes over bytes 1 to 8 of each entry and the rest stays as it was, so it must have
    // exactly 8 characters.
    for (size_t at = directory; at + 512 <= img.size() && img[at] == 1; at += 512)
        std::copy(name.begin(), name.end(), img.begin() + static_cast<std::ptrdiff_t>(at + 1));
    return img;
}

// The first caller builds everything and later calls get the same object. A failure is kept as
// well, so each contender skips with the same message instead of trying the build again.
const Fixture& fixture() {
    static const Fixture made = [] {
        Fixture f;
        auto built = pathwright::testkit::mkgmapMap(gridText(), {"--gmapi", "--mapname=63240001"});
        if (!built) {
            f.error = "mkgmap could not build the grid tile";
            return f;
        }
        const fs::path tileFolder = *built / "OSM map.gmap" / "Product1" / "63240001";
        std::map<std::string, std::vector<char>> subfiles;
        uint64_t tileBytes = 0;
        for (const char* type : {"TRE", "RGN", "LBL", "NET", "NOD"}) {
            subfiles[type] = bytesOf(tileFolder / (std::string("63240001.") + type));
            tileBytes += subfiles[type].size();
        }
        const std::vector<char> tileImg = bytesOf(*built / "63240001.img");
        // Stopping here also protects the loop below: with zero tile bytes f.bytes would never
        // grow and the loop would not end. The root is still unset, so main has nothing to remove.
        if (tileBytes == 0 || tileImg.empty()) {
            f.error = "mkgmap's tile is missing";
            return f;
        }
        // The process id keeps the folders of two runs at the same time apart.
        f.root =
            fs::temp_directory_path() / ("pathwright-bench-maps-" + std::to_string(::getpid()));
        f.bundle = f.root / "Grid.gmap";
        fs::create_directories(f.bundle);
        std::ofstream(f.bundle / "Info.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<MapProduct xmlns=\"http://www.garmin.com/xmlschemas/MapProduct/v1\">\n"
               " <Name>Grid</Name>\n <ID>6324</ID>\n"
               " <SubProduct><Name>Grid</Name><ID>1</ID><Directory>Product1</Directory>"
               "</SubProduct>\n</MapProduct>\n";
        // Counting from 1 gives the first copy mkgmap's own name, 63240001, and the next 63240002.
        // With a tile of 900,000 bytes the loop would stop after 234 copies.
        for (int i = 1; f.bytes < kTargetBytes; ++i) {
            const std::string name = fmt::format("{:08d}", 63240000 + i);
            for (const auto& [type, bytes] : subfiles)
                put(f.bundle / "Product1" / name / (name + "." + type), bytes);
            const fs::path img = f.root / "tiles" / (name + ".img");
            put(img, renamedContainer(tileImg, name));
            f.tileImgs.push_back(img);
            f.bytes += tileBytes;
        }
        // The bundle is read once here, outside any timing, so pack measures only the build from
        // the finished record.
        auto read = inspect(f.bundle.string());
        if (!read) {
            f.error = read.error().text();
            return f;
        }
        f.record = read.value();
        return f;
    }();
    return made;
}

// This flushes the whole system, not one file. Called before the clock starts, it keeps writes
// left over from deletions or from an earlier contender out of the measured time.
void sync() { ::sync(); }

// Mean seconds per iteration of each contender, for the closing ratios.
std::map<std::string, double> means;

// The name is the key main looks up for the ratios, so both must agree. Every contender reports
// the size of the bundle's subfiles, not of its own output, which keeps the throughputs
// comparable.
void record(benchmark::State& state, const char* name, double seconds) {
    means[name] = seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture().bytes));
}

void pack(benchmark::State& state) {
    const Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    const fs::path out = f.root / "out" / "gmapsupp.img";
    fs::create_directories(out.parent_path());
    double total = 0;
    for (auto _ : state) {
        // Each iteration starts without an output file, and the removal is flushed before the
        // clock starts.
        fs::remove(out);
        sync();
        const auto start = std::chrono::steady_clock::now();
        auto built = build(f.record, out.string(), nullptr, nullptr);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // Leaving here skips the record call, so means gets no entry and main prints no ratio for
        // this contender.
        if (!built) return state.SkipWithError(built.error().text().c_str());
        state.SetIterationTime(took.count());
        total += took.count();
    }
    record(state, "pack", total);
}

// cp of the tile folders, then sync: the build syncs its file too, so both reach the disk.
void copyWithCp(benchmark::State& state) {
    const Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    const fs::path out = f.root / "copy";
    double total = 0;
    for (auto _ : state) {
        // The old copy has to go first: with the target folder present, cp -r would place Product1
        // inside it instead of creating it under the new name.
        fs::remove_all(out);
        sync();
        const auto start = std::chrono::steady_clock::now();
        const auto run = pathwright::testkit::runPeer(
            "cp", {"-r", (f.bundle / "Product1").string(), out.string()});
        sync();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!run.ok()) return state.SkipWithError(run.output().c_str());
        state.SetIterationTime(took.count());
        total += took.count();
    }
    record(state, "cp", total);
}

void packWithMkgmap(benchmark::State& state) {
    const Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    if (!pathwright::testkit::onPath("mkgmap")) return state.SkipWithError("mkgmap is missing");
    const fs::path out = f.root / "mkgmap";
    double total = 0;
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        sync();
        // The argument list is put together before the clock starts, but the start of the mkgmap
        // process itself counts as part of its time.
        std::vector<std::string> arguments{"--output-dir=" + out.string(), "--gmapsupp"};
        for (const fs::path& img : f.tileImgs) arguments.push_back(img.string());
        const auto start = std::chrono::steady_clock::now();
        const auto run = pathwright::testkit::runPeer("mkgmap", arguments);
        sync();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // A good exit status alone is not enough; a run that leaves no gmapsupp.img counts as
        // failed too.
        if (!run.ok() || !fs::exists(out / "gmapsupp.img"))
            return state.SkipWithError(("mkgmap failed: " + run.output()).c_str());
        state.SetIterationTime(took.count());
        total += took.count();
    }
    record(state, "mkgmap", total);
}

}  // namespace

// Manual time means only what SetIterationTime reports is counted, so the removals and the first
// sync stay out. The fixed iteration count keeps the library from choosing its own number of these
// slow passes.
BENCHMARK(pack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(copyWithCp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(packWithMkgmap)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Fixture& f = fixture();
    // The count checks come first because operator[] would insert a zero for a contender that was
    // skipped or filtered out. Sizes print in units of 1e6, so the 200 << 20 target shows as about
    // 210 MB.
    if (means.count("pack") && means.count("cp"))
        std::printf("%.0f MB in %zu tiles: pack / cp = %.2f (goal 1.20 at most)\n",
                    static_cast<double>(f.bytes) / 1e6, f.record.tiles.size(),
                    means["pack"] / means["cp"]);
    if (means.count("pack") && means.count("mkgmap"))
        std::printf("pack / mkgmap --gmapsupp = %.2f\n", means["pack"] / means["mkgmap"]);
    // The error_code overload keeps a failed removal from throwing at the very end. The root is
    // empty when the fixture gave up before choosing its folder.
    std::error_code error;
    if (!f.root.empty()) fs::remove_all(f.root, error);
    return 0;
}
