// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/route/line_detail.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pathwright::map::route {
namespace {

// Ranks a line's points by how far each strays from a coarser line, then turns a stretch of it
// into polylines for the view. Ranking splits spans at their farthest point, measured here to the
// nearest place on the segment, or to its start when both ends coincide. levelFor() turns a scale
// into a power-of-two tolerance, kept() caches the indices whose weight exceeds it, and onView()
// maps those to the screen and cuts them into runs. The cached lists follow from the points and
// weights, so replacing either must drop them.
double strayFromSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a, ap = p - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    double t = length2 > 0 ? QPointF::dotProduct(ap, ab) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = ap - ab * t;
    return std::hypot(d.x(), d.y());
}

}  // namespace

// The cache is left out: its mutex cannot be copied, and the member's initializer gives the copy
// an empty one to fill for itself.
LineDetail::LineDetail(const LineDetail& other)
    : points_(other.points_), weight_(other.weight_), bounds_(other.bounds_) {}

LineDetail& LineDetail::operator=(const LineDetail& other) {
    if (this == &other) return *this;
    points_ = other.points_;
    weight_ = other.weight_;
    bounds_ = other.bounds_;
    // The old lists index the points just replaced, so they go; references kept() gave out before
    // this dangle.
    levels_ = std::make_unique<Levels>();
    return *this;
}

// unranked() starts from the default constructor, so delegating to it does not recurse.
LineDetail::LineDetail(std::vector<QPointF> points) : LineDetail(unranked(std::move(points))) {
    weight_ = rank(points_);
}

LineDetail LineDetail::unranked(std::vector<QPointF> points) {
    LineDetail line;
    line.points_ = std::move(points);
    if (line.points_.empty()) return line;
    double minX = line.points_[0].x(), maxX = minX, minY = line.points_[0].y(), maxY = minY;
    for (const QPointF& p : line.points_) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    line.bounds_ = QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
    return line;
}

void LineDetail::setWeights(std::vector<double> weights) {
    if (weights.size() != points_.size()) return;
    weight_ = std::move(weights);
    // Lists picked under the former weights, or the full list of an unranked line, no longer hold.
    levels_ = std::make_unique<Levels>();
}

std::vector<double> LineDetail::rank(const std::vector<QPointF>& points) {
    const std::size_t n = points.size();
    std::vector<double> weight(n, 0);
    if (n == 0) return weight;
    constexpr double always = std::numeric_limits<double>::infinity();
    weight.front() = weight.back() = always;
    // Douglas–Peucker run once to the end: a point's weight is the straying at which its span
    // splits, held under its parents' so that "weight above a tolerance" is exactly the run
    // with that tolerance.
    struct Span {
        std::size_t a, b;
        double cap;
    };
    // An explicit stack, as a line that splits off one point at a time would nest as deep as it is
    // long.
    std::vector<Span> spans{{0, n - 1, always}};
    while (!spans.empty()) {
        const Span s = spans.back();
        spans.pop_back();
        if (s.b <= s.a + 1) continue;
        std::size_t far = s.a + 1;
        double most = -1;
        for (std::size_t i = s.a + 1; i < s.b; ++i) {
            const double d = strayFromSegment(points[i], points[s.a], points[s.b]);
            if (d > most) {
                most = d;
                far = i;
            }
        }
        // The cap keeps a child from outweighing its parent: if a span splits at 3 and one half
        // then strays by 5, that point gets 3 too, and both appear below the same tolerance. An
        // infinite straying gives 0, which also caps the spans beneath it, so none of them passes
        // a tolerance.
        const double w = std::isfinite(most) ? std::min(most, s.cap) : 0;
        weight[far] = w;
        spans.push_back({s.a, far, w});
        spans.push_back({far, s.b, w});
    }
    return weight;
}

int LineDetail::levelFor(double scale, double devicePixelRatio) {
    const double pixelsPerDegree = scale * std::max(devicePixelRatio, 1.0);
    if (!(pixelsPerDegree > 0) || !std::isfinite(pixelsPerDegree)) return 0;
    // Rounding up keeps the tolerance at or under half a device pixel: scale 100 at ratio 2 is 200
    // pixels per degree, log2(400) is about 8.6, so level 9 drops points straying up to 1/512
    // degree, about 0.4 pixel. Past level 40 the tolerance shrinks no further.
    return std::clamp(static_cast<int>(std::ceil(std::log2(2 * pixelsPerDegree))), -8, 40);
}

const std::vector<std::uint32_t>& LineDetail::kept(int level) const {
    // Only a moved-from line has none, and no other thread holds one of those.
    if (!levels_) levels_ = std::make_unique<Levels>();
    const std::lock_guard hold(levels_->lock);
    if (!ranked()) {
        std::vector<std::uint32_t>& every = levels_->every;
        if (every.size() != points_.size()) {
            every.resize(points_.size());
            for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<std::uint32_t>(i);
        }
        return every;
    }
    auto it = levels_->kept.find(level);
    if (it != levels_->kept.end()) return it->second;
    const double tolerance = std::exp2(-level);
    std::vector<std::uint32_t> indices;
    // The ends weigh infinity and so pass at every level.
    for (std::size_t i = 0; i < weight_.size(); ++i)
        if (weight_[i] > tolerance) indices.push_back(static_cast<std::uint32_t>(i));
    return levels_->kept.emplace(level, std::move(indices)).first->second;
}

std::vector<QPolygonF> LineDetail::onView(int level, std::size_t count,
                                          const std::function<QPointF(QPointF)>& screen,
                                          QRectF reach, int longest, std::size_t from) const {
    std::vector<QPolygonF> runs;
    count = std::min(count, points_.size());
    if (count == 0 || from + 1 >= count) return runs;
    const std::vector<std::uint32_t>& indices = kept(level);
    // Picks the kept indices between from and count. With 0, 4 and 9 kept and count 8, a start
    // from 0 shows points 0, 4 and 7; a start from 5 shows just 5 and 7, both added by hand as
    // neither is kept.
    const auto end = std::lower_bound(indices.begin(), indices.end(), count);
    // A line drawn on from an earlier end starts at that very point.
    auto begin = std::upper_bound(indices.begin(), end, from);
    std::vector<QPointF> shown;
    shown.reserve(static_cast<std::size_t>(end - begin) + 2);
    if (from > 0)
        shown.push_back(screen(points_[from]));
    else if (begin != indices.begin())
        --begin;
    for (auto it = begin; it != end; ++it) shown.push_back(screen(points_[*it]));
    if (indices.begin() == end || *(end - 1) != count - 1)
        shown.push_back(screen(points_[count - 1]));
    // A run breaks only across a segment wholly outside the reach, so no cut end shows.
    QPolygonF run;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i == 0) {
            run << shown[0];
            continue;
        }
        const QPointF a = shown[i - 1], b = shown[i];
        // Compares the segment's bounding box, not its ends, so one that crosses the reach with
        // both ends outside is still drawn.
        const bool near =
            std::min(a.x(), b.x()) <= reach.right() && std::max(a.x(), b.x()) >= reach.left() &&
            std::min(a.y(), b.y()) <= reach.bottom() && std::max(a.y(), b.y()) >= reach.top();
        if (near) {
            if (run.isEmpty()) run << a;
            run << b;
            // The size counts points, one more than the segments: with a longest of 128 the run
            // closes at 129 points, and the next starts at the same b to leave no gap.
            if (longest > 0 && run.size() > longest) {
                runs.push_back(std::move(run));
                run = QPolygonF{b};
            }
        } else if (!run.isEmpty()) {
            if (run.size() > 1) runs.push_back(std::move(run));
            run = QPolygonF();
        }
    }
    // A run of one point is just the seed left by a cut or the line's start, and has nothing to
    // stroke.
    if (run.size() > 1) runs.push_back(std::move(run));
    return runs;
}

}  // namespace pathwright::map::route
