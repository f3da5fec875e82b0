// SPDX-License-Identifier: GPL-3.0-or-later
// editor.outings of a 50 MB track file (500000 points) against gpx.read of the same bytes, both
// through pw_call_bytes in the same run. Compare the real times of the two.
#include <benchmark/benchmark.h>

#include <string>

#include "../gpx/gpx_sample.h"
#include "pathwright.h"

namespace {

const std::string& sample() {
    static const std::string bytes = pathwright::bench::sampleGpx(500000);
    return bytes;
}

void run(benchmark::State& state, const char* command, const char* arguments) {
    const std::string& s = sample();
    for (auto _ : state) {
        char* error = nullptr;
        char* answer = pw_call_bytes(
            command, arguments, reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), &error);
        if (!answer) state.SkipWithError(error ? error : "no answer");
        rd_string_free(answer);
        rd_string_free(error);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

void editorOutings(benchmark::State& state) { run(state, "editor.outings", R"({"gap":10800})"); }
void gpxRead(benchmark::State& state) { run(state, "gpx.read", "{}"); }

}  // namespace

BENCHMARK(editorOutings)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(gpxRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
