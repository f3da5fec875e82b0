// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace pathwright::map::marks {

/// A soft shadow of a disc or rounded rectangle, blurred once per shape and kept: marks are
/// drawn hundreds of times a second and a blur per draw would cost the frame.
class MarkShadow {
  public:
    enum class Shape { disc, roundedRect };
    /// Draws the shadow of a shape of `size` whose top-left is `topLeft`, offset and blurred.
    static void draw(QPainter& painter, Shape shape, QPointF topLeft, QSizeF size, double radius,
                     double opacity, QPointF offset, double corner = 0);
    /// Shapes blurred so far, for tests.
    static int kept();
};

}  // namespace pathwright::map::marks
