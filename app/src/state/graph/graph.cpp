// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/graph/graph.h"

#include <string>

#include "log/app_log.h"
#include "state/app_model.h"
#include "state/app_settings.h"
#include "state/drawn_map.h"
#include "state/graph/graph_bands.h"
#include "state/planner/planner.h"

namespace pathwright::app {

using kit::TrackGraph::Band;

// Only whether the graph is open comes from the saved settings; the other fields start with their
// own defaults.
Graph::Graph(AppModel& model, const StartSettings& start) : model_(model) {
    editing_.graphOpen = start.graphOpen;
}

void Graph::forgetUnitProfiles() {
    auto& cache = editing_.graphCache;
    // The iterator moves in the body: erase returns the one after the removed entry, as advancing
    // an erased one would be undefined. A key such as "history:7" is kept.
    for (auto it = cache.begin(); it != cache.end();)
        it = it->first.starts_with("history:") ? std::next(it) : cache.erase(it);
}

void Graph::edit(const std::function<void(EditingState&)>& change) {
    model_.assertMain();
    change(editing_);
    model_.emitGroup(&AppModel::editingChanged);
}

Graph::~Graph() = default;

bool Graph::graphTab() const {
    switch (model_.tab()) {
        case Tab::history:
        case Tab::onGPS:
            return true;
        case Tab::plan: {
            if (!model_.planner().state().openTripID || !model_.drawnMap().state().garminMap)
                return false;
            // An open ID alone is not enough: it must still name a trip in the list.
            for (const auto& trip : model_.planner().state().trips)
                if (trip.id == *model_.planner().state().openTripID) return true;
            return false;
        }
        case Tab::toSend:
            break;
    }
    return false;
}

bool Graph::graphShown() const {
    return model_.graph().state().graphOpen && graphTab() && !model_.graph().state().trackChange &&
           !model_.graph().state().pointEditing;
}

void Graph::toggleGraph() {
    // Read before the change, as the log needs the new value too.
    const bool open = !model_.graph().state().graphOpen;
    setGraphOpen(open);
    // The mouse's sample is dropped along with the switch, so the graph does not open with an old
    // one marked.
    setGraphPointer(std::nullopt);
    kit::AppLog::note(std::string("graph: ") + (open ? "opened" : "hidden"));
    refreshGraph();
}

void Graph::setGraphSpeed(bool speed) {
    if (model_.graph().state().graphSpeed == speed) return;
    model_.graph().edit([&](EditingState& s) {
        s.graphSpeed = speed;
        // Cleared in the same edit as the mode, so one signal carries both and no listener sees
        // the new mode with the old sample.
        s.graphPointer.reset();
    });
}

void Graph::setGraphPointer(std::optional<GraphPointer> pointer) {
    if (model_.graph().state().graphPointer == pointer) return;
    model_.graph().edit([&](EditingState& s) { s.graphPointer = pointer; });
}

// The reference points into the GraphBands store, and a later keep() may move or drop that entry;
// use it at once and don't hold on to it. When nothing is kept, the band is worked out here, on
// the calling thread.
const Band& Graph::graphBand() const {
    GraphBands& bands = GraphBands::of(model_);
    // Compared by value: a scripted run or a test may set the tracks without a refresh.
    if (const Band* kept =
            bands.kept(model_.graph().state().graphSpeed, model_.graph().state().graphTracks))
        return *kept;
    std::vector<kit::TrackGraph::Profile> profiles;
    std::vector<std::string> names;
    for (const auto& track : model_.graph().state().graphTracks) {
        profiles.push_back(track.profile);
        names.push_back(track.name);
    }
    return bands.keep(model_.graph().state().graphSpeed, model_.graph().state().graphTracks,
                      kit::TrackGraph::band(profiles, names, model_.graph().state().graphSpeed));
}

// The pointers lead into the state and hold only until graphTracks changes. A pointer left from a
// longer list gives nothing: track 2 of two tracks is out of range, as indices start at 0.
std::optional<std::pair<const GraphTrack*, const kit::TrackGraph::Sample*>> Graph::graphPointed()
    const {
    const auto& pointer = model_.graph().state().graphPointer;
    if (!pointer) return std::nullopt;
    const auto& tracks = model_.graph().state().graphTracks;
    if (pointer->track < 0 || std::size_t(pointer->track) >= tracks.size()) return std::nullopt;
    const GraphTrack& track = tracks[std::size_t(pointer->track)];
    const auto& samples = track.profile.samples;
    if (pointer->sample < 0 || std::size_t(pointer->sample) >= samples.size()) return std::nullopt;
    return std::pair{&track, &samples[std::size_t(pointer->sample)]};
}

// The state comes first, so its listeners have run before the setting is written. toggleGraph adds
// the refresh.
void Graph::setGraphOpen(bool open) {
    model_.graph().edit([&](EditingState& s) { s.graphOpen = open; });
    model_.settings().set(SettingKeys::graphOpen, open);
}

}  // namespace pathwright::app
