// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding long FIT files: our reader against gpsbabel reading the same files. In process for
// our decoding alone; as whole processes (fit.courseGPX and fit.activity through the command,
// against gpsbabel -i garmin_fit -o gpx) for the comparison a user meets, with both peaks.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../gpx/process_run.h"
#include "fit/reader_gpx.h"
#include "fit/writer.h"

namespace {

namespace fit = pathwright::core::fit;

// Both inputs use this count, so the activity and the course are equally long: 200000 seconds, a
// little over 55 hours.
constexpr int kRecords = 200000;

// An activity of kRecords records, one a second, wandering north-east with a height.
const std::vector<std::uint8_t>& activityFile() {
    static const std::vector<std::uint8_t> file = [] {
        fit::Writer w;
        // Each record below takes a header byte and 4 + 4 + 4 + 2 bytes of fields, 15 in all, so
        // 20 a record leaves room and the buffer need not grow in the loop.
        w.reserve(kRecords * 20 + 200);
        // The middle number of each triple is the field's width in bytes. The values written after
        // data() must follow the same order and widths, here u8, u16, u32, or the reader takes
        // every later byte wrongly.
        w.define(0, 0, {{0, 1, 0x00}, {1, 2, 0x84}, {4, 4, 0x86}});
        // This reference also takes the values of the messages begun by data(1) and data(2), so it
        // relies on data() handing back the same writer each time.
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
            // At the last record the two positions reach 567399963 and 120599947, well inside a
            // signed 32-bit value.
            d.i32(560000000 + i * 37);
            d.i32(110000000 + i * 53);
            d.u16(static_cast<std::uint16_t>(2500 + (i % 4000)));
        }
        return w.finish();
    }();
    return file;
}

std::vector<std::filesystem::path> made;  // removed at the end

std::filesystem::path tempPath(const std::string& name) {
    auto p = std::filesystem::temp_directory_path() /
             ("pathwright_bench_" + name + "_" + std::to_string(::getpid()));
    // Noted before anything is written, so main also removes a file left half made.
    made.push_back(p);
    return p;
}

const std::filesystem::path& activityPath() {
    static const std::filesystem::path path = [] {
        auto p = tempPath("activity.fit");
        std::ofstream out(p, std::ios::binary);
        const auto& f = activityFile();
        out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
        return p;
    }();
    return path;
}

// A course of kRecords points as gpsbabel writes it from a recorded track; empty when it cannot.
const std::filesystem::path& coursePath() {
    static const std::filesystem::path path = [] {
        const auto track = tempPath("track.gpx");
        {
            std::ofstream out(track);
            out << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
                   "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>Long</name><trkseg>\n";
            // A line comes to about 100 characters, so none is cut short.
            char line[160];
            for (int i = 0; i < kRecords; ++i) {
                // The time is i seconds after midnight on 1 January: the last point, i = 199999,
                // gives day 3, 07:33:19.
                std::snprintf(line, sizeof line,
                              "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele>"
                              "<time>2020-01-%02dT%02d:%02d:%02dZ</time></trkpt>\n",
                              50 + i * 1e-5, 10 + i * 1.3e-5, 100.0 + i % 300, 1 + i / 86400,
                              i / 3600 % 24, i / 60 % 60, i % 60);
                out << line;
            }
            // The stream closes at the end of this block, which puts the whole track on disk
            // before gpsbabel reads it.
            out << "</trkseg></trk></gpx>\n";
        }
        auto p = tempPath("course.fit");
        const std::string command = "gpsbabel -i gpx -f '" + track.string() +
                                    "' -o garmin_fit -F '" + p.string() + "' > /dev/null 2>&1";
        // A missing gpsbabel also ends here, as the shell then returns a nonzero status. Only this
        // copy of the path is cleared; the one in made still gets removed.
        if (std::system(command.c_str()) != 0) p.clear();
        return p;
    }();
    return path;
}

void BM_OurActivityGpx(benchmark::State& state) {
    const auto& file = activityFile();
    for (auto _ : state) {
        auto gpx = fit::activityGpx(file, "bench");
        // Both a failed read and a read that yields no GPX end the benchmark with an error, so
        // neither is timed as a fast decode.
        if (!gpx.hasValue() || !gpx.value()) state.SkipWithError("the activity did not decode");
        benchmark::DoNotOptimize(gpx);
    }
    // The rate counts FIT bytes read, not GPX bytes produced.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_OurActivityGpx)->Unit(benchmark::kMillisecond);

void compareOnFile(benchmark::State& state, const char* command,
                   const std::filesystem::path& file) {
    if (file.empty()) {
        state.SkipWithError("gpsbabel could not write the course");
        return;
    }
    const std::string quoted = "'" + file.string() + "'";
    pathwright::bench::compareProcesses(
        state, std::string(PW_CALL_FILE) + " " + command + " " + quoted,
        "gpsbabel -i garmin_fit -f " + quoted + " -o gpx -F /dev/null");
}

void BM_WholeProcessCourse(benchmark::State& state) {
    // The course is made while the arguments are evaluated, before the comparison starts, so its
    // making is not part of either process.
    compareOnFile(state, "fit.courseGPX", coursePath());
}
BENCHMARK(BM_WholeProcessCourse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_WholeProcessActivity(benchmark::State& state) {
    compareOnFile(state, "fit.activity", activityPath());
}
BENCHMARK(BM_WholeProcessActivity)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A path whose file was never created does no harm: remove just returns false for it.
    for (const auto& p : made) std::filesystem::remove(p);
    return 0;
}
