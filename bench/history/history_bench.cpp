// SPDX-License-Identifier: GPL-3.0-or-later
// The history and the figures of its tracks, each against a baseline in the same run:
// - track.profiles and track.stats of a 100000-point recorded track, against gpx.read of the same
//   bytes;
// - history.addToGroup on histories of 500, 2000 and 5000 entries (600-point lines), against
//   nlohmann parsing and printing the same history.json;
// - history.keep of a 20 MB, 200000-point recording, against gpsbabel reading it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "gpx/gpx_sample.h"
#include "history/index_file.h"
#include "pathwright.h"

namespace {

// One recording in the three forms the benchmarks need: `bytes` for calls that take the GPX
// itself, `path` for the copy on disk, and `pathArguments`, the JSON naming that copy, built ahead
// so no round spends time on it.
struct Sample {
    std::string bytes;
    std::string path;
    std::string pathArguments;
};

// The static is filled on the first call, which the benchmarks make before their loops, so
// generating and writing the 100000 points is not timed. Later calls return the same object.
const Sample& sample() {
    static const Sample s = [] {
        Sample out{pathwright::bench::sampleGpx(100000), {}, {}};
        char pattern[] = "/tmp/pathwright-bench-history-XXXXXX";
        // mkstemp creates the file and writes the chosen name over the X's in `pattern`, which is
        // why it is a writable array. The descriptor is closed at once because the stream below
        // opens the file by its path.
        const int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        out.path = pattern;
        std::ofstream(out.path, std::ios::binary) << out.bytes;
        // The path is pasted in without escaping. That holds because the template and the letters
        // and digits mkstemp fills in contain no quote or backslash.
        out.pathArguments = "{\"path\":\"" + out.path + "\"}";
        return out;
    }();
    return s;
}

void callWithBytes(benchmark::State& state, const char* command) {
    const Sample& s = sample();
    for (auto _ : state) {
        char* error = nullptr;
        char* answer =
            pw_call_bytes(command, "{}", reinterpret_cast<const std::uint8_t*>(s.bytes.data()),
                          s.bytes.size(), &error);
        // `error` is read here, before it is freed below. A failed round still reaches both frees,
        // so neither string outlives its round.
        if (!answer) state.SkipWithError(error ? error : "no answer");
        rd_string_free(answer);
        rd_string_free(error);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes.size()));
}

void gpxRead(benchmark::State& state) { callWithBytes(state, "gpx.read"); }
void trackProfiles(benchmark::State& state) { callWithBytes(state, "track.profiles"); }

// track.stats reads its file from disk; the page cache holds it after the first round.
void trackStats(benchmark::State& state) {
    const Sample& s = sample();
    for (auto _ : state) {
        char* error = nullptr;
        char* answer = pw_call("track.stats", s.pathArguments.c_str(), &error);
        if (!answer) state.SkipWithError(error ? error : "no answer");
        rd_string_free(answer);
        rd_string_free(error);
    }
    // Only the path is passed to the call; the size of the bytes in memory stands in for the size
    // of the file, so the throughput can be compared with gpxRead.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes.size()));
}

namespace fs = std::filesystem;
namespace store = pathwright::core::history;

// Copies the answer into a std::string so the C string can be freed before returning. On failure
// the benchmark is marked as skipped and the result is empty, which callers can test.
std::string callText(const std::string& command, const std::string& arguments,
                     benchmark::State& state) {
    char* error = nullptr;
    char* answer = pw_call(command.c_str(), arguments.c_str(), &error);
    std::string text = answer ? answer : "";
    if (!answer) state.SkipWithError(error ? error : "no answer");
    rd_string_free(answer);
    rd_string_free(error);
    return text;
}

// A call whose answer is only checked, so the round does not time a copy of it.
void callChecked(const std::string& command, const std::string& arguments,
                 benchmark::State& state) {
    char* error = nullptr;
    char* answer = pw_call(command.c_str(), arguments.c_str(), &error);
    if (!answer) state.SkipWithError(error ? error : "no answer");
    rd_string_free(answer);
    rd_string_free(error);
}

// Tries numbers until a folder is really new: create_directory returns false for one that exists
// and throws on other errors, so the loop cannot spin on a missing permission. The process id
// keeps parallel runs apart, the number keeps calls within one run apart.
fs::path freshFolder(const char* stem) {
    const fs::path base = fs::temp_directory_path();
    for (int n = 0;; ++n) {
        fs::path folder =
            base / (std::string(stem) + std::to_string(getpid()) + "-" + std::to_string(n));
        if (fs::create_directory(folder)) return folder;
    }
}

// A history folder of `count` kept tracks: the index as the store writes it, and an (empty) file
// for each entry so opening keeps them all.
struct BigHistory {
    // `indexText` stays as first printed even while addToGroup changes the history in `folder`, so
    // nlohmannIndex has a fixed input. `ids` follows the order of the entries.
    fs::path folder;
    std::string indexText;
    std::vector<std::string> ids;
};

// Held apart from bigHistory so that main can walk the histories that were made without making
// more. A std::map keeps references to its elements valid across later inserts, and bigHistory
// hands out such references.
std::map<int, BigHistory>& bigHistories() {
    static std::map<int, BigHistory> made;
    return made;
}

// Builds a history once per size. The library may call a benchmark function several times while it
// settles the number of iterations, and addToGroup and nlohmannIndex share the sizes, so the
// lookup saves writing thousands of files again.
const BigHistory& bigHistory(int count) {
    std::map<int, BigHistory>& made = bigHistories();
    auto found = made.find(count);
    if (found != made.end()) return found->second;
    BigHistory history{freshFolder("pathwright-bench-groups-"), {}, {}};
    store::Index index;
    std::vector<store::DrawnLine::Pair> pairs(store::drawnPoints);
    for (std::size_t p = 0; p < pairs.size(); ++p)
        pairs[p] = {47.0 + 0.000123 * static_cast<double>(p),
                    8.0 + 0.000321 * static_cast<double>(p)};
    const store::DrawnLine line(pairs);
    for (int i = 0; i < count; ++i) {
        store::HistoryEntry entry;
        // Entries start an hour apart and last 3000 seconds, so they never overlap: entry 0 ends
        // at 1714560600 and entry 1 starts at 1714561200. The place in the id is the same for all,
        // so only the start stamp tells ids apart.
        entry.start = {1714557600 + 3600LL * i, 0};
        entry.end = {entry.start.seconds + 3000, 0};
        entry.kept = entry.end;
        entry.id = store::stampText(entry.start) + "@47.000,8.000";
        entry.file = "Track " + std::to_string(i) + ".gpx";
        entry.name = "Track " + std::to_string(i);
        entry.lengthKm = 20.5;
        entry.points = 3000;
        entry.source = "Edge 530";
        entry.line = line;
        std::ofstream(history.folder / entry.file);
        // The id must be copied before the next line moves the entry away.
        history.ids.push_back(entry.id);
        index.entries.push_back(std::move(entry));
    }
    // The list of groups has to be created before anything is pushed into it. "group-1" is the id
    // that addToGroup writes into its arguments, so the two must change together.
    index.groups.emplace();
    index.groups->push_back({"group-1", "Alps", {}});
    history.indexText = store::printIndex(index);
    std::ofstream(history.folder / "history.json", std::ios::binary) << history.indexText;
    return made.emplace(count, std::move(history)).first->second;
}

// Dumping a JSON string adds the quotes and escapes what needs it, so paths and ids can be joined
// into argument text by hand.
std::string quoted(const std::string& text) { return nlohmann::json(text).dump(); }

// One timed history.addToGroup (the save and the state answered) per round; taking the entry out
// again is not timed, so every round appends.
void addToGroup(benchmark::State& state) {
    const BigHistory& history = bigHistory(static_cast<int>(state.range(0)));
    const std::string opened = callText(
        "history.open",
        "{\"directory\":" + quoted(history.folder.string()) + ",\"createIfMissing\":false}", state);
    // callText has already marked the benchmark as skipped; returning here keeps the parser from
    // throwing on empty text.
    if (opened.empty()) return;
    const auto handle = nlohmann::json::parse(opened).at("handle").get<std::uint64_t>();
    const std::string prefix =
        "{\"handle\":" + std::to_string(handle) + ",\"id\":\"group-1\",\"ids\":[";
    std::size_t round = 0;
    for (auto _ : state) {
        // Walks through the entries and wraps round: with 500 entries, round 500 takes the first
        // id again. It can be appended anew because its earlier round took it out.
        const std::string& id = history.ids[round++ % history.ids.size()];
        callChecked("history.addToGroup", prefix + quoted(id) + "]}", state);
        state.PauseTiming();
        callChecked("history.removeFromGroup", prefix + quoted(id) + "]}", state);
        state.ResumeTiming();
    }
    callText("history.close", "{\"handle\":" + std::to_string(handle) + "}", state);
}

// The same index parsed into a JSON tree and printed again: what a store built on a general JSON
// library pays on every save.
void nlohmannIndex(benchmark::State& state) {
    const BigHistory& history = bigHistory(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const nlohmann::json tree = nlohmann::json::parse(history.indexText);
        benchmark::DoNotOptimize(tree.dump());
    }
}

struct Recording {
    std::string bytes;
    fs::path path;
};

// Tells main whether the recording exists. Asking recording() itself would generate all 200000
// points just to delete them.
bool recordingMade = false;

const Recording& recording() {
    static const Recording r = [] {
        recordingMade = true;
        Recording out{pathwright::bench::sampleGpx(200000), {}};
        // The file gets a folder of its own, which main removes whole through the parent path.
        out.path = freshFolder("pathwright-bench-recording-") / "Ride.gpx";
        std::ofstream(out.path, std::ios::binary) << out.bytes;
        return out;
    }();
    return r;
}

// history.keep of the recording into an empty history: read, cut into outings, written, indexed.
void keepRecording(benchmark::State& state) {
    const Recording& r = recording();
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder each round, so that no round meets tracks kept by the one before. Creating
        // and opening it happens while the clock is stopped.
        const fs::path folder = freshFolder("pathwright-bench-keep-");
        const std::string opened = callText(
            "history.open",
            "{\"directory\":" + quoted(folder.string()) + ",\"createIfMissing\":true}", state);
        const auto handle = nlohmann::json::parse(opened).at("handle").get<std::uint64_t>();
        const std::string arguments = "{\"handle\":" + std::to_string(handle) +
                                      ",\"now\":1714600000,\"source\":\"Edge 530\"}";
        state.ResumeTiming();
        char* error = nullptr;
        char* answer = pw_call_bytes("history.keep", arguments.c_str(),
                                     reinterpret_cast<const std::uint8_t*>(r.bytes.data()),
                                     r.bytes.size(), &error);
        // Stopped right after the call, so freeing the strings, closing the history and deleting
        // its folder stay out of the figure.
        state.PauseTiming();
        if (!answer) state.SkipWithError(error ? error : "no answer");
        rd_string_free(answer);
        rd_string_free(error);
        callText("history.close", "{\"handle\":" + std::to_string(handle) + "}", state);
        fs::remove_all(folder);
        // The clock must run again at the end of the round, because the next round begins by
        // pausing it.
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.bytes.size()));
}

void gpsbabelReadRecording(benchmark::State& state) {
    // Built before the loop, which also makes the recording outside the timed part.
    const std::string line = "gpsbabel -t -i gpx -f '" + recording().path.string() +
                             "' -o gpx -F /dev/null > /dev/null 2>&1";
    for (auto _ : state) {
        // A nonzero status also covers a gpsbabel that is not installed, since the shell then
        // reports failure.
        if (std::system(line.c_str()) != 0) state.SkipWithError("gpsbabel failed");
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * recording().bytes.size()));
}

}  // namespace

BENCHMARK(addToGroup)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(nlohmannIndex)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(keepRecording)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Real time matters here: the work happens in a child process, whose CPU time is not counted in
// this one's.
BENCHMARK(gpsbabelReadRecording)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(gpxRead)->Unit(benchmark::kMillisecond);
BENCHMARK(trackProfiles)->Unit(benchmark::kMillisecond);
BENCHMARK(trackStats)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unlink(sample().path.c_str());
    // Only histories that were made are in the map, so a filtered run removes just what it
    // created.
    for (const auto& [count, history] : bigHistories()) fs::remove_all(history.folder);
    if (recordingMade) fs::remove_all(recording().path.parent_path());
    return 0;
}
