// SPDX-License-Identifier: GPL-3.0-or-later
#include "joins/graph_wiring.h"

#include "graph/graph_band.h"
#include "graph/graph_button.h"
#include "graph/graph_map_pointer.h"
#include "panels/shared/view_slots.h"
#include "state/app_model.h"
#include "state/graph/graph.h"

namespace pathwright::app {

void joinGraph() {
    ViewSlots& views = ViewSlots::table();
    views.graphBand = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new GraphBand(model, parent);
    };
    views.graphButton = [](AppModel& model, QWidget* parent) -> QWidget* {
        auto* button = new GraphButton(model, parent);
        // The button lives as long as the window, so the map's pointer follows with it.
        new GraphMapPointer(model, button);
        return button;
    };
    views.calls.refreshGraph = [](AppModel& model) { model.graph().refreshGraph(); };
}

}  // namespace pathwright::app
