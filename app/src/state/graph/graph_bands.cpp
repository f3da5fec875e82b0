// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/graph/graph_bands.h"

#include <string>
#include <utility>

#include "async/background.h"
#include "state/app_model.h"
#include "state/graph/graph.h"

namespace pathwright::app {

using kit::TrackGraph::Band;

namespace {

// The constructor sets this name and of() searches by it, so the two must stay the same or each
// call would make another child.
const char* const bandsChildName = "graphBands";

// The names and profiles go by position: entry i of both belongs to track i.
struct BandInputs {
    std::vector<kit::TrackGraph::Profile> profiles;
    std::vector<std::string> names;
};

BandInputs bandInputs(const std::vector<GraphTrack>& tracks) {
    BandInputs in;
    for (const auto& track : tracks) {
        in.profiles.push_back(track.profile);
        in.names.push_back(track.name);
    }
    return in;
}

}  // namespace

GraphBands& GraphBands::of(const AppModel& model) {
    auto& owner = const_cast<AppModel&>(model);
    if (auto* found = owner.findChild<GraphBands*>(bandsChildName, Qt::FindDirectChildrenOnly))
        return *found;
    // Not leaked: the constructor makes the model its QObject parent, which deletes it.
    return *new GraphBands(owner);
}

GraphBands::GraphBands(AppModel& model) : QObject(&model), model_(model) {
    setObjectName(bandsChildName);
}

const Band* GraphBands::kept(bool speed, const std::vector<GraphTrack>& tracks) const {
    // Newest first: the one asked for is nearly always the last kept.
    for (auto k = kept_.rbegin(); k != kept_.rend(); ++k)
        if (k->speed == speed && k->tracks == tracks) return &k->band;
    return nullptr;
}

// An entry for the same mode and tracks is replaced, so there are no duplicates; when four are
// kept, the oldest goes. The returned reference holds until the next keep().
const Band& GraphBands::keep(bool speed, std::vector<GraphTrack> tracks, Band band) {
    std::erase_if(kept_, [&](const Kept& k) { return k.speed == speed && k.tracks == tracks; });
    if (kept_.size() >= keptSets) kept_.erase(kept_.begin());
    kept_.push_back({speed, std::move(tracks), std::move(band)});
    return kept_.back().band;
}

// Tracks whose work failed count as ready, which stops prepare() from trying them again and again.
bool GraphBands::ready() const {
    const auto& editing = model_.graph().state();
    return kept(editing.graphSpeed, editing.graphTracks) != nullptr ||
           failed_ == editing.graphTracks;
}

void GraphBands::prepare() {
    const auto& tracks = model_.graph().state().graphTracks;
    if (ready() || coming_ == tracks) return;
    // Marks these tracks as on their way, so repeated calls start no second job.
    coming_ = tracks;
    // Both modes at once: the HEIGHT | SPEED switch then finds its band kept.
    Background::run(
        this, "graph: the band",
        [in = bandInputs(tracks)] {
            return std::pair{kit::TrackGraph::band(in.profiles, in.names, false),
                             kit::TrackGraph::band(in.profiles, in.names, true)};
        },
        [this, tracks](Background::Value<std::pair<Band, Band>> value) mutable {
            // Cleared only if it still names these tracks; a newer set asked for meanwhile keeps
            // its mark.
            if (coming_ == tracks) coming_.reset();
            if (value) {
                // The speeds copy the tracks and the heights then move them, so this order
                // matters.
                keep(true, tracks, std::move(value->second));
                keep(false, std::move(tracks), std::move(value->first));
            } else {
                failed_ = std::move(tracks);
            }
            // Sent after a failure too, so whoever waits can go on and read graphBand(), which
            // then works the band out itself.
            emit arrived();
        });
}

}  // namespace pathwright::app
