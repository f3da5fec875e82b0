// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/row_icon_button.h"

#include <QPainter>

#include "look/dimming.h"
#include "look/symbols.h"
#include "look/theme.h"

namespace pathwright::look {

// The size is fixed at the square that paint centres the symbol in, and without focus a click
// leaves the keyboard where it was.
RowIconButton::RowIconButton(const QString& symbol, const QString& help, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
    setToolTip(help);
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
}

// Uses only its arguments, so a caller needs no widget. A 24-pixel square leaves 5 pixels on each
// side of the 14-pixel symbol.
void RowIconButton::paint(QPainter& painter, const QRectF& square, const QString& symbol,
                          bool hovered) {
    if (hovered) painter.fillRect(square, Theme::ink());
    const QRectF glyph(square.center().x() - symbolPixels / 2,
                       square.center().y() - symbolPixels / 2, symbolPixels, symbolPixels);
    paintSymbol(painter, symbol, glyph, hovered ? Theme::paper() : Theme::ink());
}

void RowIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(inheritedOpacity(this));
    // A disabled button drops the hover look even while hovering_ is still true under the pointer.
    paint(painter, QRectF(rect()), symbol_, hovering_ && isEnabled());
}

void RowIconButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RowIconButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace pathwright::look
