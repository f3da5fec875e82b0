// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QBrush>
#include <QByteArray>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

class QPainter;

namespace pathwright::look {

/// A symbol's drawing, read from the small part of SVG our symbols are drawn in: `path` (every
/// command but the quadratic ones), `circle` and `rect` on a 24 by 24 view box, filled and
/// stroked in one colour. Read by us so the window's start never loads Qt Svg.
struct SymbolDrawing {
    static constexpr double side = 24;  ///< the view box's
    struct Shape {
        QPainterPath path;
        /// A rect with round corners, drawn by QPainter's own rounded rect as Qt Svg drew it.
        std::optional<QRectF> roundedBox;
        double rx = 0, ry = 0;
        QBrush fill;  ///< Qt::NoBrush for fill="none"
        QPen stroke;  ///< Qt::NoPen without a stroke
    };
    std::vector<Shape> shapes;

    /// Reads a symbol's SVG; nothing, with the reason in `why`, for anything outside that part
    /// (an unknown element, attribute or command is refused, never guessed at).
    static std::optional<SymbolDrawing> read(const QByteArray& svg, QString* why = nullptr);

    /// Draws it fitted into the rectangle, as an SVG renderer would.
    void draw(QPainter& painter, const QRectF& rect) const;
};

}  // namespace pathwright::look
