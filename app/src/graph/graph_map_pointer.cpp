// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/graph_map_pointer.h"

#include "map/map_view.h"
#include "state/app_model.h"
#include "state/graph/graph.h"

namespace pathwright::app {

namespace {

// Carries the graph's state from the model into the map's scene, either as a full fill or as an
// update that follows the model's signals. The follower copies the map's current scene, overwrites
// the graph's fields and hands the scene back only if something differs. Samples are converted
// anew only when the track ids or sample counts changed, so moving the pointer costs no conversion
// of texts.
map::GraphTrack mapTrack(const GraphTrack& track) {
    map::GraphTrack out;
    out.hasHeights = track.profile.heights;
    out.hasTimes = track.profile.times;
    out.samples.reserve(track.profile.samples.size());
    for (const auto& s : track.profile.samples)
        out.samples.push_back({s.lat, s.lon, QString::fromStdString(s.kmText),
                               QString::fromStdString(s.heightText),
                               QString::fromStdString(s.speedText)});
    return out;
}

std::vector<std::pair<std::string, std::size_t>> given(const std::vector<GraphTrack>& tracks) {
    std::vector<std::pair<std::string, std::size_t>> out;
    for (const auto& t : tracks) out.emplace_back(t.id, t.profile.samples.size());
    return out;
}

void fillPointer(const AppModel& model, map::MapScene& scene) {
    const auto& editing = model.graph().state();
    scene.graphShown = model.graph().graphShown();
    scene.graphSpeed = editing.graphSpeed;
    scene.graphPointer.reset();
    if (editing.graphPointer)
        scene.graphPointer =
            map::MapScene::Pointer{editing.graphPointer->track, editing.graphPointer->sample};
}

}  // namespace

void fillGraphScene(const AppModel& model, map::MapScene& scene) {
    fillPointer(model, scene);
    scene.graphTracks.clear();
    for (const auto& track : model.graph().state().graphTracks)
        scene.graphTracks.push_back(mapTrack(track));
}

GraphMapPointer::GraphMapPointer(AppModel& model, QWidget* anchor)
    : QObject(anchor), model_(model), anchor_(anchor) {
    connect(&model_, &AppModel::editingChanged, this, &GraphMapPointer::follow);
    connect(&model_, &AppModel::changed, this, &GraphMapPointer::follow);
}

void GraphMapPointer::follow() {
    if (!anchor_) return;
    // The guarded pointer turns null when the map is destroyed, so the next signal looks for a map
    // again.
    if (!map_) {
        QWidget* top = anchor_->window();
        map_ = top ? top->findChild<map::MapView*>() : nullptr;
        // A newly found map has been given nothing by this object, so forgetting the list makes
        // any tracks count as changed.
        given_.clear();
        if (!map_) return;
    }
    const auto& tracks = model_.graph().state().graphTracks;
    // Working on a copy keeps the scene's other fields as they are. The old values must be read
    // before fillPointer overwrites them.
    map::MapScene scene = map_->scene();
    const bool wasShown = scene.graphShown;
    const auto wasPointer = scene.graphPointer;
    const bool wasSpeed = scene.graphSpeed;
    fillPointer(model_, scene);
    auto now = given(tracks);
    const bool sameTracks = now == given_;
    // Presence is compared before the contents, so scene.graphPointer is dereferenced only when
    // both pointers are set.
    if (sameTracks && scene.graphShown == wasShown && scene.graphSpeed == wasSpeed &&
        scene.graphPointer.has_value() == wasPointer.has_value() &&
        (!wasPointer || (wasPointer->track == scene.graphPointer->track &&
                         wasPointer->sample == scene.graphPointer->sample)))
        return;
    if (!sameTracks) {
        scene.graphTracks.clear();
        for (const auto& track : tracks) scene.graphTracks.push_back(mapTrack(track));
        given_ = std::move(now);
    }
    map_->setScene(std::move(scene));
}

}  // namespace pathwright::app
