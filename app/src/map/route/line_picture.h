// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QPainter;
class QPen;

namespace pathwright::app {
class LatestTask;
}

namespace pathwright::map {
class OfflineCamera;
}

namespace pathwright::map::route {

class LineDetail;

/// The grown lines kept as a picture: a pan copies it, a zoom under way scales it, and once the
/// scale rests (or the picture has strayed too far from it) the lines are stroked again on the
/// pool while the old picture, scaled, stands in. Only the newest picture asked for is taken.
class LinePicture {
  public:
    /// What strokes the lines on a painter.
    using Paint = std::function<void(QPainter&)>;

    LinePicture();
    ~LinePicture();
    LinePicture(const LinePicture&) = delete;
    LinePicture& operator=(const LinePicture&) = delete;

    /// Where a picture painted on the pool lands: `landed` runs on the main thread then, unless
    /// the context is gone. Without a context no picture lands.
    void setLanded(QObject* context, std::function<void()> landed);
    /// Pictures painted at once on the main thread instead, to compare the two.
    void setPaintedAtOnce(bool on) { atOnce_ = on; }

    /// Draws the lines for this camera from the kept picture. `bounds` is where the lines fall on
    /// the view now; `moving` says the camera is still on its way. With no picture of this
    /// generation, `live` strokes them on this painter. A new picture is asked of the pool when
    /// the camera rests away from the kept one, or the kept one no longer stands in; `picture`
    /// makes what strokes it there, owning everything it reads.
    void draw(QPainter& painter, const OfflineCamera& camera, QSizeF viewSize,
              std::uint64_t generation, QRectF bounds, bool moving, const Paint& live,
              const std::function<Paint()>& picture);
    /// Asks the pool for the picture of this camera ahead of its first frame, unless it is kept
    /// or on its way.
    void prepare(const OfflineCamera& camera, QSizeF viewSize, double ratio,
                 std::uint64_t generation, QRectF bounds, const std::function<Paint()>& picture);

    /// How the last draw came about, for tests.
    enum class Drawn { none, painted, copied, scaled };
    Drawn lastDrawn() const { return last_; }
    /// The kept picture's scale, 0 when none is kept.
    double keptScale() const { return kept_ ? kept_->key.scale : 0; }
    /// A picture is being painted on the pool.
    bool waiting() const { return asked_.has_value(); }

    /// Device pixels the picture reaches past the view on every side.
    static constexpr int margin = 512;
    /// A picture stands in while the scale is within this factor of its own.
    static constexpr double mostScaled = 2;

  private:
    /// What a picture is painted for.
    struct Key {
        std::uint64_t generation = 0;
        double scale = 0, ratio = 0;
        QPointF centre, centreOnView;
        QSizeF viewSize;
        bool operator==(const Key&) const = default;
    };
    struct Picture {
        Key key;
        QImage image;
        QPoint corner;  ///< the image's place in device pixels of the painted area
        QRectF area;    ///< the painted area in view points when it was painted
    };
    static Key keyFor(const OfflineCamera& camera, QSizeF viewSize, double ratio,
                      std::uint64_t generation);
    static Picture paintPicture(const Key& key, QRectF bounds, const Paint& paint);
    void ask(const Key& key, QRectF bounds, const std::function<Paint()>& picture);
    void blit(QPainter& painter, QPointF shift) const;
    /// The kept picture where the camera shows its points now; false when it leaves out lines
    /// the view would show.
    bool reaches(const OfflineCamera& camera, QSizeF viewSize, QRectF bounds,
                 QTransform& now) const;

    std::optional<Picture> kept_;
    std::optional<Key> asked_;
    std::unique_ptr<app::LatestTask> task_;
    QPointer<QObject> context_;
    std::function<void()> landed_;
    bool atOnce_ = false;
    Drawn last_ = Drawn::none;
};

/// What a kept layer was stroked for: the same view, lines and level keep its pixels valid.
struct LayerView {
    std::uint64_t generation = 0;
    double scale = 0, ratio = 0;
    QPointF centre;
    QSizeF size;
    int level = 0;

    static LayerView of(const OfflineCamera& camera, QSizeF viewSize, double ratio,
                        std::uint64_t generation, int level);
    friend bool operator==(const LayerView&, const LayerView&) = default;
};

/// A line growing in, kept as its casing and its core, each stroked only where it grew since
/// the last frame. Both are stroked opaque and the casing laid with its pen's alpha as a whole,
/// so the pieces' seams never show.
class GrowingLine {
  public:
    void draw(QPainter& painter, const OfflineCamera& camera, QSizeF viewSize,
              std::uint64_t generation, const LineDetail& line, int level, std::size_t count,
              const QPen& casing, const QPen& core);
    /// Its two layers' device pixels for a view.
    static QSize pixelsFor(QSizeF viewSize, double ratio);
    /// Whether its layers already have this size.
    bool holds(QSize pixels) const { return casing_.size() == pixels && core_.size() == pixels; }
    /// Two cleared layers of this size, made on the pool: a large image's fresh pages cost a
    /// fault each on first touch, tens of milliseconds on a busy machine.
    static std::pair<QImage, QImage> cleared(QSize pixels);
    /// Takes layers cleared() made, for the next draw that needs that size.
    void adopt(std::pair<QImage, QImage> layers) { spare_ = std::move(layers); }
    /// Points stroked by the last draw, for tests.
    std::size_t lastStroked() const { return lastStroked_; }

  private:
    QImage casing_, core_;
    std::pair<QImage, QImage> spare_;
    LayerView view_;
    std::size_t drawn_ = 0;
    std::size_t lastStroked_ = 0;
};

/// The members grown in full while the lines grow in, kept as one layer: each is stroked once,
/// when it is done, and the layer laid under the member still growing. Stroking every grown
/// member again each step would cost a frame many times over with dozens of them.
class GrownMembers {
  public:
    /// Lays the first `done` members, stroking into the layer only those it does not hold yet;
    /// `stroke` strokes members [from, to) on a painter.
    void draw(QPainter& painter, const OfflineCamera& camera, QSizeF viewSize,
              std::uint64_t generation, int level, std::size_t done,
              const std::function<void(QPainter&, std::size_t, std::size_t)>& stroke);
    bool holds(QSize pixels) const { return layer_.size() == pixels; }
    /// Takes a cleared layer made on the pool, for the next draw that needs its size.
    void adopt(QImage layer) { spare_ = std::move(layer); }
    /// Members stroked by the last draw, for tests.
    std::size_t lastStroked() const { return lastStroked_; }

  private:
    QImage layer_, spare_;
    LayerView view_;
    std::size_t done_ = 0;
    std::size_t lastStroked_ = 0;
};

}  // namespace pathwright::map::route
