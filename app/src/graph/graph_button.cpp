// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/graph_button.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <cmath>

#include "look/link_pointer.h"
#include "look/theme.h"
#include "look/type.h"
#include "state/app_model.h"
#include "state/graph/graph.h"

namespace pathwright::app {

namespace {
// Draws the GRAPH button and keeps it in step with the model. A click only asks the model to
// toggle; the editingChanged signal then leads to follow, which sets the tooltip and asks for a
// repaint, and paintEvent reads the open state afresh. No copy of that state is kept here, so the
// button also follows a graph closed from elsewhere.
constexpr int buttonSide = 12;
const QString graphCaption = QStringLiteral("GRAPH");
}  // namespace

GraphButton::GraphButton(AppModel& model, QWidget* parent)
    : HoverButton(graphCaption, 10.5, parent), model_(model) {
    setObjectName(QStringLiteral("graphButton"));
    setFont(look::faceFont(look::Face::DinAlternate, 10.5, 1.4));
    look::linkPointer(this);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 89));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);
    connect(this, &QAbstractButton::clicked, this, [this] { model_.graph().toggleGraph(); });
    connect(&model_, &AppModel::editingChanged, this, &GraphButton::follow);
    follow();
}

void GraphButton::follow() {
    const bool open = model_.graph().state().graphOpen;
    setToolTip(open ? QStringLiteral("Hide the height and speed graph")
                    : QStringLiteral("Height and speed along the chosen tracks"));
    update();
}

// Rounded up so the caption is not cut: a text 38.2 wide counts as 39, and the button is 12 + 39 +
// 12 = 63.
QSize GraphButton::sizeHint() const {
    const int text = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(graphCaption)));
    return {buttonSide + text + buttonSide, buttonHeight};
}

void GraphButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool open = model_.graph().state().graphOpen;
    // Open wins over hovering: an open graph's button stays ink under the pointer.
    const QColor ground =
        open ? look::Theme::ink() : (hovering() ? look::Theme::signal() : look::Theme::paper());
    const QColor figure = open || hovering() ? look::Theme::paper() : look::Theme::ink();
    painter.fillRect(rect(), ground);
    painter.setPen(QPen(look::Theme::ink(), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide is centred on its path, so the half-point inset keeps the frame inside the
    // widget: at height 26 it runs from 0.5 to 25.5.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(figure);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, graphCaption);
}

}  // namespace pathwright::app
