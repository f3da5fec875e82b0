// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

#include "map/map_scene.h"

class QPainter;

namespace pathwright::map::marks {

// The marks the web map stands at coordinates. Each draws itself at a fixed size in points about
// the view point of its coordinate (`at`), and tells where it lies and which part of it takes
// clicks and drags; a mark with no hit rectangle lets every event through to the map.

/// The numbered pin of a route point.
struct PinMark {
    int number = 1;
    PointKind kind = PointKind::via;
    bool isFirst = false;
    bool isLast = false;

    /// "A" first, "B" last, else the number; a shaping pin always shows its number.
    QString label() const;
    QRectF frame(QPointF at) const;
    void paint(QPainter& painter, QPointF at) const;
};

/// The dot at a member line's end.
struct EndDot {
    QColor color;
    QRectF frame(QPointF at) const { return {at.x() - 6, at.y() - 6, 12, 12}; }
    void paint(QPainter& painter, QPointF at) const;
};

/// A member line's name tag, one corner on the line's first point, turned by the member's place.
struct RouteTag {
    QString name;
    QColor color;
    int index = 0;  ///< the member's place in the preview: which corner and offset

    QSizeF size() const;
    QRectF frame(QPointF first) const;
    void paint(QPainter& painter, QPointF first) const;
};

/// The tag of a trim or split: a light label above its point, or a draggable handle with a dark
/// label beside it.
struct EditTagMark {
    MapEditTag tag;

    static QString help();
    QRectF frame(QPointF at) const;
    /// The handle's 20-point square; nothing for a tag that only labels.
    std::optional<QRectF> hit(QPointF at) const;
    void paint(QPainter& painter, QPointF at) const;
};

/// One point of a point edit; its whole 16-point square answers.
struct PointMark {
    bool chosen = false;
    bool changed = false;
    bool hovered = false;

    double dotDiameter() const { return chosen ? 10 : 7; }
    QColor fill() const;
    QRectF hit(QPointF at) const { return {at.x() - 8, at.y() - 8, 16, 16}; }
    void paint(QPainter& painter, QPointF at) const;
};

/// The dark label with a title and a text, its leading edge at `leading` (vertically centred).
struct PointTag {
    QString title;
    QString text;

    QRectF frame(QPointF leading) const;
    void paint(QPainter& painter, QPointF leading) const;
};

/// Where the graph's pointer stands, with the sample's distance and its height or speed.
struct GraphMapPointer {
    GraphSample sample;
    bool speed = false;

    QString secondText() const { return speed ? sample.speedText : sample.heightText; }
    QRectF frame(QPointF at) const;
    void paint(QPainter& painter, QPointF at) const;
};

/// The line-drag handle: a paper disc in a signal ring, 16 points across.
struct LineDragHandle {
    QRectF hit(QPointF at) const { return {at.x() - 8, at.y() - 8, 16, 16}; }
    void paint(QPainter& painter, QPointF at) const;
};

/// A saved place: its symbol's square centred on the place, its name beside it.
struct PlaceMark {
    QString name;
    QString symbol;
    bool highlighted = false;

    double side() const { return highlighted ? 28 : 24; }
    QRectF frame(QPointF at) const;
    void paint(QPainter& painter, QPointF at) const;
};

}  // namespace pathwright::map::marks
