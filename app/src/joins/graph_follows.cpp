// SPDX-License-Identifier: GPL-3.0-or-later
#include "joins/graph_follows.h"

#include <fmt/format.h>

#include "panels/shared/view_slots.h"
#include "state/app_model.h"
#include "state/graph/graph.h"
#include "state/graph/graph_sources.h"
#include "state/history/history_keeper.h"
#include "state/planner/planner.h"

namespace pathwright::app {

// Compares a snapshot of the watched values with the last one at each change of the model, and
// asks for a graph refresh per difference. The constructor takes the first snapshot, so values
// already set then do not count as changes. `model_` must stay declared before `last_`, because
// `read` uses it during construction.
GraphFollows::GraphFollows(AppModel& model, Refresh refresh, QObject* parent)
    : QObject(parent), model_(model), refresh_(std::move(refresh)), last_(read()) {
    connect(&model_, &AppModel::changed, this, &GraphFollows::check);
}

// Trip "t1" with 3 points, first latitude 45.5, last longitude 7.25 and hash 255 gives
// "t1:3:45.5:7.25:ff". Without a trip id the key starts with the colon.
std::string GraphFollows::planKey(const AppModel& model) {
    if (model.tab() != Tab::plan) return {};
    const std::optional<Preview> preview = model.planner().planPreview();
    if (!preview || preview->line.empty()) return {};
    const auto& id = model.planner().state().openTripID;
    // fmt's "{}" writes a double in the shortest form that reads back to the same value. The
    // hash tells a line dragged onto another road with the same count and ends.
    return fmt::format("{}:{}:{}:{}:{:x}", id ? id->text() : std::string(), preview->line.size(),
                       preview->line.front().lat, preview->line.back().lon,
                       lineHash(preview->line));
}

GraphFollows::Watched GraphFollows::read() const {
    Watched now;
    now.selection = model_.selection();
    now.tab = model_.tab();
    now.graphOpen = model_.graph().state().graphOpen;
    // Only ids are kept, in order: an entry added, removed or moved counts as a change, one edited
    // under the same id does not.
    for (const auto& entry : model_.historyKeeper().state().history)
        now.history.push_back(entry.id);
    now.planKey = planKey(model_);
    now.noGarminTiles = !window_reads::garminTiles(model_);
    return now;
}

void GraphFollows::firstShown() {
    if (shown_) return;
    shown_ = true;
    refresh();
}

void GraphFollows::check() {
    Watched now = read();
    int changes = 0;
    changes += now.selection != last_.selection;
    changes += now.tab != last_.tab;
    changes += now.graphOpen != last_.graphOpen;
    changes += now.history != last_.history;
    changes += now.planKey != last_.planKey;
    changes += now.noGarminTiles != last_.noGarminTiles;
    // Stored before refreshing, so a `changed` signal raised by a refresh finds no old difference
    // to count again.
    last_ = std::move(now);
    for (int i = 0; i < changes; ++i) refresh();
}

void GraphFollows::refresh() {
    if (refresh_) {
        refresh_(model_);
    } else if (const auto& call = ViewSlots::table().calls.refreshGraph) {
        call(model_);
    }
}

}  // namespace pathwright::app
