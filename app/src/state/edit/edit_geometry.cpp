// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/edit/edit_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace pathwright::app::edit_geometry {

using kit::TrackEdit::Point;

// Answers the questions of editing a track on a map: which point or stretch lies under the
// pointer, where a new point goes and which points to draw. The plain functions scan the points
// they are given. ScreenIndex answers the pointer questions from grids of stored screen positions,
// so it holds for one view, while TrackTable keeps boxes in ground coordinates and places nearby
// points anew on each query. Both use the scans' measure and tie rules so that their answers
// match, and TrackTable goes back to the scans when its boxes cannot be used.
std::optional<std::int64_t> nearestPoint(std::span<const Point> points, const Coordinate& to) {
    if (points.empty()) return std::nullopt;
    // A degree of longitude shrinks with the cosine of the latitude, so at 60 degrees north it
    // counts half as much as one of latitude. The squared measure serves for comparing and is not
    // a distance.
    const double c = std::cos(to.lat * std::numbers::pi / 180);
    std::int64_t best = 0;
    double bestMeasure = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double dLat = points[i].lat - to.lat;
        const double dLon = c * (points[i].lon - to.lon);
        const double measure = dLat * dLat + dLon * dLon;
        if (measure < bestMeasure) {
            bestMeasure = measure;
            best = static_cast<std::int64_t>(i);
        }
    }
    return best;
}

// Takes the first point at or past half the track's length: with points at 0, 3, 6 and 10 km, half
// is 5 and the answer is 2. If no point gets that far, the middle index is used.
std::int64_t splitStart(const kit::TrackEdit::Track& track) {
    const double half = track.km / 2;
    for (std::size_t i = 0; i < track.points.size(); ++i)
        if (track.points[i].km >= half) return static_cast<std::int64_t>(i);
    return static_cast<std::int64_t>(track.points.size()) / 2;
}

std::optional<std::int64_t> hoveredPoint(std::span<const Point> points,
                                         std::span<const std::int64_t> shown, QPointF p,
                                         const Screen& screen) {
    std::optional<std::int64_t> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const std::int64_t i : shown) {
        if (i < 0 || i >= static_cast<std::int64_t>(points.size())) continue;
        const auto at = screen(points[static_cast<std::size_t>(i)].coordinate());
        if (!at) continue;
        const double d = std::hypot(at->x() - p.x(), at->y() - p.y());
        // A point exactly at the reach counts, and the earliest in shown's order wins a tie.
        if (d <= hoverReach && d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

namespace {

// How far p is from the stretch a–b and where on it the nearest place lies (0 at a, 1 at b);
// the scan and the table measure with this one function, so they agree to the last bit.
struct OnStretch {
    double distance;
    double t;
};
// a and b must differ, since length2 divides; the callers skip stretches with equal ends. For a at
// (0,0), b at (10,0) and p at (4,3), t is 40/100 = 0.4 and the distance 3. For p at (15,0), t is
// cut from 1.5 to 1.
OnStretch onStretch(QPointF a, QPointF b, QPointF p) {
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    const double t = std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0);
    const QPointF on = a + t * ab;
    return {std::hypot(on.x() - p.x(), on.y() - p.y()), t};
}

// The new place is t of the way in latitude and longitude: from 50 to 52 degrees with t 0.25 it is
// 50.5. Point i + 1 must exist.
PointEditing::AddAt addAfter(std::span<const Point> points, std::size_t i, double t) {
    const Point& from = points[i];
    const Point& to = points[i + 1];
    return {static_cast<std::int64_t>(i),
            {from.lat + t * (to.lat - from.lat), from.lon + t * (to.lon - from.lon)}};
}

}  // namespace

std::optional<PointEditing::AddAt> addPosition(std::span<const Point> points, QPointF p,
                                               const Screen& screen) {
    if (points.size() < 2) return std::nullopt;
    std::optional<PointEditing::AddAt> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    std::optional<QPointF> a = screen(points[0].coordinate());
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const std::optional<QPointF> b = screen(points[i + 1].coordinate());
        // A stretch with an end that has no screen position, or with both ends on one spot, cannot
        // take a point; the latter would also divide by zero in onStretch.
        if (a && b && *a != *b) {
            const OnStretch on = onStretch(*a, *b, p);
            if (on.distance <= hoverReach && on.distance < bestDistance) {
                bestDistance = on.distance;
                best = addAfter(points, i, on.t);
            }
        }
        a = b;
    }
    return best;
}

namespace {

// How much a step in latitude counts beside one in longitude when thinning.
double latitudeScale(double lat) { return std::max(std::cos(lat * std::numbers::pi / 180), 0.05); }

// Walks the track and keeps a point once it is drawnSpacing or more from the last one kept, so
// small steps add up until one is drawn. The track's ends, the changed points and the ends of the
// chosen range are kept whatever the spacing.
template <class ScaleOf>
ShownPoints thinned(std::span<const Point> points, std::span<const std::int64_t> changed,
                    const std::optional<PointEditing::Range>& chosen, double pointsPerDegree,
                    ScaleOf&& scaleOf) {
    if (points.empty()) return {{}, 1};
    const auto n = static_cast<std::int64_t>(points.size());
    std::vector<bool> always(points.size(), false);
    always.front() = true;
    always.back() = true;
    const auto mark = [&](std::int64_t i) {
        if (i >= 0 && i < n) always[static_cast<std::size_t>(i)] = true;
    };
    for (const std::int64_t i : changed) mark(i);
    if (chosen) {
        mark(chosen->first);
        mark(chosen->second);
    }
    ShownPoints shown;
    shown.indices.reserve(std::min<std::size_t>(points.size(), 4096));
    double lat0 = points[0].lat;
    double lon0 = points[0].lon;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& point = points[i];
        bool drawn = always[i];
        if (!drawn)
            drawn =
                pointsPerDegree * std::hypot(point.lon - lon0, (point.lat - lat0) / scaleOf(i)) >=
                drawnSpacing;
        if (!drawn) continue;
        shown.indices.push_back(static_cast<std::int64_t>(i));
        lat0 = point.lat;
        lon0 = point.lon;
    }
    // About one point in how many is shown: 1000 points with 300 drawn give 3.33, rounded to 3.
    const double ratio = static_cast<double>(n) /
                         static_cast<double>(std::max<std::size_t>(1, shown.indices.size()));
    shown.every = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::round(ratio)));
    return shown;
}

}  // namespace

ShownPoints shownPoints(std::span<const Point> points, std::span<const std::int64_t> changed,
                        const std::optional<PointEditing::Range>& chosen, double pointsPerDegree) {
    return thinned(points, changed, chosen, pointsPerDegree,
                   [&](std::size_t i) { return latitudeScale(points[i].lat); });
}

ShownPoints TrackTable::shownPoints(std::span<const Point> points,
                                    std::span<const std::int64_t> changed,
                                    const std::optional<PointEditing::Range>& chosen,
                                    double pointsPerDegree) const {
    // The scales match by index, so a table of another length cannot serve. Only the count is
    // compared: the table must have been built from these points.
    if (points.size() != scales_.size())
        return edit_geometry::shownPoints(points, changed, chosen, pointsPerDegree);
    return thinned(points, changed, chosen, pointsPerDegree,
                   [&](std::size_t i) { return scales_[i]; });
}

}  // namespace pathwright::app::edit_geometry

namespace pathwright::app::edit_geometry {

namespace {

// Bigger cells than this many would cost more to fill than they save.
constexpr double maxCells = 1 << 20;
// An item over more cells than this is looked at on every query instead.
constexpr int maxCellsPerItem = 64;
// A box is grown a little past the reach, so rounding never leaves out a point at the reach.
constexpr double boxReach = hoverReach + 1;

}  // namespace

// Sorts boxes into square cells, so a query reads one cell instead of all items. Null boxes stand
// for items that cannot be hit. It must run once on a fresh grid, as wide is appended to.
void ScreenIndex::Grid::fill(const std::vector<QRectF>& boxes) {
    QRectF bounds;
    for (const QRectF& box : boxes)
        if (!box.isNull()) bounds = bounds.isNull() ? box : bounds.united(box);
    if (bounds.isNull()) return;
    left = bounds.left();
    top = bounds.top();
    // Cells grow with the area to keep their number near maxCells: an area of 2^40 over 2^20 cells
    // gives a side of 1024, if that is more than twice the reach.
    cell = std::max(2 * hoverReach, std::sqrt(bounds.width() * bounds.height() / maxCells));
    columns = std::max(1, static_cast<int>(std::ceil(bounds.width() / cell)));
    rows = std::max(1, static_cast<int>(std::ceil(bounds.height() / cell)));
    const auto column = [&](double x) {
        // The right edge of the bounds falls one past the last column: with a width of 100 and
        // cells of 20, x at 100 gives 5, cut to 4.
        return std::clamp(static_cast<int>(std::floor((x - left) / cell)), 0, columns - 1);
    };
    const auto row = [&](double y) {
        return std::clamp(static_cast<int>(std::floor((y - top) / cell)), 0, rows - 1);
    };
    starts.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) + 1, 0);
    // Two passes: count each cell's items, then place them, so the cells share one array.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::int32_t> next;
        if (pass == 1) {
            // Turns counts into offsets: for cells with 2, 0 and 1 items, starts holds 0, 2, 0, 1
            // after the first pass and 0, 2, 2, 3 now. Cell c then owns the items from starts[c]
            // up to, but not including, starts[c + 1].
            for (std::size_t c = 1; c < starts.size(); ++c) starts[c] += starts[c - 1];
            items.resize(static_cast<std::size_t>(starts.back()));
            next.assign(starts.begin(), starts.end() - 1);
        }
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const QRectF& box = boxes[i];
            if (box.isNull()) continue;
            const int c0 = column(box.left()), c1 = column(box.right());
            const int r0 = row(box.top()), r1 = row(box.bottom());
            if ((c1 - c0 + 1) * (r1 - r0 + 1) > maxCellsPerItem) {
                // Listed in the first pass alone, or the item would appear twice.
                if (pass == 0) wide.push_back(static_cast<std::int32_t>(i));
                continue;
            }
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) {
                    const auto at =
                        static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                        static_cast<std::size_t>(c);
                    if (pass == 0)
                        ++starts[at + 1];
                    else
                        items[static_cast<std::size_t>(next[at]++)] = static_cast<std::int32_t>(i);
                }
        }
    }
}

std::optional<std::size_t> ScreenIndex::Grid::cellOf(QPointF p) const {
    if (columns == 0) return std::nullopt;
    const double c = std::floor((p.x() - left) / cell);
    const double r = std::floor((p.y() - top) / cell);
    // Tested as doubles before the cast, so a huge value cannot overflow, and written so that NaN
    // fails. A point outside the bounds is out of reach of the items, since their boxes extend
    // past the reach.
    if (!(c >= 0 && c < columns && r >= 0 && r < rows)) return std::nullopt;
    return static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
           static_cast<std::size_t>(c);
}

// Stores screen positions for one view, so a change of view, points or shown needs a new index.
// The grids number their items by place: points_ by place in shown, stretches_ by the stretch's
// first point.
ScreenIndex::ScreenIndex(std::span<const Point> points, std::span<const std::int64_t> shown,
                         const Screen& screen)
    : placed_(points.size()), onView_(points.size(), false) {
    for (std::size_t i = 0; i < points.size(); ++i)
        if (const auto at = screen(points[i].coordinate())) {
            placed_[i] = *at;
            onView_[i] = true;
        }
    const auto n = static_cast<std::int64_t>(points.size());
    std::vector<QRectF> boxes;
    for (const std::int64_t i : shown) {
        const bool drawn = i >= 0 && i < n && onView_[static_cast<std::size_t>(i)];
        // -1 keeps the place filled, so item k of the grid stays the k-th entry of shown.
        shown_.push_back(drawn ? i : -1);
        const QPointF at = drawn ? placed_[static_cast<std::size_t>(i)] : QPointF();
        boxes.push_back(
            drawn ? QRectF(at.x() - boxReach, at.y() - boxReach, 2 * boxReach, 2 * boxReach)
                  : QRectF());
    }
    points_.fill(boxes);
    boxes.assign(points.size() > 1 ? points.size() - 1 : 0, QRectF());
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        if (!onView_[i] || !onView_[i + 1] || placed_[i] == placed_[i + 1]) continue;
        // A stretch may run left or up, which gives a negative width or height; normalized() turns
        // it round before the box is grown.
        boxes[i] = QRectF(placed_[i], placed_[i + 1])
                       .normalized()
                       .adjusted(-boxReach, -boxReach, boxReach, boxReach);
    }
    stretches_.fill(boxes);
}

namespace {

// Calls look(item) for the items of p's cell and the wide ones.
template <class Grid, class Look>
void eachNear(const Grid& grid, QPointF p, Look&& look) {
    if (const auto at = grid.cellOf(p))
        for (auto k = grid.starts[*at]; k < grid.starts[*at + 1]; ++k)
            look(grid.items[static_cast<std::size_t>(k)]);
    for (const auto k : grid.wide) look(k);
}

}  // namespace

std::optional<std::int64_t> ScreenIndex::hovered(QPointF p) const {
    // The lowest place in shown among equals, as the scan in shown's order takes.
    std::int32_t best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    eachNear(points_, p, [&](std::int32_t k) {
        const std::int64_t i = shown_[static_cast<std::size_t>(k)];
        if (i < 0) return;
        const QPointF at = placed_[static_cast<std::size_t>(i)];
        const double d = std::hypot(at.x() - p.x(), at.y() - p.y());
        if (d > hoverReach) return;
        // The wide items come after the cell's, so a lower place can turn up late and must still
        // win a tie.
        if (d < bestDistance || (d == bestDistance && k < best)) {
            bestDistance = d;
            best = k;
        }
    });
    if (best < 0) return std::nullopt;
    return shown_[static_cast<std::size_t>(best)];
}

std::optional<PointEditing::AddAt> ScreenIndex::addPosition(std::span<const Point> points,
                                                            QPointF p) const {
    if (points.size() != placed_.size() || points.size() < 2) return std::nullopt;
    std::int32_t best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    double bestT = 0;
    eachNear(stretches_, p, [&](std::int32_t i) {
        const OnStretch on = onStretch(placed_[static_cast<std::size_t>(i)],
                                       placed_[static_cast<std::size_t>(i) + 1], p);
        if (on.distance > hoverReach) return;
        if (on.distance < bestDistance || (on.distance == bestDistance && i < best)) {
            bestDistance = on.distance;
            best = i;
            bestT = on.t;
        }
    });
    if (best < 0) return std::nullopt;
    return addAfter(points, static_cast<std::size_t>(best), bestT);
}

}  // namespace pathwright::app::edit_geometry

namespace pathwright::app::edit_geometry {

namespace {

// Points per run of the table: a run is looked at whole, so short runs look at fewer points,
// long ones at fewer boxes.
constexpr std::size_t runPoints = 16;

constexpr double infinity = std::numeric_limits<double>::infinity();
// Growing it by another box gives that box, and it meets no finite box, so a run without finite
// points is passed over.
constexpr GroundBox emptyBox{infinity, infinity, -infinity, -infinity};

void grow(GroundBox& box, const GroundBox& other) {
    box.south = std::min(box.south, other.south);
    box.west = std::min(box.west, other.west);
    box.north = std::max(box.north, other.north);
    box.east = std::max(box.east, other.east);
}

// A box with an edge that is not a number meets every box: it is never trusted to leave out.
bool meets(const GroundBox& a, const GroundBox& b) {
    return !(a.south > b.north || a.north < b.south || a.west > b.east || a.east < b.west);
}

// Points that fail this stay out of the boxes, which an infinite edge would stretch without end;
// the table keeps them in odd_ and tries them separately.
bool finite(const Point& p) { return std::isfinite(p.lat) && std::isfinite(p.lon); }

}  // namespace

// Builds a tree of boxes: runs of points at level 0, then levels of half the size, rounded up,
// until one box is left. With 40 points the runs are 0–16, 16–32 and 32–39, and the levels hold 3,
// 2 and 1 boxes.
TrackTable::TrackTable(std::span<const Point> points) : size_(points.size()) {
    const std::size_t n = points.size();
    scales_.reserve(n);
    for (const Point& p : points) scales_.push_back(latitudeScale(p.lat));
    std::vector<GroundBox> runs;
    // Each run ends on the next one's first point, so every stretch lies within one run.
    for (std::size_t first = 0; first < n; first += runPoints) {
        const std::size_t last = std::min(first + runPoints, n - 1);
        GroundBox box = emptyBox;
        for (std::size_t i = first; i <= last; ++i)
            if (finite(points[i]))
                grow(box, {points[i].lat, points[i].lon, points[i].lat, points[i].lon});
        runs.push_back(box);
        if (last == n - 1) break;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!finite(points[i])) odd_.push_back(static_cast<std::int64_t>(i));
    levels_.push_back(std::move(runs));
    while (levels_.back().size() > 1) {
        // below refers into levels_, so it must not be used after the push_back, which may move
        // the levels.
        const std::vector<GroundBox>& below = levels_.back();
        std::vector<GroundBox> above((below.size() + 1) / 2, emptyBox);
        for (std::size_t k = 0; k < below.size(); ++k) grow(above[k / 2], below[k]);
        levels_.push_back(std::move(above));
    }
}

// Calls look(first, last) for the runs whose box meets the given one; last is included.
// Neighbouring runs share a point, so look may see one twice.
template <class Look>
void TrackTable::eachRun(const GroundBox& box, Look&& look) const {
    if (size_ == 0) return;
    // Depth first from the top; a level holds at most one more box than twice the next.
    struct At {
        std::size_t level, k;
    };
    std::vector<At> todo{{levels_.size() - 1, 0}};
    while (!todo.empty()) {
        const At at = todo.back();
        todo.pop_back();
        const auto& level = levels_[at.level];
        // With an odd number of boxes below, the last parent has no second child: of 3 runs, k = 3
        // does not exist.
        if (at.k >= level.size() || !meets(level[at.k], box)) continue;
        if (at.level == 0) {
            const std::size_t first = at.k * runPoints;
            look(first, std::min(first + runPoints, size_ - 1));
            continue;
        }
        // The second child goes on first, so the lower one is popped first and runs come in track
        // order.
        todo.push_back({at.level - 1, 2 * at.k + 1});
        todo.push_back({at.level - 1, 2 * at.k});
    }
}

// Gives hoveredPoint's answer while placing fewer points: it asks the screen for the ground around
// p and looks at the shown points in the runs that meet it. Without a usable box it falls back to
// the scan.
std::optional<std::int64_t> TrackTable::hovered(std::span<const Point> points,
                                                std::span<const std::int64_t> shown, QPointF p,
                                                const Screen& screen) const {
    const std::optional<GroundBox> box =
        points.size() == size_ ? screen.around(p, hoverReach) : std::nullopt;
    // Out of order, the scan's rule (the earliest in shown among equals) is not the lowest
    // index's.
    if (!box || !std::is_sorted(shown.begin(), shown.end()))
        return hoveredPoint(points, shown, p, screen);
    std::optional<std::int64_t> best;
    double bestDistance = infinity;
    const auto look = [&](std::int64_t i) {
        const auto at = screen(points[static_cast<std::size_t>(i)].coordinate());
        if (!at) return;
        const double d = std::hypot(at->x() - p.x(), at->y() - p.y());
        if (d <= hoverReach && (d < bestDistance || (d == bestDistance && i < *best))) {
            bestDistance = d;
            best = i;
        }
    };
    eachRun(*box, [&](std::size_t first, std::size_t last) {
        const auto from =
            std::lower_bound(shown.begin(), shown.end(), static_cast<std::int64_t>(first));
        for (auto i = from; i != shown.end() && *i <= static_cast<std::int64_t>(last); ++i)
            look(*i);
    });
    // No box covers these, so those that are shown are tried on every query.
    for (const std::int64_t i : odd_)
        if (std::binary_search(shown.begin(), shown.end(), i)) look(i);
    return best;
}

std::optional<PointEditing::AddAt> TrackTable::addPosition(std::span<const Point> points, QPointF p,
                                                           const Screen& screen) const {
    if (points.size() < 2) return std::nullopt;
    const std::optional<GroundBox> box =
        points.size() == size_ ? screen.around(p, hoverReach) : std::nullopt;
    if (!box) return edit_geometry::addPosition(points, p, screen);
    std::optional<std::size_t> best;
    double bestDistance = infinity;
    double bestT = 0;
    // The stretches from first to last (their first points), placing each point once.
    const auto look = [&](std::size_t first, std::size_t last) {
        std::optional<QPointF> a = screen(points[first].coordinate());
        for (std::size_t i = first; i < last; ++i) {
            const std::optional<QPointF> b = screen(points[i + 1].coordinate());
            if (a && b && *a != *b) {
                const OnStretch on = onStretch(*a, *b, p);
                if (on.distance <= hoverReach &&
                    (on.distance < bestDistance || (on.distance == bestDistance && i < *best))) {
                    bestDistance = on.distance;
                    best = i;
                    bestT = on.t;
                }
            }
            a = b;
        }
    };
    eachRun(*box, look);
    // The stretches on either side of an odd point.
    for (const std::int64_t odd : odd_) {
        const auto i = static_cast<std::size_t>(odd);
        // For an odd point 5 these are the stretches 4–5 and 5–6, cut at the track's ends. Meeting
        // a stretch twice does no harm, as an equal distance with the same index changes nothing.
        look(i == 0 ? 0 : i - 1, std::min(i + 1, points.size() - 1));
    }
    if (!best) return std::nullopt;
    return addAfter(points, *best, bestT);
}

}  // namespace pathwright::app::edit_geometry
