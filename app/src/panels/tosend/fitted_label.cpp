// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/tosend/fitted_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace pathwright::app::tosend {
namespace {

// Supports a one-line label that shrinks its font to fit and elides only when shrinking is not
// enough. Both measuring and painting get their font here, so the width that fit() checks is the
// width that is drawn. Absolute letter spacing does not follow the point size, so it is scaled
// along with it. The fit is worked out anew on each paint from the current width, so a resize
// needs no stored state.
QFont scaled(QFont font, double scale) {
    if (scale >= 1) return font;
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setLetterSpacing(QFont::AbsoluteSpacing, font.letterSpacing() * scale);
    return font;
}

}  // namespace

FittedLabel::FittedLabel(const QFont& font, QWidget* parent)
    : QWidget(parent), font_(font), colour_(Qt::white) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void FittedLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    update();
}

void FittedLabel::setColour(QColor colour) {
    if (colour == colour_) return;
    colour_ = colour;
    update();
}

void FittedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

// Text 300 wide in 240 starts at scale 0.8 and steps down by 0.01 if it still measures too wide.
// Text 400 wide in 200 would need 0.5, so it stops at 0.7 and is elided. Text without any advance
// returns early, which also avoids a division by zero.
FittedLabel::Fit FittedLabel::fit(const QFont& font, const QString& text, int width) {
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    if (natural <= width || natural <= 0) return {1, text};
    double scale = std::max(smallest, static_cast<double>(width) / natural);
    // A face's advance does not scale exactly with its size: step down until it fits.
    while (scale > smallest && QFontMetricsF(scaled(font, scale)).horizontalAdvance(text) > width)
        scale = std::max(smallest, scale - 0.01);
    const QFont face = scaled(font, scale);
    return {scale, QFontMetricsF(face).elidedText(text, Qt::ElideRight, width)};
}

FittedLabel::Fit FittedLabel::fit(int width) const { return fit(font_, text_, width); }

QSize FittedLabel::sizeHint() const {
    const QFontMetricsF metrics(font_);
    return {static_cast<int>(metrics.horizontalAdvance(text_)) + 1,
            static_cast<int>(metrics.height()) + 1};
}

// The zero width lets a layout squeeze the label below its natural width, where fit() takes over.
QSize FittedLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void FittedLabel::paintEvent(QPaintEvent*) {
    const Fit shown = fit(width());
    QPainter painter(this);
    painter.setFont(scaled(font_, shown.scale));
    painter.setPen(colour_);
    painter.drawText(rect(), static_cast<int>(alignment_ | Qt::AlignVCenter), shown.shown);
}

}  // namespace pathwright::app::tosend
