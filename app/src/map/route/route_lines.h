// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPen>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "map/map_scene.h"
#include "map/route/line_detail.h"
#include "map/route/line_picture.h"
#include "map/route/route_framing.h"

class QPainter;
class QWidget;

namespace pathwright::map {
class OfflineCamera;
}

namespace pathwright::map::route {

/// The selection's lines over the web tiles: projected and ranked once per preview, grown in
/// when the selection changes, and kept as a picture once grown so that a pan copies it.
class RouteLines : public QObject {
    Q_OBJECT

  public:
    /// `view` is the map the lines are drawn on: its size and pixel ratio size their layers.
    explicit RouteLines(QWidget& view);
    ~RouteLines() override;

    /// Whether two previews hold the same lines, so that none need projecting again.
    static bool sameLines(const std::optional<Preview>& a, const std::optional<Preview>& b);
    /// The lines of a new preview, projected now and ranked on the pool.
    void project(const std::optional<Preview>& preview);

    /// Starts the growth for the preview; cancels one under way. Without a preview it only
    /// cancels.
    void drawIn(const std::optional<Preview>& preview);
    /// The draw-in's next step at once; false when none runs.
    bool stepDrawIn();
    const DrawIn& growth() const { return drawIn_; }
    double progress() const { return drawIn_.progress; }
    bool drawingIn() const { return drawStep_ >= 0; }

    /// Strokes the preview's lines as far as they have grown.
    void paint(QPainter& painter, const OfflineCamera& camera, QSizeF size, const Preview& preview,
               bool moving);

    const LinePicture& linePicture() const { return linePicture_; }
    const GrowingLine& growingLine() const { return growingLine_; }
    const GrownMembers& grownMembers() const { return grownMembers_; }
    /// The lines' picture painted on the main thread at once, to compare with the pool's.
    void setPaintedAtOnce(bool on) { linePicture_.setPaintedAtOnce(on); }

  signals:
    /// The lines look different: a step grew them, the ranked lines or a picture came.
    void changed();

  private:
    // The preview's lines projected and ranked once per scene: a frame strokes only the points
    // its scale shows. Shared with the pool, which strokes the lines' picture, and never changed
    // once made: the ranked lines come as a new one.
    struct Projected {
        LineDetail line, reference;
        std::vector<LineDetail> members;
        QRectF bounds;  ///< of every line, in projected degrees
        bool hasBounds = false;
    };
    /// The lines as a frame strokes them, owning all it reads so that the pool can stroke them.
    struct LineArt {
        std::shared_ptr<const Projected> lines;
        QPointF anchor, centre;
        double scale = 1;
        int level = 0;
        QSizeF size;
        struct Member {
            std::size_t index = 0, shown = 0;
            QPen under, over;
        };
        std::vector<Member> members;
        QPen reference;
        std::size_t lineShown = 0;
        QPen casing, core;
        QPointF screen(QPointF p) const {
            return {anchor.x() + (p.x() - centre.x()) * scale,
                    anchor.y() + (centre.y() - p.y()) * scale};
        }
    };
    void rank();
    LineArt lineArt(const OfflineCamera& camera, QSizeF size, const Preview& preview,
                    const DrawIn& drawIn) const;
    /// Strokes the art; `mainLine`, when given, draws the main line instead, and `grownMembers`
    /// the first members, giving how many it drew.
    static void paintLineArt(QPainter& painter, const LineArt& art,
                             const std::function<void(QPainter&)>& mainLine,
                             const std::function<std::size_t(QPainter&)>& grownMembers = {});
    static void strokeLine(QPainter& painter, const LineArt& art, const LineDetail& line,
                           std::size_t count, const QPen& under, const QPen& over);
    /// Where the lines fall on the view.
    QRectF onView(const OfflineCamera& camera) const;

    QWidget& view_;
    std::shared_ptr<const Projected> projected_ = std::make_shared<Projected>();
    std::uint64_t generation_ = 0;
    DrawIn drawIn_;
    int drawStep_ = -1;  ///< -1: no draw-in; 0: waiting before the first step
    int drawSteps_ = 0;
    double drawExponent_ = 2.4;
    QTimer drawTimer_;
    LinePicture linePicture_;
    GrowingLine growingLine_;
    GrownMembers grownMembers_;
};

}  // namespace pathwright::map::route
