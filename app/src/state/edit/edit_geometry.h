// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "state/edit/edit_records.h"

namespace pathwright::app::edit_geometry {

/// A box of latitude and longitude in degrees; an edge may be infinite.
struct GroundBox {
    double south = 0, west = 0, north = 0, east = 0;
};

/// Where a coordinate lies on the map view, none when off the view. With a way back, it also
/// tells which ground a square of the view may show, so a track table can answer a pointer move
/// from the points there instead of placing the whole track.
class Screen {
  public:
    using Place = std::function<std::optional<QPointF>(const Coordinate&)>;
    /// A box holding every coordinate placed within `reach` view points of `at` (it may hold
    /// more); none when the view cannot tell.
    using Back = std::function<std::optional<GroundBox>(QPointF at, double reach)>;

    Screen() = default;
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Screen> &&
             std::is_invocable_r_v<std::optional<QPointF>, const F&, const Coordinate&>)
        Screen(F place)
        : place_(std::move(place)) {}  // NOLINT: any placing is a screen
    Screen(Place place, Back back) : place_(std::move(place)), back_(std::move(back)) {}

    std::optional<QPointF> operator()(const Coordinate& c) const { return place_(c); }
    explicit operator bool() const { return static_cast<bool>(place_); }
    std::optional<GroundBox> around(QPointF at, double reach) const {
        return back_ ? back_(at, reach) : std::nullopt;
    }
    bool goesBack() const { return static_cast<bool>(back_); }

  private:
    Place place_;
    Back back_;
};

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

/// The track's runs of points boxed by latitude and longitude in a hierarchy, made once per
/// version of the points and good for every view: a pointer move looks only at the runs near
/// it. Answers as hoveredPoint and addPosition do for the same points, shown points and screen;
/// for a screen without a way back, other points or shown points out of order it scans.
class TrackTable {
  public:
    explicit TrackTable(std::span<const kit::TrackEdit::Point> points);

    std::optional<std::int64_t> hovered(std::span<const kit::TrackEdit::Point> points,
                                        std::span<const std::int64_t> shown, QPointF p,
                                        const Screen& screen) const;
    std::optional<PointEditing::AddAt> addPosition(std::span<const kit::TrackEdit::Point> points,
                                                   QPointF p, const Screen& screen) const;
    /// As the free shownPoints, with each point's latitude weight worked out once.
    ShownPoints shownPoints(std::span<const kit::TrackEdit::Point> points,
                            std::span<const std::int64_t> changed,
                            const std::optional<PointEditing::Range>& chosen,
                            double pointsPerDegree) const;

  private:
    // Calls look(first, last) for the runs whose box meets the box; the runs share their ends.
    template <class Look>
    void eachRun(const GroundBox& box, Look&& look) const;

    std::size_t size_ = 0;
    /// levels_[0] holds the runs' boxes, each next level boxes pairs of the one below.
    std::vector<std::vector<GroundBox>> levels_;
    /// Points with a coordinate that is not a number or infinite: looked at on every move, as a
    /// view may place them anywhere.
    std::vector<std::int64_t> odd_;
    /// Per point, how much a step in latitude counts when thinning.
    std::vector<double> scales_;
};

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
