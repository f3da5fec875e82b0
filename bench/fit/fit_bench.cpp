// Decoding a long recorded activity: our reader against gpsbabel reading the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fit/reader_gpx.h"
#include "fit/writer.h"

namespace {

namespace fit = pathwright::core::fit;

constexpr int kRecords = 200000;

// An activity of kRecords records, one a second, wandering north-east with a height.
const std::vector<std::uint8_t>& activityFile() {
    static const std::vector<std::uint8_t> file = [] {
        fit::Writer w;
        w.reserve(kRecords * 20 + 200);
        w.define(0, 0, {{0, 1, 0x00}, {1, 2, 0x84}, {4, 4, 0x86}});
        auto& d = w.data(0);
        d.u8(4);
        d.u16(255);
        d.u32(1000000000);
        w.define(1, 18, {{5, 1, 0x00}, {2, 4, 0x86}});
        w.data(1);
        d.u8(2);
        d.u32(1000000000);
        w.define(2, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {2, 2, 0x84}});
        for (int i = 0; i < kRecords; ++i) {
            w.data(2);
            d.u32(1000000000u + static_cast<std::uint32_t>(i));
            d.i32(560000000 + i * 37);
            d.i32(110000000 + i * 53);
            d.u16(static_cast<std::uint16_t>(2500 + (i % 4000)));
        }
        return w.finish();
    }();
    return file;
}

std::filesystem::path activityPath() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("pathwright_bench_activity_" + std::to_string(::getpid()) + ".fit");
        std::ofstream out(p, std::ios::binary);
        const auto& f = activityFile();
        out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
        return p;
    }();
    return path;
}

void BM_OurActivityGpx(benchmark::State& state) {
    const auto& file = activityFile();
    for (auto _ : state) {
        auto gpx = fit::activityGpx(file, "bench");
        if (!gpx.hasValue() || !gpx.value()) state.SkipWithError("the activity did not decode");
        benchmark::DoNotOptimize(gpx);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_OurActivityGpx)->Unit(benchmark::kMillisecond);

void BM_GpsbabelActivityGpx(benchmark::State& state) {
    const std::string command =
        "gpsbabel -i garmin_fit -f '" + activityPath().string() + "' -o gpx -F /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("gpsbabel failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * activityFile().size()));
}
BENCHMARK(BM_GpsbabelActivityGpx)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(activityPath());
    return 0;
}
