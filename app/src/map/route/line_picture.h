#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <functional>

class QPainter;
class QPen;

namespace pathwright::map {
class OfflineCamera;
}

namespace pathwright::map::route {

class LineDetail;

/// The grown lines kept as a picture: a pan copies it, a zoom under way scales it, and the lines
/// are stroked again only once the scale rests (or the picture has strayed too far from it).
class LinePicture {
  public:
    /// Draws what `paint` draws for this camera. `bounds` is where the lines fall on the view now;
    /// `moving` says the camera is still on its way, so a picture of another scale will do.
    void draw(QPainter& painter, const OfflineCamera& camera, QSizeF viewSize,
              std::uint64_t generation, QRectF bounds, bool moving,
              const std::function<void(QPainter&)>& paint);
    /// How the last draw came about, for tests.
    enum class Drawn { none, painted, copied, scaled };
    Drawn lastDrawn() const { return last_; }
    /// The kept picture's scale, 0 when none is kept.
    double keptScale() const { return kept_ ? scale_ : 0; }

    /// Device pixels the picture reaches past the view on every side.
    static constexpr int margin = 512;
    /// A picture stands in while the scale is within this factor of its own.
    static constexpr double mostScaled = 2;

  private:
    void keep(const OfflineCamera& camera, QSizeF viewSize, double ratio, QRectF bounds,
              const std::function<void(QPainter&)>& paint);
    void blit(QPainter& painter, QPointF shift) const;

    QImage image_;
    QPoint corner_;  ///< the image's place in device pixels of the painted area
    QRectF area_;    ///< the painted area in view points when it was painted
    QPointF centre_, centreOnView_;
    double scale_ = 0, ratio_ = 0;
    std::uint64_t generation_ = 0;
    bool kept_ = false;
    Drawn last_ = Drawn::none;
};

/// A line growing in, kept as its casing and its core, each stroked only where it grew since
/// the last frame. Both are stroked opaque and the casing laid with its pen's alpha as a whole,
/// so the pieces' seams never show.
class GrowingLine {
  public:
    void draw(QPainter& painter, const OfflineCamera& camera, QSizeF viewSize,
              std::uint64_t generation, LineDetail& line, int level, std::size_t count,
              const QPen& casing, const QPen& core);
    /// Points stroked by the last draw, for tests.
    std::size_t lastStroked() const { return lastStroked_; }

  private:
    QImage casing_, core_;
    double scale_ = 0, ratio_ = 0;
    QPointF centre_;
    QSizeF size_;
    std::uint64_t generation_ = 0;
    int level_ = 0;
    std::size_t drawn_ = 0;
    std::size_t lastStroked_ = 0;
};

}  // namespace pathwright::map::route
