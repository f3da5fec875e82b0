// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/panel_edge.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/theme.h"
#include "state/app_model.h"
#include "state/app_settings.h"

namespace pathwright::app {

// Turns mouse drags on a narrow strip into panel widths in the model. A left press only records
// where it happened; the first move of at least one pixel makes it a drag by reading the start
// width from the model. Later moves set a provisional width, and release or hiding commits it
// once. startWidth_ holds a value exactly while a drag is on, which also keeps the line shown when
// the pointer leaves the strip.
PanelEdge::PanelEdge(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("panelEdge"));
    setCursor(Qt::SizeHorCursor);
    setToolTip(QStringLiteral("Drag to make the roadbook wider or narrower."));
    setAttribute(Qt::WA_Hover);
}

double PanelEdge::widest(double window) {
    // The lower bound is applied to the window's remaining room first, so a window smaller than
    // the map's room still yields the narrowest width rather than a negative one.
    return std::min(std::max(window - PanelWidths::mapRoom, PanelWidths::narrowest),
                    PanelWidths::widest);
}

double PanelEdge::dragged(double start, double dx, double window) {
    double proposal = start + dx;
    if (proposal <= PanelWidths::narrowest) proposal = PanelWidths::narrowest;
    return std::min(proposal, widest(window));
}

void PanelEdge::paintEvent(QPaintEvent*) {
    if (!lineShown()) return;
    QPainter painter(this);
    // The 3 pixel line is centred in the 10 pixel strip at x = 3.5. A height of 100 leaves a line
    // of 30; below 70 the length stops at 0.
    painter.fillRect(QRectF((stripWidth - 3) / 2.0, 36, 3, std::max(0, height() - 36 - 34)),
                     look::Theme::withAlpha(look::Theme::signal(), 0.8f));
}

void PanelEdge::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QWidget::enterEvent(event);
}

void PanelEdge::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QWidget::leaveEvent(event);
}

void PanelEdge::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    // Global, because the strip moves with the panel's edge during the drag and local positions
    // would shift with it.
    pressX_ = event->globalPosition().x();
}

void PanelEdge::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return;
    const double dx = event->globalPosition().x() - pressX_;
    if (!startWidth_) {
        if (std::abs(dx) < 1) return;
        startWidth_ = model_.panelWidth();
        update();
    }
    // Measured from the start width and press point, not the last move, so pulling past a limit
    // and back does not drift.
    model_.setPanelWidthLater(dragged(*startWidth_, dx, windowWidth_));
}

void PanelEdge::hideEvent(QHideEvent* event) {
    // A drag cut short by the window going keeps the width it reached.
    pressed_ = false;
    if (startWidth_) {
        startWidth_.reset();
        model_.commitPanelWidth();
    }
    QWidget::hideEvent(event);
}

void PanelEdge::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = false;
    // A plain click never set a start width, so it commits nothing.
    if (!startWidth_) return;
    startWidth_.reset();
    // One stored write per drag: a write takes milliseconds, a drag sends a move per frame.
    model_.commitPanelWidth();
    update();
}

}  // namespace pathwright::app
