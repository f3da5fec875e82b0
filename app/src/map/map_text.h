// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QStaticText>
#include <QString>

class QPainter;

namespace pathwright::map {

/// The map's faces, named as the look names them.
enum class MapFace { dinAlternate, dinCondensed, avenirRegular, avenirDemiBold };

/// One text in one face, size and tracking, laid out once and kept: the map draws the same
/// few hundred names and tags on every frame.
class MapText {
  public:
    MapText(const QString& text, MapFace face, double size, double tracking = 0);

    /// The laid-out text's size, its width limited to what the caller measures within.
    QSizeF size(QSizeF within = {1e6, 1e6}) const;
    /// Draws the text with its leading edge at x and its middle at y.
    void drawLeftMiddle(QPainter& painter, QPointF at, QColor colour) const;
    /// Draws the text with its top-left corner here.
    void drawTopLeft(QPainter& painter, QPointF at, QColor colour) const;

  private:
    const QStaticText* laid_;
    QFont font_;
};

/// Dark tag: a 22-point ink box with a title and an optional second text, its left edge at x
/// and its top at y. Returns the box's width.
double darkTagWidth(const QString& title, const QString& text);
void drawDarkTag(QPainter& painter, QPointF topLeft, const QString& title, const QString& text);

/// Light tag: paper box outlined in ink with a text centred in it, centred over `point` with
/// its top `above` points above it.
void drawLightTag(QPainter& painter, QPointF point, const QString& text, double size, QSizeF within,
                  double padding, double height, double above);

}  // namespace pathwright::map
