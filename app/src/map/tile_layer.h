// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QTimer>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "map/map_tiles.h"

class QPainter;

namespace pathwright::map {

class OfflineCamera;

/// Draws the tiles of a tile map for the drawn map. While the view moves each tile is drawn
/// with the fast filter; once it rests, from a smooth copy at the tile's device size, made off
/// the main thread and drawn when it comes, so no frame waits on a filter. A zoom in draws the
/// picture its first frame composed, scaled, in one draw, until the zoom rests; over a ground of
/// one colour that picture is opaque and hides the ground.
class TileLayer : public QObject {
    Q_OBJECT

  public:
    /// A zoom rests when the scale has not changed for this long.
    static constexpr int restMs = 160;

    TileLayer();

    /// Make smooth copies at once, for still pictures.
    void setSynchronous(bool on) { synchronous_ = on; }
    /// Follows the camera: a new scale is a frame of a zoom.
    void viewChanged(const OfflineCamera& camera);
    bool zooming() const { return rest_.isActive(); }
    bool zoomingIn() const { return zooming() && zoomingIn_; }

    /// Draws the tiles for the view at zoom z and gives them (for the place pass). `under` is
    /// the one colour beneath the tiles, when nothing else shows through them.
    std::vector<MapTile> draw(QPainter& painter, MapTiles& tiles, const OfflineCamera& camera,
                              const QRectF& visible, int z, bool moving,
                              std::optional<QColor> under = std::nullopt);
    /// The same with the tiles already listed.
    void draw(QPainter& painter, const std::vector<MapTile>& listed, const OfflineCamera& camera,
              int z, bool moving, std::optional<QColor> under = std::nullopt);
    /// Whether opaque tiles of zoom z among those listed cover the whole view, so nothing drawn
    /// beneath them is seen.
    static bool covers(const std::vector<MapTile>& listed, const OfflineCamera& camera, int z,
                       double ratio);
    /// Whether the next frame draws an opaque picture over the whole view, so the ground under
    /// the tiles need not be drawn.
    bool hidesGround(const OfflineCamera& camera, double ratio, std::optional<QColor> under) const;

    /// Smooth copies kept, for tests.
    std::size_t copiesKept() const { return copies_.size(); }
    /// Frames of the zoom drawn from its composed picture, and pictures composed, for tests.
    int framesFromPicture() const { return framesFromPicture_; }
    int picturesComposed() const { return picturesComposed_; }

  signals:
    /// A smooth copy came or a zoom came to rest: the map draws again.
    void ready();

  private:
    using CopyKey = std::pair<qint64, std::pair<int, int>>;
    const QImage* copyFor(const QImage& image, QSize devicePixels);
    void drawTiles(QPainter& painter, const std::vector<MapTile>& listed,
                   const OfflineCamera& camera, double ratio, bool fast);
    bool drawPicture(QPainter& painter, const OfflineCamera& camera, double ratio);
    void dropPicture();
    std::optional<QRectF> pictureTarget(const OfflineCamera& camera, double ratio) const;

    bool synchronous_ = false;
    double scale_ = 0;
    bool zoomingIn_ = false;
    /// The tiles as a zoom's first frame drew them, in device pixels, and the view they show.
    struct Picture {
        QImage image;
        QPointF center, anchor;
        double scale = 0;
        QSizeF size;
        std::optional<QColor> under;
        int z = 0;
        std::set<qint64> images;  // the cache keys of the tiles in it
    } picture_;
    QImage spare_;  // the last picture's pixels, for the next: a fresh one costs page faults
    int framesFromPicture_ = 0;
    int picturesComposed_ = 0;
    QTimer rest_;
    std::map<CopyKey, QImage> copies_;
    std::set<CopyKey> asked_;
    std::set<CopyKey> used_;  // by the frame being drawn
};

}  // namespace pathwright::map
