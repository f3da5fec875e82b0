// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The console report of the road benchmarks, closed by the routing ratios: each pair's first
// route and repeat route over routino-router's whole query on the same roads, by elapsed time
// and by CPU time (ours with every thread, Routino's child process), which holds better on a
// loaded machine.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace pathwright::bench {

/// `--legs [N] [--fresh]`: N seeded legs on the grid and on Andorra, fastest and shortest, each
/// with its length, time, ends and a hash of its line, to compare two builds of the router byte
/// for byte. With --fresh each leg is a first route on the map opened anew, and Andorra in 7
/// tiles, Krems and short legs on the 2-million-node network are added.
int legsProcess(int argc, char** argv);

/// `--commands [PAIR...]`: for each pair (or those named), a line of its name, the program's
/// `--route` and routino-router's query on the same roads, tab-separated, for whole-process
/// timing by hand (hyperfine, /usr/bin/time); the maps are built first where they are missing.
int commandsProcess(int argc, char** argv);

class RouteRatioReporter : public benchmark::ConsoleReporter {
  public:
    /// Coloured when standard output is a terminal, as the library's own report is.
    RouteRatioReporter();
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

  private:
    std::map<std::string, double> times_;
    std::map<std::string, double> cpu_;  ///< CPU seconds per iteration
    /// The whole-process comparisons' counters (ratio, ours_MiB, peer_MiB ...) by run name.
    std::map<std::string, std::map<std::string, double>> processes_;
};

}  // namespace pathwright::bench
