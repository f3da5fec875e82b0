// SPDX-License-Identifier: GPL-3.0-or-later
#include "joins/line_drag_map.h"

#include <cmath>

#include "map/offline_camera.h"
#include "state/app_model.h"
#include "state/graph/graph.h"
#include "state/planner/planner.h"

namespace pathwright::app::line_drag_map {
namespace {

// Shows the planner's line drag on the map and passes the map's hover, drag and drop calls back to
// the planner. `toMap` only reads the state, while `handle` changes it through the planner, so the
// handle drawn comes from the planner's state and not from the call itself.
map::Coordinate drawnAt(const Coordinate& c) { return {c.lat, c.lon}; }

}  // namespace

std::optional<map::LineDrag> toMap(const AppModel& model) {
    const auto& drag = model.planner().state().lineDrag;
    if (!drag || model.tab() != Tab::plan || !model.planner().openTrip() ||
        model.graph().state().pointEditing || model.graph().state().trackChange)
        return std::nullopt;
    map::LineDrag out;
    out.after = static_cast<int>(drag->after);
    out.from = drawnAt(drag->from);
    out.to = drawnAt(drag->to);
    out.line.reserve(drag->line.size());
    for (const Coordinate& c : drag->line) out.line.push_back(drawnAt(c));
    out.at = drawnAt(drag->at);
    out.dragging = drag->dragging;
    return out;
}

bool handle(AppModel& model, const map::MapCall& call, const map::OfflineCamera& camera) {
    if (const auto* hover = std::get_if<map::HoverLine>(&call)) {
        // The camera is captured by reference, so this function must not be used once `camera` is
        // gone. Points outside the view still get a position here, unlike in `screenOf`; only a
        // position that is not finite becomes none.
        model.planner().hoverLine(hover->at, [&camera](Coordinate c) -> std::optional<QPointF> {
            const QPointF p = camera.place({c.lat, c.lon});
            if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return std::nullopt;
            return p;
        });
        return true;
    }
    if (const auto* drag = std::get_if<map::DragLine>(&call)) {
        model.planner().dragLine({drag->to.lat, drag->to.lon});
        return true;
    }
    if (std::holds_alternative<map::DropLine>(call)) {
        model.planner().dropLine();
        return true;
    }
    return false;
}

}  // namespace pathwright::app::line_drag_map
