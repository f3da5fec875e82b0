// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace pathwright::look {

/// Symbols the plan's rows and buttons draw, under the names the rest of the look uses.
namespace symbol {
inline constexpr const char* chevronUp = "chevron.up";
inline constexpr const char* chevronDown = "chevron.down";
inline constexpr const char* enlarge = "arrow.up.left.and.arrow.down.right";
inline constexpr const char* shrink = "arrow.down.right.and.arrow.up.left";
}  // namespace symbol

/// The names of the look's own symbols (drawn for this program, shipped as a resource).
QStringList symbolNames();

/// Whether a symbol of this name exists.
bool hasSymbol(const QString& name);

/// Draws the symbol in this colour, fitted into the rectangle. An unknown name draws nothing
/// and is logged once.
void paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, QColor colour);

}  // namespace pathwright::look
