// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "state/graph/graph_records.h"
#include "state/subsystem_states.h"
#include "track/track_graph.h"

namespace pathwright::app {

class AppModel;
struct StartSettings;

/// The height and speed graph's actions on the app state: where it shows, what it graphs and
/// the sample under the mouse. It keeps the EditingState, where the track editing mirrors what
/// it has open; everything runs on the main thread.
class Graph {
  public:
    Graph(AppModel& model, const StartSettings& start);
    ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    const EditingState& state() const { return editing_; }
    /// Changes the state in one step and signals editingChanged.
    void edit(const std::function<void(EditingState&)>& change);

    /// The tab can show the graph: HISTORY and ON THE GPS, PLAN with a trip open on a drawn
    /// Garmin map; never TO SEND.
    bool graphTab() const;
    /// The band is on screen: open, on such a tab, and no change or point edit open.
    bool graphShown() const;
    /// Opens or hides the graph (the setting follows) and refreshes.
    void toggleGraph();
    /// Opens or hides the graph and writes the setting, refreshing nothing.
    void setGraphOpen(bool open);
    /// Heights (false) or speeds (true); reads nothing again.
    void setGraphSpeed(bool speed);
    /// Brings graphTracks in line with what is chosen; returns at once.
    void refreshGraph();
    /// The core's band for graphTracks and graphSpeed, kept until either changes.
    const kit::TrackGraph::Band& graphBand() const;
    /// The track and sample graphPointer names; none when it names none.
    std::optional<std::pair<const GraphTrack*, const kit::TrackGraph::Sample*>> graphPointed()
        const;
    /// Written only when it differs, so a mouse within one sample publishes nothing.
    void setGraphPointer(std::optional<GraphPointer> pointer);
    /// Drops the profiles read of everything but the history (a read of the unit replaced
    /// them; no signal).
    void forgetUnitProfiles();
    /// Replaces where the reads of the graph run; empty: off the main thread, newest only.
    void useGraphRunner(GraphRunner runner);

  private:
    struct GraphWork;
    GraphWork& graphWork();

    AppModel& model_;
    EditingState editing_;
    std::shared_ptr<GraphWork> graphWork_;
};

}  // namespace pathwright::app
