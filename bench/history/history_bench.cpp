// Figures and profiles of a 100000-point recorded track through the C entries, against gpx.read of
// the same bytes in the same run: compare track.profiles and track.stats with gpx.read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "gpx/gpx_sample.h"
#include "pathwright.h"

namespace {

struct Sample {
    std::string bytes;
    std::string path;
    std::string pathArguments;
};

const Sample& sample() {
    static const Sample s = [] {
        Sample out{pathwright::bench::sampleGpx(100000), {}, {}};
        char pattern[] = "/tmp/pathwright-bench-history-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        out.path = pattern;
        std::ofstream(out.path, std::ios::binary) << out.bytes;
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
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes.size()));
}

}  // namespace

BENCHMARK(gpxRead)->Unit(benchmark::kMillisecond);
BENCHMARK(trackProfiles)->Unit(benchmark::kMillisecond);
BENCHMARK(trackStats)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unlink(sample().path.c_str());
    return 0;
}
