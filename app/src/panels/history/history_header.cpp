// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/history/history_header.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "look/controls.h"
#include "look/theme.h"
#include "look/type.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

// Draws the strip at the top of one history section and reports clicks through the callbacks in
// its Fields. The fields are fixed at construction, so an opened or renamed section is shown by
// making a new header. RENAME and DELETE are made only when their callbacks are given, and a null
// pointer stands for a button that is not there. resizeEvent() places the buttons from the right
// edge, and paintEvent() reads their positions to find where the title and the facts must end.
HistoryHeader::HistoryHeader(Fields fields, QWidget* parent)
    : QWidget(parent), fields_(std::move(fields)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
    if (fields_.onRename) {
        rename_ = new look::PlainLabelButton("RENAME", this);
        connect(rename_, &QAbstractButton::clicked, this, [this] { fields_.onRename(); });
    }
    if (fields_.onDelete) {
        delete_ = new look::PlainLabelButton("DELETE", this);
        connect(delete_, &QAbstractButton::clicked, this, [this] { fields_.onDelete(); });
    }
}

void HistoryHeader::resizeEvent(QResizeEvent*) {
    // Works leftwards from a margin of 14. At width 300 a DELETE 50 wide starts at 286 - 50 = 236,
    // and RENAME ends 12 further left, at 224. Without buttons nothing is placed.
    int right = width() - 14;
    for (auto* button : {delete_, rename_}) {
        if (!button) continue;
        const QSize hint = button->sizeHint();
        right -= hint.width();
        button->setGeometry(right, (height - hint.height()) / 2, hint.width(), hint.height());
        right -= 12;
    }
}

void HistoryHeader::mousePressEvent(QMouseEvent* event) {
    // Acts on the press, not the release; a header without onToggle ignores it.
    if (event->button() == Qt::LeftButton && fields_.onToggle) fields_.onToggle();
}

void HistoryHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Theme::withAlpha(Theme::ink(), 0.05f));
    painter.fillRect(QRect(0, height - 1, width(), 1), Theme::rule());
    // The chevron: pointing right while closed, down while open.
    QPainterPath chevron;
    // The centre of the chevron; both shapes below are offsets from it.
    const QPointF c(20, height / 2.0);
    if (fields_.open) {
        chevron.moveTo(c + QPointF(-4, -2));
        chevron.lineTo(c + QPointF(0, 2.5));
        chevron.lineTo(c + QPointF(4, -2));
    } else {
        chevron.moveTo(c + QPointF(-2, -4));
        chevron.lineTo(c + QPointF(2.5, 0));
        chevron.lineTo(c + QPointF(-2, 4));
    }
    painter.setPen(QPen(Theme::ink(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
    // The text ends 12 before the leftmost button, or 14 before the edge when there is none.
    int right = width() - 14;
    for (auto* button : {rename_, delete_})
        if (button) right = std::min(right, button->geometry().left() - 12);
    const QFont title = look::faceFont(Face::DinAlternate, 11, 1.4);
    painter.setFont(title);
    painter.setPen(Theme::ink());
    const QFontMetrics metrics(title);
    // At width 300 without buttons, right is 286. A title measuring 100 gets 102, and the facts
    // start at 34 + 102 + 10 = 146. A longer title is cut at 252 with an ellipsis.
    const int titleWidth = std::min(metrics.horizontalAdvance(fields_.title) + 2, right - 34);
    painter.drawText(QRect(34, 0, titleWidth, height), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(fields_.title, Qt::ElideRight, titleWidth));
    painter.setFont(look::faceFont(Face::DinAlternate, 9.5, 1.2));
    painter.setPen(Theme::inkSoft());
    const int factsLeft = 34 + titleWidth + 10;
    // After a title at its full 252 the facts would start at 296, past right, so max() keeps their
    // width from going negative.
    painter.drawText(QRect(factsLeft, 0, std::max(0, right - factsLeft), height),
                     Qt::AlignLeft | Qt::AlignVCenter, fields_.facts);
}

}  // namespace pathwright::app
