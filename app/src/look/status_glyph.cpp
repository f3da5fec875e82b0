// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/status_glyph.h"

#include <QPainter>

#include "look/dimming.h"
#include "look/symbols.h"

namespace pathwright::look {

StatusGlyph::StatusGlyph(const QString& symbol, QColor colour, QWidget* parent)
    : QWidget(parent), symbol_(symbol), colour_(colour) {
    setFixedSize(sizeHint());
    // Mouse events pass to the widget behind, as if the glyph were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StatusGlyph::setSymbol(const QString& symbol) {
    // An equal symbol asks for no repaint, so callers may set it again freely. setColour does the
    // same with its colour.
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void StatusGlyph::setColour(QColor colour) {
    if (colour == colour_) return;
    colour_ = colour;
    update();
}

void StatusGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(inheritedOpacity(this));
    paintSymbol(painter, symbol_, QRectF(rect()), colour_);
}

}  // namespace pathwright::look
