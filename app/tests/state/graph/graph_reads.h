// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "../history/history_world.h"
#include "state/graph/graph_records.h"

namespace pathwright::app::test {

/// The graph's reads held until the test releases them, on the main thread.
class HeldReads {
  public:
    GraphRunner runner();
    std::size_t waiting() const { return jobs_.size(); }
    /// Runs the oldest held read and hands its result over.
    void releaseFirst();
    void releaseAll();
    std::size_t started() const { return started_; }

  private:
    struct Job {
        QPointer<QObject> context;
        std::function<GraphRead()> work;
        std::function<void(GraphRead)> done;
    };
    std::vector<Job> jobs_;
    std::size_t started_ = 0;
};

/// A GPX file of tracks built for the graph: `points` points 100 m apart heading north, one a
/// minute from 08:00 on 1 May 2026; heights unless `heights` is false; a pause of an hour
/// before point `pauseAt` when it is set.
std::string graphTrackGPX(const std::vector<std::string>& names, int points, bool heights = true,
                          int pauseAt = -1);

/// A unit's snapshot of one car with these GPX files (name → text) beside Current.gpx.
kit::DeviceSnapshot graphUnit(const std::vector<std::pair<std::string, std::string>>& files,
                              const std::string& current = {});

/// The log lines since the last take that begin with "graph: ".
std::vector<std::string> graphLines(AppHarness& world);

}  // namespace pathwright::app::test
