#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace pathwright::look {

/// The names of the look's own symbols (drawn for this program, shipped as a resource).
QStringList symbolNames();

/// Whether a symbol of this name exists.
bool hasSymbol(const QString& name);

/// Draws the symbol in this colour, fitted into the rectangle. An unknown name draws nothing
/// and is logged once.
void paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, QColor colour);

}  // namespace pathwright::look
