// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/graph_wiring.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "graph/graph_band.h"
#include "graph/graph_button.h"
#include "graph/graph_map_pointer.h"
#include "log/app_log.h"
#include "scripted/snapshot.h"
#include "state/app_model.h"
#include "state/graph/graph.h"
#include "window/view_slots.h"

namespace pathwright::app {

namespace {
// Plugs the graph into the window's view slots and the snapshot's features by filling their tables
// with functions. The snapshot's refresh blocks until the tracks are read, while the window's
// refresh returns at once. The time limit, in milliseconds, keeps a read that does not finish from
// holding a snapshot forever.
constexpr qint64 longestSnapshotRead = 30000;
}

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

    Snapshot::Features& pictures = Snapshot::features();
    pictures.refreshGraph = [](AppModel& model) {
        model.graph().refreshGraph();
        QElapsedTimer waited;
        waited.start();
        // On a timeout this logs and returns normally, so the caller goes on with whatever tracks
        // there are.
        while (model.editing().graphLoading) {
            if (waited.elapsed() > longestSnapshotRead) {
                kit::AppLog::error("graph: the tracks were still being read after 30 s");
                return;
            }
            // Running the event loop here lets the queued work that ends the loading be delivered.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    };
    pictures.firstGraphSamples = [](const AppModel& model) -> std::optional<std::int64_t> {
        const auto& tracks = model.editing().graphTracks;
        if (tracks.empty()) return std::nullopt;
        return std::int64_t(tracks.front().profile.samples.size());
    };
    pictures.pointGraph = [](AppModel& model, std::int64_t index) {
        // The index always refers to the first track, the same one whose samples are counted
        // above.
        model.graph().setGraphPointer(GraphPointer{0, int(index)});
    };
}

}  // namespace pathwright::app
