// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <optional>
#include <vector>

#include "state/graph/graph_records.h"
#include "track/track_graph.h"

namespace pathwright::app {

class AppModel;

/// The core's bands of the graph's tracks, kept for the last few sets of tracks, and worked
/// out off the main thread for the band under the map, heights and speeds at once.
class GraphBands : public QObject {
    Q_OBJECT
  public:
    /// The model's own, made on first use.
    static GraphBands& of(const AppModel& model);

    const kit::TrackGraph::Band* kept(bool speed, const std::vector<GraphTrack>& tracks) const;
    const kit::TrackGraph::Band& keep(bool speed, std::vector<GraphTrack> tracks,
                                      kit::TrackGraph::Band band);
    /// The model's graphBand() is kept for its tracks and mode, so reading it costs nothing
    /// (or working it out off the main thread failed, and reading it works it out there).
    bool ready() const;
    /// Works out the bands of the model's tracks off the main thread, then signals arrived;
    /// nothing when they are kept or on their way.
    void prepare();

  signals:
    void arrived();

  private:
    explicit GraphBands(AppModel& model);

    struct Kept {
        bool speed = false;
        std::vector<GraphTrack> tracks;
        kit::TrackGraph::Band band;
    };
    static constexpr std::size_t keptSets = 4;
    AppModel& model_;
    std::vector<Kept> kept_;  // newest last
    std::optional<std::vector<GraphTrack>> coming_;
    std::optional<std::vector<GraphTrack>> failed_;
};

}  // namespace pathwright::app
