// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/dashed_card.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "look/paper.h"
#include "look/theme.h"

namespace pathwright::app {
namespace {

constexpr int cardRoom = 14;
constexpr double cardRadius = 3;
constexpr double cardLine = 1.3;

}  // namespace

DashedCard::DashedCard(QMargins inside, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    // One more pixel below for the hairline along the bottom of the room.
    outer->setContentsMargins(cardRoom + inside.left(), cardRoom + inside.top(),
                              cardRoom + inside.right(), cardRoom + 1 + inside.bottom());
    column_ = new QVBoxLayout;
    column_->setSpacing(7);
    outer->addLayout(column_);
}

QRect DashedCard::frameRect() const {
    return rect().adjusted(cardRoom, cardRoom, -cardRoom, -cardRoom - 1);
}

void DashedCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(look::Theme::inkFaint(), cardLine, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt measures dashes in line widths: 6 drawn, 4 apart.
    pen.setDashPattern({6 / cardLine, 4 / cardLine});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Stroked inside the bounds: the path runs half a line in from the frame's edge.
    const QRectF frame =
        QRectF(frameRect()).adjusted(cardLine / 2, cardLine / 2, -cardLine / 2, -cardLine / 2);
    painter.drawRoundedRect(frame, cardRadius, cardRadius);
    painter.setRenderHint(QPainter::Antialiasing, false);
    look::Rule::paint(painter, QRectF(0, height() - 1, width(), 1), false, look::Theme::rule());
}

AmberNotice::AmberNotice(double opacity, QWidget* parent) : QWidget(parent), opacity_(opacity) {}

void AmberNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(),
                     look::Theme::withAlpha(look::Theme::amber(), static_cast<float>(opacity_)));
    painter.fillRect(QRect(0, 0, 3, height()), look::Theme::amber());
    look::Rule::paint(painter, QRectF(0, height() - 1, width(), 1), false, look::Theme::rule());
}

}  // namespace pathwright::app
