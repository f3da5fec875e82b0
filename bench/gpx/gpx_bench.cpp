// SPDX-License-Identifier: GPL-3.0-or-later
// gpx.read of a 50 MB track file (500000 points) through pw_call_bytes, against xmllint --noout
// and gpsbabel reading the same file in the same run. Compare the real times of the three.
// wholeProcess: gpx.read of a 500000-point file with a heart rate on every point (about 100 MB)
// as a whole process against gpsbabel -i gpx -o gpx, with both peaks of memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "gpx_sample.h"
#include "pathwright.h"
#include "process_run.h"

namespace {

struct Sample {
    std::string bytes;
    std::string path;
};

const Sample& sample() {
    static const Sample s = [] {
        Sample out{pathwright::bench::sampleGpx(500000), {}};
        char pattern[] = "/tmp/pathwright-bench-gpx-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        out.path = pattern;
        std::ofstream(out.path, std::ios::binary) << out.bytes;
        return out;
    }();
    return s;
}

void gpxReadThroughCall(benchmark::State& state) {
    const Sample& s = sample();
    for (auto _ : state) {
        char* error = nullptr;
        char* answer =
            pw_call_bytes("gpx.read", "{}", reinterpret_cast<const std::uint8_t*>(s.bytes.data()),
                          s.bytes.size(), &error);
        if (!answer) state.SkipWithError(error ? error : "no answer");
        rd_string_free(answer);
        rd_string_free(error);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes.size()));
}

void peer(benchmark::State& state, const std::string& command) {
    const Sample& s = sample();
    const std::string line = command + " '" + s.path + "' > /dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(line.c_str()) != 0) state.SkipWithError(command.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes.size()));
}

void xmllintNoout(benchmark::State& state) { peer(state, "xmllint --noout --nonet"); }

void gpsbabelRead(benchmark::State& state) {
    peer(state, "gpsbabel -t -i gpx -o unicsv -F /dev/null -f");
}

std::string heartRatePath;  // made by the first run that needs it

const std::string& heartRateFile() {
    if (heartRatePath.empty()) {
        char pattern[] = "/tmp/pathwright-bench-gpx-hr-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        std::ofstream(pattern, std::ios::binary) << pathwright::bench::sampleGpx(500000, 1);
        heartRatePath = pattern;
    }
    return heartRatePath;
}

void wholeProcess(benchmark::State& state) {
    const std::string file = "'" + heartRateFile() + "'";
    pathwright::bench::compareProcesses(state, std::string(PW_CALL_FILE) + " gpx.read " + file,
                                        "gpsbabel -i gpx -f " + file + " -o gpx -F /dev/null");
}

}  // namespace

BENCHMARK(wholeProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(gpxReadThroughCall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(xmllintNoout)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(gpsbabelRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(sample().path.c_str());
    if (!heartRatePath.empty()) std::remove(heartRatePath.c_str());
    return 0;
}
