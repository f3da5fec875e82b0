// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs far larger than real use, timed against a plain baseline in the same run: one track of
// a million timed points through --convert and --remember (against gpsbabel reading and writing
// the same file), and stored lists of 64 MB (against reading their bytes).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../gpx/process_run.h"
#include "history/track_history.h"
#include "maps/planning_maps.h"
#include "places/place_store.h"
#include "trip/trip_store.h"

namespace {

namespace fs = std::filesystem;
using pathwright::bench::compareProcesses;

// The folder is made on the first call and every later call gets the same path, so all benchmarks
// share it until main removes it.
const fs::path& scratch() {
    static const fs::path folder = [] {
        // mkdtemp overwrites the six X's in place, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/pathwright-bench-large-XXXXXX";
        return fs::path(mkdtemp(name));
    }();
    return folder;
}

// One track of a million points a second apart, each with a height and a time.
const fs::path& millionPoints() {
    // Written once and then reused. Callers build their command lines from this path before
    // calling compareProcesses, so the writing is done before any comparison starts.
    static const fs::path file = [] {
        const fs::path path = scratch() / "million.gpx";
        std::FILE* out = std::fopen(path.c_str(), "w");
        std::fputs(
            "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
            "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>Long</name><trkseg>\n",
            out);
        for (int i = 0; i < 1'000'000; ++i) {
            // Splits i seconds into clock fields: i = 90061 gives day 1, 01:01:01, printed as
            // 2024-05-02T01:01:01Z. The last point, i = 999999, falls on 2024-05-12, so the fixed
            // month holds for the whole track.
            const int second = i % 60, minute = i / 60 % 60, hour = i / 3600 % 24, day = i / 86400;
            // Longitude grows by 0.000005 a point, so it needs all six decimals; with five,
            // neighbouring points could print the same longitude.
            std::fprintf(out,
                         "<trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%.1f</ele>"
                         "<time>2024-05-%02dT%02d:%02d:%02dZ</time></trkpt>\n",
                         47 + i * 1e-5, 8 + i * 5e-6, 400 + i % 100 * 0.1, 1 + day, hour, minute,
                         second);
        }
        std::fputs("</trkseg></trk></gpx>\n", out);
        // Closing flushes what stdio still buffers, so the other processes find the whole file.
        std::fclose(out);
        return path;
    }();
    return file;
}

// Single quotes make the path one shell word even with spaces in it; the path itself must hold no
// single quote.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Points the XDG folders into the scratch folder, apart from the user's own. The quoted home is
// followed by a plain suffix, which the shell joins into one word. The arguments are pasted in as
// they are, so callers quote their own paths.
std::string program(const std::string& arguments) {
    const fs::path home = scratch() / "home";
    return fmt::format(
        "env XDG_DATA_HOME={0}/data XDG_CONFIG_HOME={0}/config XDG_STATE_HOME={0}/state "
        "XDG_RUNTIME_DIR={0}/run {1} {2}",
        quoted(home), quoted(PW_PROGRAM), arguments);
}

std::string gpsbabelCopy() {
    return fmt::format("gpsbabel -i gpx -f {} -o gpx -F {}", quoted(millionPoints()),
                       quoted(scratch() / "copy.gpx"));
}

void convertMillionPoints(benchmark::State& state) {
    compareProcesses(
        state,
        program("--convert " + quoted(millionPoints()) + " " + quoted(scratch() / "converted")),
        gpsbabelCopy());
}

void rememberMillionPoints(benchmark::State& state) {
    compareProcesses(state, program("--remember " + quoted(millionPoints())), gpsbabelCopy());
}

// A list of about 64 MB whose last bytes break it: a reader that takes it in finds that only at
// the end.
const std::string& hugeList() {
    static const std::string text = [] {
        // The array is opened and never closed, and the text ends in a comma after the last
        // record. Whole records are added until the size reaches 67,108,864 bytes, so it
        // overshoots by less than one record.
        std::string out = "[";
        const std::string record =
            R"({"id":"0E5B4A8C-3C1D-4F7A-9B2E-6D1C0A9F8E7B","name":"A map of some length",)"
            R"("path":"/home/someone/.local/share/Pathwright/Maps/A map.gmap","bytes":123456789,)"
            R"("inAppFolder":true,"keepAnswered":true},)";
        while (out.size() < (64u << 20)) out += record;
        return out;
    }();
    return text;
}

void put(const fs::path& file, const std::string& bytes) {
    // An ofstream creates no folders, so the parent has to exist first. The temporary stream
    // closes at the end of its statement, so the bytes are written out before put returns.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string slurp(const fs::path& file) {
    // The string gets its full size up front and is filled by one read; file_size throws if the
    // file is missing.
    std::string bytes(fs::file_size(file), '\0');
    std::ifstream(file, std::ios::binary).read(bytes.data(), static_cast<long>(bytes.size()));
    return bytes;
}

// Times reading the list through its store, and reading its bytes alone, in each iteration.
template <class Read>
void oversizedList(benchmark::State& state, const fs::path& file, Read read) {
    double ours = 0, baseline = 0;
    for (auto _ : state) {
        // Written afresh each time, since a store may move a list it refuses aside. Whatever the
        // last read left beside it is then removed, so each iteration starts from a folder holding
        // only this file. Both steps come before the clock starts.
        put(file, hugeList());
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            if (entry.path() != file) fs::remove_all(entry.path());
        const auto start = std::chrono::steady_clock::now();
        // The plain read goes first, while the file is certain to be in place.
        benchmark::DoNotOptimize(slurp(file).size());
        const auto read0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(read());
        const auto end = std::chrono::steady_clock::now();
        const double mine = std::chrono::duration<double>(end - read0).count();
        // Only the store's time is reported as the iteration's, which is why these benchmarks are
        // registered with UseManualTime.
        state.SetIterationTime(mine);
        ours += mine;
        baseline += std::chrono::duration<double>(read0 - start).count();
    }
    // Means per iteration: store times of 0.3 and 0.5 s against reads of 0.1 and 0.1 s give ours_s
    // 0.4, read_s 0.1 and ratio 4.
    state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
    state.counters["read_s"] = baseline / static_cast<double>(state.iterations());
    state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}

void oversizedMapsList(benchmark::State& state) {
    const fs::path folder = scratch() / "maps";
    // Built outside the timed loop, before the list is written, so only the call to all() is
    // measured.
    const pathwright::core::maps::PlanningMaps maps(folder);
    oversizedList(state, maps.listFile(), [&] { return maps.all().size(); });
}

void oversizedPlacesList(benchmark::State& state) {
    const fs::path folder = scratch() / "places";
    const pathwright::core::places::PlaceStore places(folder);
    oversizedList(state, folder / "places.json", [&] { return places.all().size(); });
}

void oversizedTrip(benchmark::State& state) {
    const fs::path folder = scratch() / "trips";
    const pathwright::core::trip::TripStore trips(folder);
    oversizedList(state, folder / "0e5b4a8c-3c1d-4f7a-9b2e-6d1c0a9f8e7b.json",
                  [&] { return trips.all().size(); });
}

// history.json past its cap: refused by its size and kept aside, never parsed.
void oversizedHistoryList(benchmark::State& state) {
    const fs::path folder = scratch() / "history";
    // There is no store object here: the whole load from the folder falls inside the timed span.
    oversizedList(state, folder / "history.json",
                  [&] { return pathwright::core::history::load(folder).index.entries.size(); });
}

}  // namespace

BENCHMARK(convertMillionPoints)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(rememberMillionPoints)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
// The second iteration repeats the read after the first one's leftovers are cleared.
BENCHMARK(oversizedMapsList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(oversizedPlacesList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(oversizedTrip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(oversizedHistoryList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Comes last because the benchmarks' files all live here. If a filter ran none of them, this
    // call makes the folder and removes it at once.
    fs::remove_all(scratch());
    return 0;
}
