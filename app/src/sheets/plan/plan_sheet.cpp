// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/plan/plan_sheet.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "look/light_palette.h"
#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

// The wordmark: "Path" and "right" in ink around a signal "w".
QLabel* sheetWordmark(QWidget* parent) {
    auto* mark = new QLabel(parent);
    // Rich text lets one label carry two colours; as plain text the span tags themselves would
    // show.
    mark->setTextFormat(Qt::RichText);
    const QFont font = look::faceFont(Face::DinCondensed, 28, 1.2);
    mark->setFont(font);
    // `%1` stands twice and both places take the ink name; `%2` takes the signal name.
    mark->setText(QStringLiteral("<span style=\"color:%1\">Path</span><span "
                                 "style=\"color:%2\">w</span><span style=\"color:%1\">right</span>")
                      .arg(Theme::ink().name(), Theme::signal().name()));
    return mark;
}

void setTextColour(QWidget* widget, QColor colour) {
    // Works on a copy of the widget's palette, so the other colour roles stay as they were.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

}  // namespace

PlanSheet::PlanSheet(const QString& label, int width, QWidget* parent) : QWidget(parent) {
    look::useLightPalette(this);
    setFixedWidth(width);
    auto* stack = new QVBoxLayout(this);
    // `side` is used left and right, which is what contentWidth() subtracts: a 480 wide sheet
    // leaves 480 - 56 = 424 for its rows.
    stack->setContentsMargins(side, 24, side, 20);
    stack->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    header->addWidget(sheetWordmark(this), 0, Qt::AlignBottom);
    header->addStretch(1);
    auto* word = new QLabel(label, this);
    word->setTextFormat(Qt::PlainText);
    word->setFont(look::faceFont(Face::DinAlternate, 10, 2.4));
    setTextColour(word, Theme::inkSoft());
    header->addWidget(word, 0, Qt::AlignBottom);
    stack->addLayout(header);
    stack->addSpacing(10);
    stack->addWidget(new look::Rule(false, Theme::withAlpha(Theme::ink(), 0.85f), 1, this));
    stack->addSpacing(1);
    // Left empty for the caller to fill. With no spacing of its own, the gaps between rows come
    // from the margins each row brings.
    content_ = new QVBoxLayout;
    content_->setSpacing(0);
    content_->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(content_);
}

void PlanSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    look::paintPaper(painter, rect());
}

SheetLabel::SheetLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(look::faceFont(Face::DinAlternate, 9.5, 1.4));
    setTextColour(this, Theme::inkSoft());
    // The 14 above parts a heading from the row before it and the 4 below ties it to its field, as
    // the layouts around it add no spacing.
    setContentsMargins(0, 14, 0, 4);
}

SheetBigButton::SheetBigButton(const QString& title, bool filled, QWidget* parent)
    : QPushButton(title, parent), filled_(filled) {
    setFont(look::faceFont(Face::DinCondensed, 18, 1.3));
    // Inside a QDialog a push button is auto-default unless told otherwise, and could then take
    // over Return from the filled one.
    setAutoDefault(false);
    setDefault(filled);
    // A click leaves the keyboard focus where it was, for instance in a text field.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SheetBigButton::sizeHint() const {
    // Rounded up so the last letter is not cut: a text 81.2 wide gives 82, and 82 + 32 = 114. The
    // 32 is the 16 that paintEvent() keeps free on each side.
    const int width = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    return {width + 32, 38};
}

void SheetBigButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (filled_) {
        painter.fillRect(rect(), Theme::signal());
        painter.setPen(Qt::white);
    } else {
        painter.setPen(QPen(Theme::ink(), 1));
        // A pen 1 wide is centred on its path, so the half-pixel inset keeps the whole line inside
        // the widget: at width 100 the path runs from 0.5 to 99.5.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(Theme::ink());
    }
    painter.setFont(font());
    // The 4 taken off the top alone moves the centred text 2 lower: in a height of 38 the middle
    // goes from 19 to 21.
    painter.drawText(rect().adjusted(16, 4, -16, 0), Qt::AlignCenter, text());
}

}  // namespace pathwright::app
