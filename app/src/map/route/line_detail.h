// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace pathwright::map::route {

/// A projected line whose points are ranked by how far each moves its shape, so that a drawing
/// at any scale strokes only the points that matter at that scale. The kept points are the
/// line's own, by their original index, so a line growing in can stop at any of them. Once
/// ranked and shared, a line is read on the pool and the main thread at once: only its cache of
/// kept points changes, under its own lock.
class LineDetail {
  public:
    LineDetail() = default;
    LineDetail(const LineDetail& other);
    LineDetail& operator=(const LineDetail& other);
    LineDetail(LineDetail&&) noexcept = default;
    LineDetail& operator=(LineDetail&&) noexcept = default;
    /// A line ranked at once.
    explicit LineDetail(std::vector<QPointF> points);
    /// A line to be ranked later (ranking a long one takes a while): until then every point is
    /// kept.
    static LineDetail unranked(std::vector<QPointF> points);
    /// Each point's weight: the largest straying at which it is dropped; the ends are never.
    static std::vector<double> rank(const std::vector<QPointF>& points);
    /// Takes weights rank() gave for this line's points; others are ignored. Not for a line
    /// another thread reads.
    void setWeights(std::vector<double> weights);
    bool ranked() const { return weight_.size() == points_.size(); }

    const std::vector<QPointF>& points() const { return points_; }
    std::size_t size() const { return points_.size(); }
    bool empty() const { return points_.empty(); }
    /// Where the points lie, in projected degrees; empty for no points.
    QRectF bounds() const { return bounds_; }

    /// The detail level for a scale (view points per projected degree) on a screen of this
    /// ratio: the points dropped there stray less than half a device pixel.
    static int levelFor(double scale, double devicePixelRatio);
    /// The indices kept at a level, ascending, the first and the last always among them.
    const std::vector<std::uint32_t>& kept(int level) const;

    /// The line's first `count` points as the view shows them at a level, in runs that leave
    /// out what lies wholly outside `reach`; the `count`-th point always ends the line. With a
    /// `longest`, runs are cut to at most that many segments, sharing their ends: the painter
    /// fills many short outlines far faster than one long one.
    std::vector<QPolygonF> onView(int level, std::size_t count,
                                  const std::function<QPointF(QPointF)>& screen, QRectF reach,
                                  int longest = 0, std::size_t from = 0) const;

  private:
    std::vector<QPointF> points_;
    std::vector<double> weight_;
    QRectF bounds_;
    struct Levels {
        std::mutex lock;
        std::vector<std::uint32_t> every;  ///< kept while unranked
        std::map<int, std::vector<std::uint32_t>> kept;
    };
    // Filled as levels are asked for; a map's entries stay where they are as others are added.
    mutable std::unique_ptr<Levels> levels_ = std::make_unique<Levels>();
};

}  // namespace pathwright::map::route
