// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whole processes timed the way a user meets them: wall time from here, CPU time and peak memory
// from /usr/bin/time -v, so ours and a peer are compared in one run on the same machine load.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace pathwright::bench {

struct ProcessRun {
    bool ok = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;  // user + system
    double peakMiB = 0;
};

/// Runs `command` (its output thrown away) under /usr/bin/time -v.
inline ProcessRun runTimed(const std::string& command) {
    char report[] = "/tmp/pathwright-bench-time-XXXXXX";
    const int fd = mkstemp(report);
    if (fd < 0) return {};
    close(fd);
    const std::string line =
        "/usr/bin/time -v -o '" + std::string(report) + "' " + command + " > /dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(line.c_str());
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    ProcessRun run;
    run.ok = status == 0;
    run.wallSeconds = wall.count();
    std::ifstream in(report);
    std::string text;
    const auto valueAfter = [&](const std::string& label) {
        const auto at = text.find(label);
        return at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + label.size());
    };
    while (std::getline(in, text)) {
        if (text.find("User time (seconds): ") != std::string::npos)
            run.cpuSeconds += valueAfter("User time (seconds): ");
        if (text.find("System time (seconds): ") != std::string::npos)
            run.cpuSeconds += valueAfter("System time (seconds): ");
        if (text.find("Maximum resident set size (kbytes): ") != std::string::npos)
            run.peakMiB = valueAfter("Maximum resident set size (kbytes): ") / 1024;
    }
    std::remove(report);
    return run;
}

/// Times `ours` against `peer` in each iteration, the peer first. The benchmark's time is ours;
/// the counters give both, their ratios and both peaks.
inline void compareProcesses(benchmark::State& state, const std::string& ours,
                             const std::string& peer) {
    double oursWall = 0, peerWall = 0, oursCpu = 0, peerCpu = 0, oursPeak = 0, peerPeak = 0;
    for (auto _ : state) {
        const ProcessRun theirs = runTimed(peer);
        const ProcessRun mine = runTimed(ours);
        if (!theirs.ok || !mine.ok) {
            state.SkipWithError(!mine.ok ? ours.c_str() : peer.c_str());
            return;
        }
        state.SetIterationTime(mine.wallSeconds);
        oursWall += mine.wallSeconds;
        peerWall += theirs.wallSeconds;
        oursCpu += mine.cpuSeconds;
        peerCpu += theirs.cpuSeconds;
        oursPeak = std::max(oursPeak, mine.peakMiB);
        peerPeak = std::max(peerPeak, theirs.peakMiB);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_s"] = oursWall / n;
    state.counters["peer_s"] = peerWall / n;
    state.counters["ratio"] = peerWall > 0 ? oursWall / peerWall : 0;
    state.counters["cpu_ratio"] = peerCpu > 0 ? oursCpu / peerCpu : 0;
    state.counters["ours_MiB"] = oursPeak;
    state.counters["peer_MiB"] = peerPeak;
}

}  // namespace pathwright::bench
