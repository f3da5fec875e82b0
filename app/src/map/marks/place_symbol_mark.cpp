// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/marks/place_symbol_mark.h"

#include <QPainter>
#include <cmath>

#include "look/symbols.h"
#include "look/theme.h"
#include "map/marks/place_glyph.h"

namespace pathwright::places {

using look::Theme;

// Paints a place symbol as a filled square with its glyph, and wraps that painting in a widget for
// layouts. The widget keeps its fixed size in step with the mark's size, and its paint event hands
// the work to the mark, centred in the widget.
void PlaceSymbolMark::paint(QPainter& painter, QPointF centre) const {
    const QRectF square(centre.x() - size / 2, centre.y() - size / 2, size, size);
    painter.fillRect(square, orange ? Theme::signal() : Theme::ink());
    const double glyph = size / 2;
    const QRectF inner(centre.x() - glyph / 2, centre.y() - glyph / 2, glyph, glyph);
    look::paintSymbol(painter, PlaceGlyph::name(symbol), inner, Theme::paper());
}

PlaceSymbolMarkView::PlaceSymbolMarkView(PlaceSymbolMark mark, QWidget* parent)
    : QWidget(parent), mark_(std::move(mark)) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PlaceSymbolMarkView::setMark(PlaceSymbolMark mark) {
    // Compares the mark field by field; a field added to it must be compared here too, or its
    // change is not painted.
    if (mark.symbol == mark_.symbol && mark.size == mark_.size && mark.orange == mark_.orange)
        return;
    mark_ = std::move(mark);
    setFixedSize(sizeHint());
    update();
}

QSize PlaceSymbolMarkView::sizeHint() const {
    // Rounds up so a fractional size is not cut: 24.5 gives 25.
    const int side = static_cast<int>(std::ceil(mark_.size));
    return {side, side};
}

void PlaceSymbolMarkView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    mark_.paint(painter, QRectF(rect()).center());
}

}  // namespace pathwright::places
