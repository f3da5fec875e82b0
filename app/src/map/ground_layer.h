// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSizeF>
#include <functional>
#include <initializer_list>

class QPainter;

namespace pathwright::map {

class OfflineCamera;

/// One frame of the map as every ground sees it.
struct GroundFrame {
    const OfflineCamera& camera;
    QSizeF size;
    double ratio = 1;     ///< device pixels a point
    bool moving = false;  ///< panning, gliding or zooming: no smooth filter waits on the frame
};

/// One ground of the map (the world outline, the Garmin tiles, the web tiles), drawn in a fixed
/// stack under the marks and lines.
class GroundLayer {
  public:
    virtual ~GroundLayer() = default;

    /// Readies the frame: lists its tiles, asks for its rasters. Every ground of the stack is
    /// readied, bottom first, before any is painted.
    virtual void prepare(const GroundFrame&) {}
    /// Whether the frame readied paints the whole view with opaque pixels, so that no ground
    /// under it needs painting.
    virtual bool covers(const GroundFrame& frame) const = 0;
    virtual void paint(QPainter& painter, const GroundFrame& frame) = 0;

    /// Called when something arrived that the map shows (a tile, a raster): it paints again.
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

  protected:
    void changed() const {
        if (changed_) changed_();
    }

  private:
    std::function<void()> changed_;
};

/// Paints a stack of grounds, bottom first: all are readied, then only those from the top one
/// that covers the view upwards are painted. Null entries are grounds the map lacks now.
void paintGrounds(QPainter& painter, const GroundFrame& frame,
                  std::initializer_list<GroundLayer*> stack);

}  // namespace pathwright::map
