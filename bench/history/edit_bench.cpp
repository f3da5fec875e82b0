// SPDX-License-Identifier: GPL-3.0-or-later
// Trim and split texts and point steps on a 100000-point track through the C entries, as the
// sheets call them on every drag of a handle; gpx.read of the same bytes (history_bench.cpp) is
// the yardstick in the same run. A point step also reports the memory it adds (its undo copy).
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "gpx/gpx_sample.h"
#include "pathwright.h"

namespace {

constexpr int points = 100000;

const std::string& bytes() {
    static const std::string b = pathwright::bench::sampleGpx(points);
    return b;
}

std::string answerOf(const char* command, const std::string& arguments, benchmark::State& state,
                     bool withBytes = false) {
    char* error = nullptr;
    char* answer = withBytes ? pw_call_bytes(command, arguments.c_str(),
                                             reinterpret_cast<const std::uint8_t*>(bytes().data()),
                                             bytes().size(), &error)
                             : pw_call(command, arguments.c_str(), &error);
    std::string text = answer ? answer : "";
    if (!answer) state.SkipWithError(error ? error : "no answer");
    rd_string_free(answer);
    rd_string_free(error);
    return text;
}

std::uint64_t opened(const char* command, benchmark::State& state) {
    const std::string answer = answerOf(command, "{}", state, true);
    if (answer.empty()) return 0;
    return nlohmann::json::parse(answer).at("handle").get<std::uint64_t>();
}

// Resident memory in bytes.
long resident() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, pages = 0;
    statm >> size >> pages;
    return pages * 4096;
}

void trackTrimWords(benchmark::State& state) {
    const std::uint64_t handle = opened("track.open", state);
    const std::string prefix = "{\"handle\":" + std::to_string(handle) + ",\"first\":";
    int round = 0;
    for (auto _ : state) {
        const int first = (round++ * 997) % (points / 2);
        benchmark::DoNotOptimize(answerOf("track.trimWords",
                                          prefix + std::to_string(first) + ",\"last\":" +
                                              std::to_string(points - 1 - first) + "}",
                                          state));
    }
    answerOf("track.close", "{\"handles\":[" + std::to_string(handle) + "]}", state);
}

void trackSplitWords(benchmark::State& state) {
    const std::uint64_t handle = opened("track.open", state);
    const std::string prefix =
        "{\"handle\":" + std::to_string(handle) + ",\"names\":[\"Part 1\",\"Part 2\"],\"at\":";
    int round = 0;
    for (auto _ : state) {
        const int at = 1 + (round++ * 7919) % (points - 2);
        benchmark::DoNotOptimize(
            answerOf("track.splitWords", prefix + std::to_string(at) + "}", state));
    }
    answerOf("track.close", "{\"handles\":[" + std::to_string(handle) + "]}", state);
}

// The call alone: the answer is looked at, not copied.
void callOnly(const char* command, const std::string& arguments, benchmark::State& state) {
    char* error = nullptr;
    char* answer = pw_call(command, arguments.c_str(), &error);
    if (!answer) state.SkipWithError(error ? error : "no answer");
    benchmark::DoNotOptimize(answer);
    rd_string_free(answer);
    rd_string_free(error);
}

// One points.move with its view answered, 500 in a row on one edit, every one kept for undo.
void pointMove(benchmark::State& state) {
    const std::uint64_t handle = opened("points.open", state);
    const std::string prefix = "{\"handle\":" + std::to_string(handle) + ",\"index\":";
    const long before = resident();
    int round = 0;
    for (auto _ : state) {
        const int index = (round * 199) % points;
        const double lat = 47.5 + 0.001 * (round % 7 + 1);
        ++round;
        callOnly(
            "points.move",
            prefix + std::to_string(index) + ",\"lat\":" + std::to_string(lat) + ",\"lon\":8.5}",
            state);
    }
    state.counters["bytesPerStep"] =
        static_cast<double>(resident() - before) / static_cast<double>(state.iterations());
    answerOf("points.close", "{\"handle\":" + std::to_string(handle) + "}", state);
}

}  // namespace

BENCHMARK(trackTrimWords)->Unit(benchmark::kMillisecond);
BENCHMARK(trackSplitWords)->Unit(benchmark::kMillisecond);
BENCHMARK(pointMove)->Unit(benchmark::kMillisecond)->Iterations(500);
