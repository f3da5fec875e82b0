// SPDX-License-Identifier: GPL-3.0-or-later
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "look/theme.h"
#include "map/map_stand_in.h"
#include "map/marks/map_marks.h"
#include "map/route/line_detail.h"
#include "map/route/route_map.h"

namespace pathwright::map::route {
namespace {

using look::Theme;
const QColor white(255, 255, 255);

QPen linePen(QColor colour, double width, Qt::PenJoinStyle join = Qt::RoundJoin) {
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, join);
    pen.setMiterLimit(10);
    return pen;
}

QPen dashedPen(QColor colour, double width, double on, double off,
               Qt::PenJoinStyle join = Qt::RoundJoin) {
    QPen pen = linePen(colour, width, join);
    pen.setDashPattern({on / width, off / width});
    return pen;
}

}  // namespace

QRectF RouteMap::badgeRect(QSizeF size) const {
    return chipRect(badge(), size, panelWidth_, cover_.pieces);
}

void RouteMap::draw(QPainter& painter, QSizeF size) {
    painter.setRenderHint(QPainter::Antialiasing);
    paintGrounds(painter, {camera_, size, devicePixelRatioF(), cameraMoving()}, {&ground_});
    drawContent(painter, size);
    drawBadge(painter, size);
}

void RouteMap::drawBadge(QPainter& painter, QSizeF size) {
    drawChip(painter, badgeRect(size), badge());
}

RouteMap::LineArt RouteMap::lineArt(QSizeF size, const DrawIn& drawIn) const {
    LineArt art;
    art.lines = projected_;
    art.anchor = camera_.anchor();
    art.centre = camera_.center();
    art.scale = camera_.scale();
    // Only the points that move a line by half a device pixel or more at this scale are stroked.
    art.level = LineDetail::levelFor(camera_.scale(), devicePixelRatioF());
    art.size = size;
    if (!scene_.preview) return art;
    const Preview& preview = *scene_.preview;
    const int n = static_cast<int>(preview.members.size());
    for (int i = 0; i < n; ++i) {
        const PreviewMember& member = preview.members[std::size_t(i)];
        const std::size_t shown = drawIn.visibleCount(member.line.size(), i, n);
        if (shown < 2 || std::size_t(i) >= projected_->members.size()) continue;
        if (preview.faintMembers)
            art.members.push_back({std::size_t(i), shown,
                                   linePen(Theme::withAlpha(Theme::ink(), 0.55f), 5.5),
                                   linePen(Theme::withAlpha(Theme::paper(), 0.92f), 3)});
        else
            art.members.push_back({std::size_t(i), shown, linePen(Theme::withAlpha(white, 0.9f), 7),
                                   linePen(Theme::routeColor(i), 3.5)});
    }
    art.reference = dashedPen(white, 3.5, 3, 9);
    art.lineShown = drawIn.visibleCount(projected_->line.size());
    art.casing = linePen(Theme::withAlpha(white, 0.9f), 7.5);
    art.core = linePen(Theme::signal(), 4);
    return art;
}

void RouteMap::strokeLine(QPainter& p, const LineArt& art, const LineDetail& line,
                          std::size_t count, const QPen& under, const QPen& over) {
    // Only the runs that come near the view are stroked.
    const QRectF near = QRectF(QPointF(0, 0), art.size).adjusted(-40, -40, 40, 40);
    const auto screen = [&art](QPointF point) { return art.screen(point); };
    // Cut into short runs, but where the casing is faint its doubled seams would show.
    const int longest = under.color().alphaF() >= 0.85f ? 128 : 0;
    const std::vector<QPolygonF> runs = line.onView(art.level, count, screen, near, longest);
    p.setPen(under);
    for (const QPolygonF& run : runs) p.drawPolyline(run);
    p.setPen(over);
    for (const QPolygonF& run : runs) p.drawPolyline(run);
}

void RouteMap::paintLineArt(QPainter& p, const LineArt& art,
                            const std::function<void(QPainter&)>& mainLine,
                            const std::function<std::size_t(QPainter&)>& grownMembers) {
    const Projected& lines = *art.lines;
    const auto screen = [&art](QPointF point) { return art.screen(point); };
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // 1. Members.
    const std::size_t grown = grownMembers ? grownMembers(p) : 0;
    for (std::size_t k = grown; k < art.members.size(); ++k) {
        const LineArt::Member& member = art.members[k];
        if (member.index < lines.members.size())
            strokeLine(p, art, lines.members[member.index], member.shown, member.under,
                       member.over);
    }
    // 2. The reference line in full.
    if (lines.reference.size() >= 2) {
        p.setPen(art.reference);
        // One dash pattern along the whole line: its runs are not stroked apart.
        for (const QPolygonF& run : lines.reference.onView(art.level, lines.reference.size(),
                                                           screen, QRectF(-1e7, -1e7, 2e7, 2e7)))
            p.drawPolyline(run);
    }
    // 3. The main line as far as it has grown.
    if (art.lineShown >= 2) {
        if (mainLine)
            mainLine(p);
        else
            strokeLine(p, art, lines.line, art.lineShown, art.casing, art.core);
    }
}

QRectF RouteMap::linesOnView() const {
    if (!projected_->hasBounds) return {};
    const QPointF a = camera_.screen(projected_->bounds.topLeft());
    const QPointF b = camera_.screen(projected_->bounds.bottomRight());
    // Wide enough for the casing's half width and its antialiasing.
    return QRectF(a, b).normalized().adjusted(-8, -8, 8, 8);
}

void RouteMap::drawContent(QPainter& painter, QSizeF size) {
    marks_ = {};
    pinTips_.clear();
    // With no preview the map shows nothing of its own, not even the saved places.
    if (!scene_.preview) return;
    const Preview& preview = *scene_.preview;
    auto at = [this](Coordinate c) { return camera_.place(c); };
    const QRectF reach = QRectF(QPointF(0, 0), size).adjusted(-60, -60, 60, 60);
    painter.save();

    // Members' tags and end dots are gathered to stand over every line.
    const int n = static_cast<int>(preview.members.size());
    struct Later {
        marks::RouteTag tag;
        QPointF first;
        std::optional<QPointF> end;
    };
    std::vector<Later> tags;
    for (int i = 0; i < n; ++i) {
        const PreviewMember& member = preview.members[std::size_t(i)];
        if (preview.quiet || member.line.empty() || !drawIn_.tagIsVisible(i, n)) continue;
        const std::size_t shown = drawIn_.visibleCount(member.line.size(), i, n);
        Later later{{member.name, Theme::routeColor(i), i}, at(member.line.front()), std::nullopt};
        if (shown == member.line.size() && member.line.size() > 1)
            later.end = at(member.line.back());
        tags.push_back(std::move(later));
    }
    const LineArt art = lineArt(size, drawIn_);
    // Growing in, each frame strokes only what grew since the last; the same holds once grown
    // until the lines' picture lands.
    const auto growing = [&](QPainter& p) {
        growingLine_.draw(p, camera_, size, linesGeneration_, projected_->line, art.level,
                          art.lineShown, art.casing, art.core);
    };
    // The members grown in full come from their layer, each stroked into it once.
    const auto grownMembers = [&](QPainter& p) -> std::size_t {
        std::size_t done = 0;
        while (done < art.members.size() && art.members[done].index < art.lines->members.size() &&
               art.members[done].shown == art.lines->members[art.members[done].index].size())
            ++done;
        grownMembers_.draw(p, camera_, size, linesGeneration_, art.level, done,
                           [&art](QPainter& layer, std::size_t from, std::size_t to) {
                               for (std::size_t k = from; k < to; ++k) {
                                   const LineArt::Member& member = art.members[k];
                                   strokeLine(layer, art, art.lines->members[member.index],
                                              member.shown, member.under, member.over);
                               }
                           });
        return done;
    };
    // What the pool strokes: the lines grown in full.
    const auto grown = [this, size] {
        return LinePicture::Paint(
            [art = lineArt(size, DrawIn{1})](QPainter& p) { paintLineArt(p, art, nullptr); });
    };
    if (drawIn_.progress >= 1) {
        // Grown in full, the lines are kept as a picture: a pan copies it, a zoom scales it
        // until the camera rests and the pool has stroked them again.
        linePicture_.draw(
            painter, camera_, size, linesGeneration_, linesOnView(), cameraMoving(),
            [&](QPainter& p) { paintLineArt(p, art, growing, grownMembers); }, grown);
    } else {
        paintLineArt(painter, art, growing, grownMembers);
        // The grown lines' picture is painted while they grow, to be ready at the end; from the
        // ranked lines, as a picture painted at the end would be.
        const Projected& lines = *projected_;
        const bool ranked = lines.line.ranked() && lines.reference.ranked() &&
                            std::all_of(lines.members.begin(), lines.members.end(),
                                        [](const LineDetail& member) { return member.ranked(); });
        if (ranked && !cameraMoving())
            linePicture_.prepare(camera_, size,
                                 painter.device() ? painter.device()->devicePixelRatioF() : 1.0,
                                 linesGeneration_, linesOnView(), grown);
    }
    // Marks stand over every line.
    for (const Later& later : tags) {
        later.tag.paint(painter, later.first);
        if (later.end) marks::EndDot{later.tag.color}.paint(painter, *later.end);
    }
    // 4. Saved places.
    for (const SavedPlace& place : scene_.places) {
        const bool dragged = scene_.placeDrag && scene_.placeDrag->id == place.id;
        const QPointF p = at(dragged ? scene_.placeDrag->at : place.at);
        if (!reach.contains(p)) continue;
        const marks::PlaceMark mark{place.name, place.symbol,
                                    dragged || place.id == scene_.openPlaceId};
        mark.paint(painter, p);
        marks_.places.push_back({place.id, mark.frame(p)});
    }
    if (scene_.placeFocus) {
        const QPointF p = at(*scene_.placeFocus);
        painter.setPen(QPen(Theme::signal(), 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(p, 13, 13);
    }
    if (scene_.newPlaceWaiting && newPlaceAt_) {
        painter.setOpacity(0.6);
        marks::PlaceMark{tr("New place"), QStringLiteral("pin"), true}.paint(painter, *newPlaceAt_);
        painter.setOpacity(1);
    }
    // 5. The line drag.
    if (const auto& drag = scene_.lineDrag) {
        const QPointF p = at(drag->at);
        if (drag->dragging) {
            painter.setPen(
                dashedPen(Theme::withAlpha(Theme::ink(), 0.6f), 2.5, 4, 5, Qt::MiterJoin));
            QPolygonF was;
            for (const Coordinate& c : drag->line) was << at(c);
            painter.drawPolyline(was);
            painter.setPen(dashedPen(Theme::signal(), 2.5, 6, 5, Qt::MiterJoin));
            painter.drawPolyline(QPolygonF({at(drag->from), p, at(drag->to)}));
        }
        const marks::LineDragHandle handle;
        handle.paint(painter, p);
        marks_.lineHandle = handle.hit(p);
        const marks::PointTag tag =
            drag->dragging
                ? marks::PointTag{tr("LET GO ON A ROAD"), tr("the day will go through here")}
                : marks::PointTag{tr("DRAG THE LINE"), tr("to send it along another road")};
        tag.paint(painter, {p.x() - 8 + 22, p.y()});
    }
    // 6. The point edit.
    if (const auto& edit = scene_.pointEditing) {
        const int count = static_cast<int>(edit->points.size());
        for (int i : scene_.shownPoints) {
            if (i < 0 || i >= count) continue;
            const bool dragged = edit->dragging && edit->dragging->index == i;
            const QPointF p = at(dragged ? edit->dragging->at : edit->points[std::size_t(i)]);
            if (!reach.contains(p)) continue;
            const marks::PointMark mark{
                edit->chosen && i >= edit->chosen->first && i <= edit->chosen->second,
                std::find(edit->changed.begin(), edit->changed.end(), i) != edit->changed.end(),
                edit->hover == i};
            mark.paint(painter, p);
            marks_.points.push_back({i, mark.hit(p)});
        }
        if (!edit->dragging && edit->hover && *edit->hover >= 0 && *edit->hover < count &&
            scene_.hoverWords) {
            const auto& words = *scene_.hoverWords;
            const QPointF p = at(edit->points[std::size_t(*edit->hover)]);
            marks::PointTag{words.size() > 0 ? words[0] : QString(),
                            words.size() > 1 ? words[1] : QString()}
                .paint(painter, {p.x() + 14, p.y()});
        } else if (edit->addAt) {
            const QPointF p = at(edit->addAt->at);
            marks::PointTag{tr("CLICK TO ADD A POINT HERE"), {}}.paint(painter,
                                                                       {p.x() + 12, p.y()});
        }
    }
    // 7. Edit tags.
    for (const MapEditTag& tag : preview.editTags) {
        const QPointF p = at(tag.coordinate);
        const marks::EditTagMark mark{tag};
        mark.paint(painter, p);
        if (const auto hit = mark.hit(p)) marks_.tags.push_back({*tag.handle, *hit});
    }
    // 8. The graph's pointer.
    if (const GraphSample* sample = scene_.graphPointed())
        marks::GraphMapPointer{*sample, scene_.graphSpeed}.paint(painter,
                                                                 at({sample->lat, sample->lon}));
    // 9. Pins, as the line reaches them.
    const int pins = static_cast<int>(preview.pins.size());
    for (int i = 0; i < pins; ++i) {
        if (!drawIn_.pinIsVisible(i, pins)) continue;
        const RoutePoint& pin = preview.pins[std::size_t(i)];
        const marks::PinMark mark{i + 1, pin.kind, i == 0, i == pins - 1};
        const QPointF p = at(pin.coordinate);
        mark.paint(painter, p);
        if (std::size_t(i) < pinNames_.size() && !pinNames_[std::size_t(i)].isEmpty())
            pinTips_.emplace_back(mark.frame(p), pinNames_[std::size_t(i)]);
    }
    painter.restore();
}

}  // namespace pathwright::map::route
