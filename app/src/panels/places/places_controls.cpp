// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/places/places_controls.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "look/theme.h"
#include "look/type.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/places.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

// Paints the footer's send button and keeps its title and enabled state in step with the ticked
// places. PlacesControls holds no count of its own: each AppModel::changed signal runs refresh,
// which reads the size of placesTicked and passes it through title to the button. A click goes to
// SavedPlaces, which works on the model. The button's look follows from isEnabled, text and the
// hover flag that the enter and leave events set.
SendPlacesButton::SendPlacesButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(46);
}

void SendPlacesButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor ground = Theme::inkFaint();
    QColor ink = Theme::withAlpha(Theme::paper(), 0.9f);
    if (isEnabled()) {
        // The hover flag counts just in this branch, so a disabled button looks the same under the
        // pointer.
        ground = Theme::withAlpha(Theme::signal(), hovering_ ? 0.88f : 1.0f);
        ink = Qt::white;
    }
    painter.fillRect(rect(), ground);
    painter.setFont(look::faceFont(Face::DinCondensed, 23, 1.6));
    painter.setPen(ink);
    // The condensed face sits high: 5 points above it bring it to the middle.
    painter.drawText(rect().adjusted(0, 5, 0, 0), Qt::AlignCenter, text());
}

void SendPlacesButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    // paintEvent reads the flag but nothing watches it, so a repaint has to be asked for here.
    update();
    QAbstractButton::enterEvent(event);
}

void SendPlacesButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

PlacesControls::PlacesControls(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);
    send_ = new SendPlacesButton(this);
    column->addWidget(send_);
    note_ = new QLabel(QStringLiteral("a place goes to the GPS as a saved place, with its symbol"),
                       this);
    note_->setFont(look::faceFont(Face::Regular, 10.5));
    QPalette soft = note_->palette();
    soft.setColor(QPalette::WindowText, Theme::inkSoft());
    note_->setPalette(soft);
    note_->setAlignment(Qt::AlignHCenter);
    column->addWidget(note_);
    connect(send_, &QAbstractButton::clicked, this,
            [this] { SavedPlaces(model_).putPlacesInToSend(); });
    connect(&model_, &AppModel::changed, this, &PlacesControls::refresh);
    // The signal reports later changes only; this call sets the title and the enabled state for
    // the model as it stands now.
    refresh();
}

QString PlacesControls::title(std::size_t ticked) {
    if (ticked == 0) return QStringLiteral("TICK PLACES TO SEND THEM");
    if (ticked == 1) return QStringLiteral("PUT 1 PLACE IN TO SEND");
    return QStringLiteral("PUT %1 PLACES IN TO SEND").arg(ticked);
}

void PlacesControls::refresh() {
    const std::size_t ticked = model_.drawnMap().state().placesTicked.size();
    send_->setText(title(ticked));
    // At zero the title turns into an instruction and the button is disabled, so a mouse click
    // does not reach putPlacesInToSend.
    send_->setEnabled(ticked > 0);
    send_->update();
}

}  // namespace pathwright::app
