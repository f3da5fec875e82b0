// SPDX-License-Identifier: GPL-3.0-or-later
// What a caller pays to log one line: AppLog (queued for the writer thread) against the plain
// baseline of writing the same entry to the file itself (open, append, close on the caller).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "log/app_log.h"
#include "support/iso_time.h"

namespace {

using pathwright::kit::AppLog;

std::filesystem::path folder() {
    static std::filesystem::path made = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pathwright-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        AppLog::useFolder(pattern);
        AppLog::useSystemLog([](int, const char*) {});
        return std::filesystem::path(pattern);
    }();
    return made;
}

const std::string line = "device: read 14 GPX files and 3 maps from the unit in 812 ms";

void appLogNote(benchmark::State& state) {
    folder();
    for (auto _ : state) AppLog::note(line);
    AppLog::flush();
}
BENCHMARK(appLogNote);

void directWrite(benchmark::State& state) {
    std::filesystem::path file = folder() / "direct.log";
    for (auto _ : state) {
        std::string entry =
            pathwright::kit::isoSeconds(std::chrono::system_clock::now()) + "  " + line + "\n";
        int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(::write(fd, entry.data(), entry.size()));
        ::close(fd);
    }
}
BENCHMARK(directWrite);

}  // namespace

BENCHMARK_MAIN();
