// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/places/plan_switch_strip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>

#include "look/controls.h"
#include "look/theme.h"
#include "look/type.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/places.h"
#include "state/planner/planner.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

namespace {

// Runs the strip that switches between trips and places and offers the buttons that fit the face
// shown. Clicks and Esc change the model through SavedPlaces or the planner; the AppModel::changed
// signal then brings refresh, which sets the halves and the buttons' visibility from the state. A
// half therefore does not turn itself on when clicked. The switch is drawn in two layers: the
// strip paints the frame and paper, and the halves paint their titles and the dark ground on top.
const QFont& halfFont() {
    static const QFont font = look::faceFont(Face::DinAlternate, 9.5, 1.3);
    return font;
}

}  // namespace

SwitchHalf::SwitchHalf(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void SwitchHalf::setOn(bool on) {
    // refresh calls this on each model change, so an unchanged half returns early and is not
    // repainted.
    if (on == on_) return;
    on_ = on;
    update();
}

QSize SwitchHalf::sizeHint() const {
    // Measured with the font paintEvent draws with, plus 8 pixels of room on either side: a title
    // 40 wide asks for 56. A different font in one of the two places would clip or misplace the
    // title.
    return {QFontMetrics(halfFont()).horizontalAdvance(text()) + 16, 20};
}

void SwitchHalf::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An off half fills nothing, so the paper that the strip painted beneath it shows through.
    if (on_) painter.fillRect(rect(), Theme::ink());
    painter.setFont(halfFont());
    painter.setPen(on_ ? Theme::paper() : Theme::ink());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

PlanSwitchStrip::PlanSwitchStrip(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 1);
    row->setSpacing(10);

    auto* halves = new QHBoxLayout;
    // The margin of 1 leaves room for the frame and the spacing of 1 for the rule between the
    // halves; the strip's paintEvent relies on both.
    halves->setContentsMargins(1, 1, 1, 1);
    halves->setSpacing(1);
    trips_ = new SwitchHalf(QStringLiteral("TRIPS"), this);
    places_ = new SwitchHalf(QStringLiteral("PLACES"), this);
    halves->addWidget(trips_);
    halves->addWidget(places_);
    row->addLayout(halves);
    row->addStretch();
    stop_ = new look::PlainLabelButton(QStringLiteral("STOP"), this);
    // Two buttons carry the same title in different styles: the ink one stands in for the outlined
    // one while a new place is awaited. refresh never shows both.
    newPlaceWaiting_ = new look::InkButton(QStringLiteral("+ NEW PLACE"), this);
    newPlace_ = new look::OutlineButton(QStringLiteral("+ NEW PLACE"), this);
    newTrip_ = new look::InkButton(QStringLiteral("NEW TRIP"), this);
    for (QWidget* button : {static_cast<QWidget*>(stop_), static_cast<QWidget*>(newPlaceWaiting_),
                            static_cast<QWidget*>(newPlace_), static_cast<QWidget*>(newTrip_)})
        row->addWidget(button);

    connect(trips_, &QAbstractButton::clicked, this,
            [this] { SavedPlaces(model_).showPlaces(false); });
    connect(places_, &QAbstractButton::clicked, this,
            [this] { SavedPlaces(model_).showPlaces(true); });
    // One handler serves all three buttons, as refresh shows STOP and the ink button during the
    // wait and the outlined button outside it.
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(stop_), static_cast<QAbstractButton*>(newPlaceWaiting_),
          static_cast<QAbstractButton*>(newPlace_)})
        connect(button, &QAbstractButton::clicked, this,
                [this] { SavedPlaces(model_).toggleNewPlace(); });
    connect(newTrip_, &QAbstractButton::clicked, this,
            [this] { model_.planner().edit([](PlanState& s) { s.showNewTrip = true; }); });

    // Esc anywhere in the window ends the wait for a click on the map.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut reaches beyond the strip's own focus to its whole window. Its handler does not
    // check newPlaceWaiting first, so stopWaitingForPlace is also called when nothing is awaited.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this,
            [this] { SavedPlaces(model_).stopWaitingForPlace(); });

    connect(&model_, &AppModel::changed, this, &PlanSwitchStrip::refresh);
    refresh();
}

// The width comes from the layout, while the height is held at 38 whichever buttons are visible.
QSize PlanSwitchStrip::sizeHint() const { return {QWidget::sizeHint().width(), 38}; }

void PlanSwitchStrip::refresh() {
    const PlacesState& places = model_.drawnMap().state();
    const bool onPlaces = places.planShowsPlaces;
    trips_->setOn(!onPlaces);
    places_->setOn(onPlaces);
    stop_->setVisible(onPlaces && places.newPlaceWaiting);
    newPlaceWaiting_->setVisible(onPlaces && places.newPlaceWaiting);
    newPlace_->setVisible(onPlaces && !places.newPlaceWaiting);
    // With no trips yet, NEW TRIP stays hidden even on the trips face.
    newTrip_->setVisible(!onPlaces && !model_.planner().state().trips.empty());
}

void PlanSwitchStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The switch's frame, and the ink rule between its halves.
    const QRect halves = trips_->geometry().united(places_->geometry()).adjusted(-1, -1, 1, 1);
    // Ink goes over the whole switch first and paper over each half, so the gap left by the
    // spacing stays as the rule. With the first half at x 15 and 50 wide, it covers 15 to 64, the
    // rule is at 65 and the second half starts at 66.
    painter.fillRect(halves.adjusted(1, 1, -1, -1), Theme::ink());
    painter.fillRect(trips_->geometry(), Theme::paper());
    painter.fillRect(places_->geometry(), Theme::paper());
    QPen frame(Theme::ink(), 1.2);
    frame.setJoinStyle(Qt::MiterJoin);
    painter.setPen(frame);
    // Moved in by half the 1.2 pen width, so the stroke stays inside the rectangle.
    painter.drawRect(QRectF(halves).adjusted(0.6, 0.6, -0.6, -0.6));
    painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::rule());
}

}  // namespace pathwright::app
