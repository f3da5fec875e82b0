// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/route/web_marks.h"

#include <QCoreApplication>
#include <QPainter>
#include <algorithm>

#include "look/theme.h"
#include "map/marks/map_marks.h"
#include "map/offline_camera.h"

namespace pathwright::map::route {
namespace {

using look::Theme;

// Paints the marks that stand over the route lines and records, while painting, the boxes that
// clicks, drags and tooltips are tested against. Each paint clears the old records first, so they
// describe the last painted frame. The order of painting is the stacking order, from the members'
// tags at the bottom to the pins on top. The camera turns coordinates into view points, and the
// draw-in decides which tags, end dots and pins show yet.
QString words(const char* text) { return QCoreApplication::translate("RouteMap", text); }

// Takes the dash lengths in the pen's own units of length and divides them by the width, because
// Qt counts a dash pattern in pen widths: 4 on and 5 off at width 2.5 become 1.6 and 2. The width
// must not be zero.
QPen dragPen(QColor colour, double width, double on, double off) {
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    pen.setDashPattern({on / width, off / width});
    return pen;
}

}  // namespace

// Neither loop stops at a hit, so among overlapping pins the last one painted gives the tip, and
// an edit tag's help replaces a pin's name. The result is empty where nothing is hit.
QString WebMarks::tipAt(QPointF at) const {
    QString tip;
    // The pins' names come from files: shown as plain text, never as markup.
    for (const auto& [hit, name] : pinTips_)
        if (hit.contains(at)) tip = name.toHtmlEscaped();
    for (const auto& tag : marks_.tags)
        if (tag.hit.contains(at)) tip = marks::EditTagMark::help();
    return tip;
}

void WebMarks::paint(QPainter& painter, const OfflineCamera& camera, QSizeF size,
                     const MapScene& scene, const DrawIn& drawIn,
                     const std::optional<QPointF>& newPlaceAt) {
    // Comes before the preview check, so that no boxes of an earlier frame stay behind on an empty
    // map.
    clear();
    if (!scene.preview) return;
    const Preview& preview = *scene.preview;
    auto at = [&camera](Coordinate c) { return camera.place(c); };
    // Saved places and edit points are skipped, with their hit boxes, beyond 60 outside the view.
    // In a view 800 wide, a place at x = -40 is still painted, as its mark may reach inside, while
    // one at -80 is not.
    const QRectF reach = QRectF(QPointF(0, 0), size).adjusted(-60, -60, 60, 60);
    painter.save();
    // Members' tags and end dots stand over every line.
    const int n = static_cast<int>(preview.members.size());
    for (int i = 0; i < n; ++i) {
        const PreviewMember& member = preview.members[std::size_t(i)];
        // The check for an empty line also guards the front() and back() below.
        if (preview.quiet || member.line.empty() || !drawIn.tagIsVisible(i, n)) continue;
        const std::size_t shown = drawIn.visibleCount(member.line.size(), i, n);
        const marks::RouteTag tag{member.name, Theme::routeColor(i), i};
        tag.paint(painter, at(member.line.front()));
        // The end dot waits until the whole line has grown; a line of one point gets just its tag.
        if (shown == member.line.size() && member.line.size() > 1)
            marks::EndDot{tag.color}.paint(painter, at(member.line.back()));
    }
    // Saved places.
    for (const SavedPlace& place : scene.places) {
        const bool dragged = scene.placeDrag && scene.placeDrag->id == place.id;
        const QPointF p = at(dragged ? scene.placeDrag->at : place.at);
        if (!reach.contains(p)) continue;
        const marks::PlaceMark mark{place.name, place.symbol,
                                    dragged || place.id == scene.openPlaceId};
        mark.paint(painter, p);
        marks_.places.push_back({place.id, mark.frame(p)});
    }
    if (scene.placeFocus) {
        const QPointF p = at(*scene.placeFocus);
        painter.setPen(QPen(Theme::signal(), 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(p, 13, 13);
    }
    if (scene.newPlaceWaiting && newPlaceAt) {
        // This mark is already placed in view points and leaves no hit box. The opacity has to go
        // back to 1, or the marks after it would be faint too.
        painter.setOpacity(0.6);
        marks::PlaceMark{words("New place"), QStringLiteral("pin"), true}.paint(painter,
                                                                                *newPlaceAt);
        painter.setOpacity(1);
    }
    // The line drag.
    if (const auto& drag = scene.lineDrag) {
        const QPointF p = at(drag->at);
        if (drag->dragging) {
            painter.setPen(dragPen(Theme::withAlpha(Theme::ink(), 0.6f), 2.5, 4, 5));
            QPolygonF was;
            for (const Coordinate& c : drag->line) was << at(c);
            painter.drawPolyline(was);
            painter.setPen(dragPen(Theme::signal(), 2.5, 6, 5));
            painter.drawPolyline(QPolygonF({at(drag->from), p, at(drag->to)}));
        }
        const marks::LineDragHandle handle;
        handle.paint(painter, p);
        // Recorded during the drag as well, at the handle's current place.
        marks_.lineHandle = handle.hit(p);
        const marks::PointTag tag =
            drag->dragging
                ? marks::PointTag{words("LET GO ON A ROAD"), words("the day will go through here")}
                : marks::PointTag{words("DRAG THE LINE"), words("to send it along another road")};
        tag.paint(painter, {p.x() - 8 + 22, p.y()});
    }
    // The point edit.
    if (const auto& edit = scene.pointEditing) {
        const int count = static_cast<int>(edit->points.size());
        for (int i : scene.shownPoints) {
            // The shown indices come as a separate list, so one outside the points is passed over.
            if (i < 0 || i >= count) continue;
            const bool dragged = edit->dragging && edit->dragging->index == i;
            const QPointF p = at(dragged ? edit->dragging->at : edit->points[std::size_t(i)]);
            if (!reach.contains(p)) continue;
            // The chosen range includes both ends: 3 to 5 marks points 3, 4 and 5, and a single
            // point has first equal to second.
            const marks::PointMark mark{
                edit->chosen && i >= edit->chosen->first && i <= edit->chosen->second,
                std::find(edit->changed.begin(), edit->changed.end(), i) != edit->changed.end(),
                edit->hover == i};
            mark.paint(painter, p);
            marks_.points.push_back({i, mark.hit(p)});
        }
        // The hovered point is looked up in the full list, so its words can show even if thinning
        // left it out. The hint for adding a point appears only when these words do not.
        if (!edit->dragging && edit->hover && *edit->hover >= 0 && *edit->hover < count &&
            scene.hoverWords) {
            const auto& hover = *scene.hoverWords;
            const QPointF p = at(edit->points[std::size_t(*edit->hover)]);
            marks::PointTag{hover.size() > 0 ? hover[0] : QString(),
                            hover.size() > 1 ? hover[1] : QString()}
                .paint(painter, {p.x() + 14, p.y()});
        } else if (edit->addAt) {
            const QPointF p = at(edit->addAt->at);
            marks::PointTag{words("CLICK TO ADD A POINT HERE"), {}}.paint(painter,
                                                                          {p.x() + 12, p.y()});
        }
    }
    // Edit tags.
    for (const MapEditTag& tag : preview.editTags) {
        const QPointF p = at(tag.coordinate);
        const marks::EditTagMark mark{tag};
        mark.paint(painter, p);
        // The dereference relies on hit() giving a box only for a tag that has a handle.
        if (const auto hit = mark.hit(p)) marks_.tags.push_back({*tag.handle, *hit});
    }
    // The graph's pointer.
    if (const GraphSample* sample = scene.graphPointed())
        marks::GraphMapPointer{*sample, scene.graphSpeed}.paint(painter,
                                                                at({sample->lat, sample->lon}));
    // Pins, as the line reaches them.
    const int pins = static_cast<int>(preview.pins.size());
    for (int i = 0; i < pins; ++i) {
        if (!drawIn.pinIsVisible(i, pins)) continue;
        const RoutePoint& pin = preview.pins[std::size_t(i)];
        const marks::PinMark mark{i + 1, pin.kind, i == 0, i == pins - 1};
        const QPointF p = at(pin.coordinate);
        mark.paint(painter, p);
        // Names are matched to pins by position and the list may be shorter; a pin that is
        // nameless or not yet reached gets no tooltip.
        if (std::size_t(i) < pinNames_.size() && !pinNames_[std::size_t(i)].isEmpty())
            pinTips_.emplace_back(mark.frame(p), pinNames_[std::size_t(i)]);
    }
    painter.restore();
}

}  // namespace pathwright::map::route
