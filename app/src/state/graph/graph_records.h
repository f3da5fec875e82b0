// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "track/track_graph.h"

namespace pathwright::app {

/// One line of the graph: the source it came from, the key's name, its colour and its profile.
struct GraphTrack {
    std::string id;
    std::string name;
    /// Which of the tracks' colours the graph draws it in (0 for a line alone): the state
    /// chooses the place, the graph the colour.
    int colorIndex = 0;
    kit::TrackGraph::Profile profile;

    friend bool operator==(const GraphTrack&, const GraphTrack&) = default;
};

/// The sample under the mouse: indices into graphTracks and that track's samples.
struct GraphPointer {
    int track = 0;
    int sample = 0;

    friend bool operator==(const GraphPointer&, const GraphPointer&) = default;
};

/// A profile read, nothing (no such track, or the map gives none), or why it could not be read.
using GraphRead = base::Result<std::optional<kit::TrackGraph::Profile>, std::string>;

/// How one source is read: work that runs off the main thread, or on it when `onMain`.
struct GraphReadWork {
    bool onMain = false;
    std::function<GraphRead()> run;
};

class AppModel;

/// What is graphed for one chosen thing. `read` is asked on the main thread, with the app state
/// as it is then, only when the profile is not cached, so a cached source copies no bytes.
struct GraphSource {
    std::string id;  ///< the cache key
    std::string name;
    int colorIndex = 0;  ///< as GraphTrack's
    std::function<GraphReadWork(const AppModel&)> read;
};

/// Runs a read's work off the main thread and hands its result to `done` on the main thread,
/// unless `context` is gone first. The program's runs on Background; tests hold the work.
using GraphRunner = std::function<void(QObject* context, std::function<GraphRead()> work,
                                       std::function<void(GraphRead)> done)>;

}  // namespace pathwright::app
