#pragma once

#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "state/edit/edit_records.h"

namespace pathwright::app::edit_geometry {

/// Where a coordinate lies on the map view, none when off the view.
using Screen = std::function<std::optional<QPointF>(const Coordinate&)>;

/// The points within this many view points of the pointer are under it.
inline constexpr double hoverReach = 8;
/// Drawn neighbours stand at least this many view points apart.
inline constexpr double drawnSpacing = 12;

/// The index of the point nearest the coordinate (longitude scaled by the cosine of its
/// latitude); the lowest among equals; none without points.
std::optional<std::int64_t> nearestPoint(std::span<const kit::TrackEdit::Point> points,
                                         const Coordinate& to);

/// The split's first cut: the first point at half the track's length or beyond, else the middle.
std::int64_t splitStart(const kit::TrackEdit::Track& track);

/// The drawn point nearest p within reach, the earlier of equals, in the order of `shown`.
std::optional<std::int64_t> hoveredPoint(std::span<const kit::TrackEdit::Point> points,
                                         std::span<const std::int64_t> shown, QPointF p,
                                         const Screen& screen);

/// Where a click at p would add a point: on the nearest stretch between neighbours within
/// reach, the lower index among equals; none with fewer than two points.
std::optional<PointEditing::AddAt> addPosition(std::span<const kit::TrackEdit::Point> points,
                                               QPointF p, const Screen& screen);

/// The points to draw at s view points per degree of longitude: the ends, the changed and the
/// chosen ends always, the others when 12 points from the last drawn.
ShownPoints shownPoints(std::span<const kit::TrackEdit::Point> points,
                        std::span<const std::int64_t> changed,
                        const std::optional<PointEditing::Range>& chosen, double pointsPerDegree);

/// The track as one view places it, its drawn points and stretches bucketed by view cell: a
/// pointer move then looks at the few near it instead of placing the whole track. Answers as
/// hoveredPoint and addPosition do for the same points, shown points and screen.
class ScreenIndex {
  public:
    ScreenIndex(std::span<const kit::TrackEdit::Point> points, std::span<const std::int64_t> shown,
                const Screen& screen);

    std::optional<std::int64_t> hovered(QPointF p) const;
    std::optional<PointEditing::AddAt> addPosition(std::span<const kit::TrackEdit::Point> points,
                                                   QPointF p) const;

  private:
    struct Grid {
        double left = 0, top = 0, cell = 1;
        int columns = 0, rows = 0;
        std::vector<std::int32_t> starts;  // per cell, into items; one more than the cells
        std::vector<std::int32_t> items;
        std::vector<std::int32_t> wide;  // items too big for cells, always looked at
        void fill(const std::vector<QRectF>& boxes);
        std::optional<std::size_t> cellOf(QPointF p) const;
    };
    std::vector<QPointF> placed_;
    std::vector<bool> onView_;
    std::vector<std::int64_t> shown_;
    Grid points_;     // items: positions in shown_
    Grid stretches_;  // items: the stretch's first point
};

}  // namespace pathwright::app::edit_geometry
