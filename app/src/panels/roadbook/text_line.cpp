// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/roadbook/text_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "look/dimming.h"

namespace pathwright::app::roadbook {

// Draws one line of text and keeps its measured size so that layouts can ask for it cheaply.
// setText drops the kept size, sizeHint measures again when next asked, and minimumSizeHint builds
// on that. Painting elides afresh, since the cut depends on the width the widget was given.
TextLine::TextLine(QFont font, QColor colour, QWidget* parent, Qt::TextElideMode elide)
    : QWidget(parent), font_(std::move(font)), colour_(colour), elide_(elide) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextLine::setText(const QString& text) {
    // Equal text keeps the measured size and spares the parent a new layout.
    if (text == text_) return;
    text_ = text;
    measured_.reset();
    updateGeometry();
    update();
}

void TextLine::setColour(QColor colour) {
    // Colour has no part in the size, so a repaint is enough.
    colour_ = colour;
    update();
}

QSize TextLine::sizeHint() const {
    // A layout asks many times while it settles, and each measure shapes the text anew.
    if (!measured_) {
        const QFontMetricsF metrics(font_);
        // Rounded up and one pixel added: an advance of 80.2 asks for 82, so rounding never cuts
        // the text.
        measured_ = QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + 1,
                          static_cast<int>(std::ceil(metrics.height())));
    }
    return *measured_;
}

QSize TextLine::minimumSizeHint() const {
    // A line that may be elided can shrink to 12 pixels; without eliding it would be clipped, so
    // it holds its full width.
    return {elide_ == Qt::ElideNone ? sizeHint().width() : 12, sizeHint().height()};
}

void TextLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(look::inheritedOpacity(this));
    painter.setFont(font_);
    painter.setPen(colour_);
    const QFontMetricsF metrics(font_);
    const QString shown =
        elide_ == Qt::ElideNone ? text_ : metrics.elidedText(text_, elide_, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

}  // namespace pathwright::app::roadbook
