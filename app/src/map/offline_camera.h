// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

#include "map/map_cover.h"
#include "map/map_scene.h"

namespace pathwright::map {

/// Where the drawn map looks and how large it draws, in projected degrees. One per window,
/// shared by the map, its overlays and its zoom controls; only centre and scale announce a
/// change.
class OfflineCamera : public QObject {
    Q_OBJECT

  public:
    static constexpr double maxScale = 60000;

    explicit OfflineCamera(QObject* parent = nullptr);

    QPointF center() const { return center_; }
    double scale() const { return scale_; }
    void setCenter(QPointF center);
    void setScale(double scale);
    /// Centre and scale at once, with one change; a value that is not finite changes nothing.
    void setView(QPointF center, double scale);

    /// The view point where the centre is drawn, the part of the view a fit fills, the view size.
    QPointF anchor() const { return anchor_; }
    QRectF fitArea() const { return fitArea_; }
    QSizeF size() const { return size_; }

    /// The view point of a projected point.
    QPointF screen(QPointF projected) const;
    /// The view point of a coordinate.
    QPointF place(Coordinate c) const { return screen(projection::project(c)); }
    /// The projected point under a view point.
    QPointF projectedAt(QPointF view) const;
    /// The coordinate under a view point.
    Coordinate coordinateAt(QPointF view) const { return projection::unproject(projectedAt(view)); }
    /// The projected rectangle the view shows; its origin is the south-west corner.
    QRectF visible(QSizeF viewSize) const;

    /// Zooms by a factor about a view point, which keeps the projected point under it.
    void zoom(double factor, QPointF at);
    /// Moves the content by a translation in view points.
    void pan(QSizeF by);
    /// Centres a coordinate and zooms in to at least this web zoom; never zooms out.
    void show(Coordinate c, double webZoom);
    /// Frames the preview in the fit area; no preview or no coordinate changes nothing.
    void fit(const std::optional<Preview>& preview);
    /// Frames the area between two corners in the fit area, as a fit does.
    void frameArea(Coordinate southWest, Coordinate northEast);
    /// Whether the view shows the area between two corners, not as a speck: the view meets
    /// it and is at most eight times as wide.
    bool shows(Coordinate southWest, Coordinate northEast) const;
    /// A scale held within the limits of zooms and fits.
    double clampedScale(double scale) const;
    /// Kilometres on the ground per view point at the centre's latitude.
    double kmPerPoint() const;

    /// The layout rule: the view's size and the side panel's width set the fit area and the
    /// anchor; centre and scale stay, so the fit area's middle keeps its point.
    void layout(QSizeF viewSize, double panelWidth);
    /// What lies over the map: the fit area keeps clear of it. The picture stays where it is;
    /// only the next fit and zoom about the anchor see the new area.
    void setCover(MapCover cover);
    const MapCover& cover() const { return cover_; }

    /// Where a fit would put centre and scale, without moving.
    struct Frame {
        QPointF center;
        double scale = 0;
    };
    std::optional<Frame> fitFrame(const std::optional<Preview>& preview) const;

  signals:
    void changed();

  private:
    QPointF center_;
    double scale_ = 2;
    QPointF anchor_{800, 420};
    QRectF fitArea_{500, 250, 700, 480};
    QSizeF size_{1300, 820};
    double panelWidth_ = 0;
    MapCover cover_;
};

}  // namespace pathwright::map
