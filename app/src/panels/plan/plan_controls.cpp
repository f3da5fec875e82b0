// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/plan_controls.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "look/theme.h"
#include "look/type.h"
#include "panels/plan/plan_label.h"
#include "panels/shared/view_slots.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/planner/planner.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

// Draws the plan tab's footer and chooses between its two contents. Changes of the plan or the
// places lead to one delayed refresh, which shows either the places' controls or the send part and
// sets the latter's title, note and enabled state from the open trip's days. A click on the send
// button goes straight to the planner. The button paints itself, fitting its title to the width it
// has.
constexpr int sendHeight = 46;
constexpr double sendPixels = 23;
constexpr double sendTracking = 1.6;

}  // namespace

PlanSendButton::PlanSendButton(QWidget* parent) : QAbstractButton(parent) {
    setFont(look::faceFont(Face::DinCondensed, sendPixels, sendTracking));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

QSize PlanSendButton::sizeHint() const { return {240, sendHeight}; }
QSize PlanSendButton::minimumSizeHint() const { return {60, sendHeight}; }

void PlanSendButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PlanSendButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PlanSendButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (isEnabled()) {
        painter.fillRect(rect(), Theme::withAlpha(Theme::signal(), hovering_ ? 0.88f : 1.0f));
        painter.setPen(Qt::white);
    } else {
        painter.fillRect(rect(), Theme::inkFaint());
        painter.setPen(Theme::withAlpha(Theme::paper(), 0.9f));
    }
    // One line, shrinking to 70 % of its size before it would be cut.
    const QRect area = rect().adjusted(10, 5, -10, 0);
    // A copy, so that shrinking for this paint leaves the widget's own font at full size.
    QFont font = this->font();
    const double natural = QFontMetricsF(font).horizontalAdvance(text());
    // A title 300 wide in an area of 240 gives 0.8, so 23 becomes 18.4 and is cut to 18 pixels.
    // The factor stops at 0.7, which is 16 pixels, and elision does the rest. The second test
    // avoids dividing by zero for an empty title when the widget is narrower than its margins.
    if (natural > area.width() && natural > 0)
        font.setPixelSize(
            std::max(1, static_cast<int>(sendPixels * std::max(0.7, area.width() / natural))));
    painter.setFont(font);
    painter.drawText(area, Qt::AlignCenter,
                     QFontMetrics(font).elidedText(text(), Qt::ElideRight, area.width()));
}

QString PlanControls::title(std::size_t days, bool working) {
    // Comes before the count, so the title speaks of the roads however many days there are.
    if (working) return QStringLiteral("WORKING OUT THE ROADS\u2026");
    if (days == 0) return QStringLiteral("NOTHING PLANNED YET");
    if (days == 1) return QStringLiteral("PUT THE DAY IN TO SEND");
    return QStringLiteral("PUT ") + QString::number(days) + QStringLiteral(" DAYS IN TO SEND");
}

QString PlanControls::note(std::size_t days) {
    if (days == 0) return {};
    if (days == 1) return QStringLiteral("it becomes a route, with its stops");
    return QStringLiteral("each day becomes a route, with its stops");
}

PlanControls::PlanControls(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    sendPart_ = new QWidget(this);
    auto* column = new QVBoxLayout(sendPart_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    send_ = new PlanSendButton(sendPart_);
    send_->setObjectName(QStringLiteral("putDaysInToSend"));
    connect(send_, &QAbstractButton::clicked, this, [this] { model_.planner().putDaysInToSend(); });
    column->addWidget(send_);
    note_ =
        new PlanLabel({}, look::faceFont(Face::Regular, 10.5), Theme::inkSoft(), false, sendPart_);
    note_->setAlignment(Qt::AlignHCenter);
    column->addWidget(note_, 0, Qt::AlignHCenter);
    layout_->addWidget(sendPart_);
    // Several signals in a row cost one refresh: the first sets pending_ and queues it, the rest
    // return at once.
    auto later = [this] {
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before refreshing, so that a change signalled meanwhile queues another
            // round. The timer is tied to this widget and is dropped if the widget goes first.
            pending_ = false;
            refresh();
        });
    };
    connect(&model_, &AppModel::planChanged, this, later);
    connect(&model_, &AppModel::placesChanged, this, later);
    refresh();
}

void PlanControls::refresh() {
    const kit::Trip* open = model_.planner().openTrip();
    // An open trip wins over the places, even while the map shows them.
    const bool places = model_.drawnMap().state().planShowsPlaces && !open;
    if (places) {
        // Made when first needed, then hidden and shown again. The factory may yield nothing; the
        // footer is then empty, as the send part is hidden all the same.
        if (!places_) {
            places_ =
                ViewSlots::make(ViewSlots::table().placesControls, model_, this, "placesControls");
            if (places_) layout_->addWidget(places_);
        }
        sendPart_->hide();
        if (places_) places_->show();
        return;
    }
    if (places_) places_->hide();
    sendPart_->show();
    // The days come through the core's day memo, which the open trip keeps warm.
    const std::size_t days = open ? open->sharedDays()->size() : 0;
    send_->setText(title(days, model_.planner().state().planWorking));
    send_->setEnabled(days > 0);
    const QString text = note(days);
    note_->setText(text);
    // A hidden label takes no room in the column, so no gap is left under the button.
    note_->setVisible(!text.isEmpty());
}

}  // namespace pathwright::app
