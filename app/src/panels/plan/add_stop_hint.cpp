// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/add_stop_hint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"

namespace pathwright::app {
namespace add_stop_hint_look {

// Draws a one-line hint that pairs a fixed title with a sentence on where the next stop goes.
// setHint turns two flags into that sentence, stores it and asks for a repaint; paintEvent then
// draws the title and gives the sentence the width left over. The fonts and the title are built on
// first use and shared by all hints, so measuring and drawing use the same ones.
const QFont& addFont() {
    static const QFont font = look::faceFont(look::Face::DinAlternate, 10, 1.2);
    return font;
}
const QFont& hintFont() {
    static const QFont font = look::faceFont(look::Face::Regular, 11);
    return font;
}
const QString& addText() {
    static const QString text = QStringLiteral("+ ADD A PLACE");
    return text;
}

}  // namespace add_stop_hint_look

using look::Theme;

AddStopHint::AddStopHint(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("addStopHint"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
    // hint_ is still empty here, so this call gets past the comparison in setHint and fills in
    // both the sentence and the accessible name.
    setHint(true, false);
}

QString AddStopHint::hint(bool lastDay, bool searchable) {
    return (searchable ? QStringLiteral("click the map or find one")
                       : QStringLiteral("click the map")) +
           (lastDay ? QStringLiteral(": it goes at the end of the trip")
                    : QStringLiteral(": it goes before this day's night"));
}

void AddStopHint::setHint(bool lastDay, bool searchable) {
    const QString now = hint(lastDay, searchable);
    // Compares the finished sentence, so a repeated call with the same flags causes no repaint.
    if (now == hint_) return;
    hint_ = now;
    // The text is painted and not held in a label, so assistive tools get it through this name.
    setAccessibleName(add_stop_hint_look::addText() + QStringLiteral(", ") + hint_);
    update();
}

QSize AddStopHint::sizeHint() const { return {320, height}; }

void AddStopHint::paintEvent(QPaintEvent*) {
    using namespace add_stop_hint_look;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), Theme::withAlpha(Theme::signal(), 0.12f));
    double x = 18;
    painter.setFont(addFont());
    painter.setPen(Theme::ink());
    // Rounded up so the title's box is never narrower than its text and the sentence starts clear
    // of it.
    const double addWidth = std::ceil(QFontMetricsF(addFont()).horizontalAdvance(addText()));
    painter.drawText(QRectF(x, 0, addWidth, height), Qt::AlignLeft | Qt::AlignVCenter, addText());
    x += addWidth + 6;
    // Keeps 12 pixels free on the right. At width 320 with a title 90 wide, x is 114 and the room
    // 194; in a very narrow widget it stops at 0 and does not go negative.
    const double room = std::max(0.0, width() - 12 - x);
    painter.setFont(hintFont());
    painter.setPen(Theme::inkSoft());
    painter.drawText(QRectF(x, 0, room, height), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(hintFont()).elidedText(hint_, Qt::ElideRight, room));
    look::Rule::paint(painter, QRectF(0, height - 1, width(), 1), false, Theme::rule());
}

}  // namespace pathwright::app
