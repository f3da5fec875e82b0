// SPDX-License-Identifier: GPL-3.0-or-later
// A large GPX (PW_BENCH_OPEN_MB, 100 unless set: one track of ordinary points with height and
// time) opened into the list to send by the app state, as the window opens it, against the
// core's gpx.read of the same file through pw_call_bytes, in the same run, and beside its
// track.stats, the rows' figures, which the open has the read work out in its own pass. Each side
// runs in a process of its own (this program again), so its peak memory is the kernel's count for
// it alone, and reads the file and works on a thread of its own, as the app does; the counters
// give the peak and the time (the highest and the middle of three runs), the peak against the
// file's size and the time against the core's read (for the open, the middle of the ratios of
// three rounds that run the two by turns). A process that only starts the app state
// gives the floor.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "mtp/fake/fake_mtp.h"
#include "pathwright.h"
#include "platform/system_events.h"
#include "platform/timers.h"
#include "service/device_service.h"
#include "service/unit_opener.h"
#include "state/app_model.h"
#include "state/send_list.h"
#include "support/file_read.h"
#include "support/settings.h"
#include "testkit/fixture_tree.h"
#include "testkit/settle.h"
#include "testkit/temp_folder.h"

extern char** environ;

namespace {

using namespace pathwright;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t fileMegabytes() {
    const char* given = std::getenv("PW_BENCH_OPEN_MB");
    const long value = given ? std::atol(given) : 100;
    return value > 0 ? static_cast<std::size_t>(value) : 100;
}

// One track of points as a unit records them, about 110 bytes a point.
void writeLargeGPX(const fs::path& path, std::size_t megabytes) {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"eTrex\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><name>Long ride</name><trkseg>\n";
    std::string chunk;
    for (std::size_t p = 0; static_cast<std::size_t>(out.tellp()) < megabytes << 20; ++p) {
        chunk.clear();
        for (int i = 0; i < 1000; ++i, ++p)
            chunk += fmt::format(
                "<trkpt lat=\"{:.7f}\" lon=\"{:.7f}\"><ele>{:.1f}</ele><time>2026-06-{:02}T{:02}:"
                "{:02}:{:02}Z</time></trkpt>\n",
                46.0 + static_cast<double>(p % 500000) * 0.00001,
                7.0 + static_cast<double>(p / 500000) * 0.01 + static_cast<double>(p % 97) * 1e-6,
                500.0 + static_cast<double>(p % 300), 1 + (p / 86400) % 28, (p / 3600) % 24,
                (p / 60) % 60, p % 60);
        out << chunk;
    }
    out << "</trkseg></trk>\n</gpx>\n";
}

// The children: each prints its seconds and exits.

// The file read and one core command on a thread of its own, as the app reads a file on a pool
// thread: the allocator serves the main thread from another arena, which gave the same read
// other times.
int coreCommand(const char* command, const fs::path& file) {
    bool ok = false;
    double seconds = 0;
    std::thread([&] {
        const auto start = Clock::now();
        const kit::FileRead read = kit::readWholeFile(file);
        char* error = nullptr;
        char* answer = pw_call_bytes(command, "{}", read.bytes.data(), read.bytes.size(), &error);
        ok = answer != nullptr;
        rd_string_free(answer);
        rd_string_free(error);
        seconds = secondsSince(start);
    }).join();
    std::printf("%f\n", seconds);
    return ok ? 0 : 1;
}

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_app_open";
    static char* argv[] = {name, nullptr};
    static QApplication made(argc, argv);
    return made;
}

int appOpen(const fs::path& file, bool open) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    application();
    testkit::TempFolder folder{"pw-bench-open-app"};
    testkit::FixtureTree tree;
    testkit::FixtureTree::write(tree.mountInfo(), "");
    kit::Settings settings(folder.path() / "settings.json");
    app::QtTimers timers;
    app::SystemEvents events;
    kit::FakeMtp fake;
    fake.attached = false;
    kit::SystemUnitOpener::Steps steps;
    steps.probe = [] { return kit::UsbProbe{}; };
    steps.rivals = [] { return std::vector<std::string>{}; };
    steps.scanDrives = [] { return kit::DrivePairing::Result{}; };
    steps.mtp = &fake;
    steps.ownPID = 1;
    kit::DeviceService::Parts parts;
    parts.opener = std::make_unique<kit::SystemUnitOpener>(steps);
    parts.backups = folder.path() / "backups";
    parts.temporary = folder.path();
    kit::DeviceService service(std::move(parts));
    app::AppModel model({service, settings, timers, [] { return std::chrono::system_clock::now(); },
                         events, [] { return kit::UsbProbe{}; },
                         [] { return kit::DrivePairing::Result{}; }, folder.path() / "scratch", 1,
                         [](app::AppModel&) { return std::shared_ptr<kit::TrackHistory>(); }},
                        false);
    testkit::settle();
    const auto start = Clock::now();
    if (open) {
        model.sendList().open({file});
        testkit::settle();
        if (model.sendList().stages().size() != 1) {
            std::fprintf(stderr, "the stage was not made: %s\n",
                         model.notice() ? model.notice()->text.c_str() : "no notice");
            return 1;
        }
    }
    std::printf("%f\n", secondsSince(start));
    return 0;
}

struct Run {
    double seconds = 0;
    double peakMB = 0;
};

// This program again in the given mode; its time from its output, its peak from the kernel.
Run child(const char* mode, const fs::path& file) {
    static const std::string self = fs::read_symlink("/proc/self/exe").string();
    int pipe[2];
    if (::pipe(pipe) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    const std::string path = file.string();
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--child"),
                    const_cast<char*>(mode), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) != 0)
        throw std::runtime_error("could not start the child");
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    std::string out;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string("the child ") + mode + " failed");
    return {std::atof(out.c_str()), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// The middle time and the highest peak of a few runs, so that neither figure hangs on one run of
// a busy machine.
Run middle(std::vector<Run> each) {
    Run out;
    for (const Run& run : each) out.peakMB = std::max(out.peakMB, run.peakMB);
    std::sort(each.begin(), each.end(),
              [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    out.seconds = each[each.size() / 2].seconds;
    return out;
}

constexpr std::size_t rounds = 3;

Run runs(const char* mode, const fs::path& file) {
    std::vector<Run> each;
    for (std::size_t i = 0; i < rounds; ++i) each.push_back(child(mode, file));
    return middle(std::move(each));
}

struct Shared {
    testkit::TempFolder folder{"pw-bench-open"};
    fs::path file = folder.path() / "Long ride.gpx";
    double fileMB = 0;
    Run core;
    Run open;
    double openPerCore = 0;  ///< the middle of the rounds' ratios
    Shared() {
        writeLargeGPX(file, fileMegabytes());
        fileMB = static_cast<double>(fs::file_size(file)) / (1 << 20);
        // Written just now, the file may still be going to the disk: a run of its own first.
        (void)child("core", file);
        // The two sides by turns, so that a load on the machine that comes and goes weighs on
        // both alike; the ratio of each round is of runs a few seconds apart.
        std::vector<Run> cores, opens;
        std::vector<double> ratios;
        for (std::size_t i = 0; i < rounds; ++i) {
            cores.push_back(child("core", file));
            opens.push_back(child("open", file));
            ratios.push_back(opens.back().seconds / cores.back().seconds);
        }
        core = middle(cores);
        open = middle(opens);
        std::sort(ratios.begin(), ratios.end());
        openPerCore = ratios[rounds / 2];
    }
};

Shared& shared() {
    static Shared made;
    return made;
}

void report(benchmark::State& state, const Run& run, std::optional<double> perCore = {}) {
    const auto& s = shared();
    state.counters["file_MB"] = s.fileMB;
    state.counters["peak_MB"] = run.peakMB;
    state.counters["peak_per_file"] = run.peakMB / s.fileMB;
    state.counters["seconds"] = run.seconds;
    state.counters["time_per_core_read"] = perCore.value_or(run.seconds / s.core.seconds);
}

void bench_core_gpx_read(benchmark::State& state) {
    Run run;
    for (auto _ : state) run = shared().core;
    report(state, run);
}

// The figures of the rows alone, as the history works them out of a kept file.
void bench_core_track_stats(benchmark::State& state) {
    Run run;
    for (auto _ : state) run = runs("stats", shared().file);
    report(state, run);
}

void bench_app_open_into_list(benchmark::State& state) {
    Run run;
    for (auto _ : state) run = shared().open;
    report(state, run, shared().openPerCore);
}

void bench_app_state_alone(benchmark::State& state) {
    Run run;
    for (auto _ : state) run = child("idle", shared().file);
    report(state, run);
}

BENCHMARK(bench_core_gpx_read)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(bench_core_track_stats)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(bench_app_open_into_list)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(bench_app_state_alone)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") {
        const std::string mode = argv[2];
        if (mode == "core") return coreCommand("gpx.read", argv[3]);
        if (mode == "stats") return coreCommand("track.stats", argv[3]);
        return appOpen(argv[3], mode == "open");
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
