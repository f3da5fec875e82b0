// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/stop_editor.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "look/controls.h"
#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "state/app_model.h"
#include "state/planner/planner.h"
#include "trip/trip_words.h"

namespace pathwright::app {
namespace stop_editor_look {

using look::Face;
using look::Theme;

// Builds the editor shown for one stop of a trip and turns its buttons into planner calls. The
// static lines works out from the trip and the day which controls a visit gets and how they read;
// setVisit stores that result in lines_ and applies it to the widgets. Clicks change nothing in
// the widgets themselves: they go to the planner, and the labels follow at the next setVisit. The
// constructor fills the name field but not the stepper or the order buttons' state, so setVisit
// has to be called before the editor is complete.
constexpr int stepMinutes = 15;

// Qt style sheets take the alpha of rgba() as a whole number up to 255, which is what
// QColor::alpha gives. White with an alpha of 140 becomes "rgba(255,255,255,140)".
QString rgba(QColor colour) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

// Disabled order buttons fade as a whole; the button has no disabled look of its own.
void fadeWhenDisabled(QWidget* button) {
    // The effect installed on the button is itself the record of whether it is faded, so repeated
    // calls neither stack effects nor need a flag.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
    if (button->isEnabled()) {
        // Setting a null effect makes the widget delete the one it had, so the pointer must not be
        // used afterwards.
        if (effect) button->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(button);
        // The button owns the effect from here on.
        button->setGraphicsEffect(effect);
    }
    effect->setOpacity(0.35);
}

}  // namespace stop_editor_look

using look::Theme;

// Works from its arguments alone and touches no widget, so setVisit can call it before changing
// anything. Two positions matter: the one in the day decides the stepper, the one in the whole
// trip decides the night, through and order buttons.
StopEditor::Lines StopEditor::lines(const kit::Trip& trip, const kit::TripDay& day,
                                    std::size_t position) {
    Lines lines;
    // A position past the end gives the default Lines: no stepper, no optional texts and both
    // order buttons off.
    if (position >= day.visits.size()) return lines;
    const kit::TripDay::Visit& visit = day.visits[position];
    const kit::TripStop& stop = visit.stop;
    const auto found = std::find_if(trip.stops.begin(), trip.stops.end(),
                                    [&](const kit::TripStop& s) { return s.id == stop.id; });
    // A stop that is not among the trip's stops gets index 0 and is therefore treated like the
    // trip's first stop: no night or through button, and EARLIER off.
    const std::size_t index =
        found == trip.stops.end() ? 0 : static_cast<std::size_t>(found - trip.stops.begin());
    const bool firstOfTrip = index == 0;
    // Adding to the index, rather than subtracting from the size, keeps the unsigned arithmetic
    // from wrapping when the list is empty.
    const bool lastOfTrip = index + 1 == trip.stops.size();
    const bool firstOfDay = position == 0;
    const bool lastOfDay = position + 1 >= day.visits.size();

    // The first visit is tested before the stay, so a day with a single visit gets the leave
    // stepper. The day's last visit and a through stop in mid-day get no stepper at all. In a day
    // of three visits, position 0 steps the leave time, position 1 the stay unless it is a through
    // stop, and position 2 nothing.
    if (firstOfDay) {
        lines.step = Lines::Step::leave;
        // A visit without a leave time of its own starts from the trip's, so the stepper has a
        // number to count from.
        lines.minutes = visit.leave.value_or(trip.leaveAt);
        lines.label = QStringLiteral("LEAVES AT");
        lines.value = QString::fromStdString(kit::TripWords::clock(lines.minutes));
    } else if (!stop.through && !lastOfDay) {
        lines.step = Lines::Step::stay;
        lines.minutes = stop.stayMinutes;
        lines.label = QStringLiteral("STAYS");
        // Zero has its own words instead of going through TripWords::stay.
        lines.value = stop.stayMinutes == 0
                          ? QStringLiteral("no stay")
                          : QString::fromStdString(kit::TripWords::stay(stop.stayMinutes));
    }
    // The trip's two ends can be neither a night nor a through stop, so they get neither button.
    // Of three stops, just the middle one does.
    if (!firstOfTrip && !lastOfTrip) {
        // The text names what a click will do, not the present state: a stop that is a night
        // offers to stop being one.
        lines.night =
            stop.night ? QStringLiteral("NOT A NIGHT") : QStringLiteral("END THE DAY HERE");
        // A night stop gets no through text. The night has to be taken off first, after which the
        // through button comes back.
        if (!stop.night)
            lines.through =
                stop.through ? QStringLiteral("STOP HERE") : QStringLiteral("ONLY PASS THROUGH");
    }
    lines.earlier = !firstOfTrip;
    lines.later = !lastOfTrip;
    return lines;
}

// The initialisers run in the order the members are declared in the class. stepper_ and kind_ must
// stay declared before the labels and buttons that take them as parents, or those would be given
// an uninitialised pointer.
StopEditor::StopEditor(AppModel& model, const kit::TripDay::Visit& visit, QWidget* parent)
    : QWidget(parent),
      model_(model),
      stop_(visit.stop.id),
      nameSeen_(visit.stop.name),
      field_(new QLineEdit(this)),
      nameIt_(new look::InkButton(QStringLiteral("NAME IT"), this)),
      stepper_(new QWidget(this)),
      label_(look::plainLabel({}, look::faceFont(look::Face::DinAlternate, 9.5, 1.3),
                              Theme::inkSoft(), stepper_)),
      down_(new look::OutlineButton(QStringLiteral("−"), stepper_)),
      value_(look::plainLabel({}, look::faceFont(look::Face::DinCondensed, 17), Theme::ink(),
                              stepper_)),
      up_(new look::OutlineButton(QStringLiteral("+"), stepper_)),
      kind_(new QWidget(this)),
      night_(new look::OutlineButton(QStringLiteral("END THE DAY HERE"), kind_)),
      through_(new look::OutlineButton(QStringLiteral("ONLY PASS THROUGH"), kind_)),
      earlier_(new look::OutlineButton(QStringLiteral("▲ EARLIER"), this)),
      later_(new look::OutlineButton(QStringLiteral("▼ LATER"), this)),
      remove_(new look::PlainLabelButton(QStringLiteral("REMOVE"), this)) {
    using namespace stop_editor_look;
    setObjectName(QStringLiteral("stopEditor"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 9, 12, 9);
    column->setSpacing(8);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    field_->setObjectName(QStringLiteral("stopName"));
    field_->setPlaceholderText(QStringLiteral("Name"));
    field_->setFont(look::faceFont(look::Face::DemiBold, 12.5));
    field_->setFixedHeight(24);
    field_->setFrame(false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px "
                                         "solid %3; padding: 0px 6px; }")
                              .arg(rgba(Theme::withAlpha(Qt::white, 0.55f)), rgba(Theme::ink()),
                                   rgba(Theme::withAlpha(Theme::ink(), 0.45f))));
    field_->setText(QString::fromStdString(visit.stop.name));
    nameRow->addWidget(field_, 1);
    nameRow->addWidget(nameIt_);
    column->addLayout(nameRow);
    // Return in the field and a click on the button take the same path. Typing alone changes
    // nothing in the trip.
    connect(field_, &QLineEdit::returnPressed, this, &StopEditor::nameIt);
    connect(nameIt_, &QAbstractButton::clicked, this, &StopEditor::nameIt);

    // The row's layout belongs to stepper_, a widget of its own, so that setVisit can hide the
    // label, both buttons and the value with one call. kind_ below is built the same way.
    auto* stepRow = new QHBoxLayout(stepper_);
    stepRow->setContentsMargins(0, 0, 0, 0);
    stepRow->setSpacing(8);
    label_->setFixedWidth(66);
    value_->setMinimumWidth(58);
    value_->setAlignment(Qt::AlignCenter);
    value_->setContentsMargins(0, 3, 0, 0);
    value_->setObjectName(QStringLiteral("stepValue"));
    stepRow->addWidget(label_);
    stepRow->addWidget(down_);
    stepRow->addWidget(value_);
    stepRow->addWidget(up_);
    stepRow->addStretch(1);
    column->addWidget(stepper_);
    connect(down_, &QAbstractButton::clicked, this, [this] { step(-stepMinutes); });
    connect(up_, &QAbstractButton::clicked, this, [this] { step(stepMinutes); });

    auto* kindRow = new QHBoxLayout(kind_);
    kindRow->setContentsMargins(0, 0, 0, 0);
    kindRow->setSpacing(6);
    kindRow->addWidget(night_);
    kindRow->addWidget(through_);
    kindRow->addStretch(1);
    column->addWidget(kind_);
    // The handlers here and below pass the stop's id rather than a position, so they still name
    // the right stop after the order has changed.
    connect(night_, &QAbstractButton::clicked, this,
            [this] { model_.planner().toggleNight(stop_); });
    connect(through_, &QAbstractButton::clicked, this,
            [this] { model_.planner().toggleThrough(stop_); });

    auto* orderRow = new QHBoxLayout;
    orderRow->setSpacing(6);
    orderRow->addWidget(earlier_);
    orderRow->addWidget(later_);
    orderRow->addStretch(1);
    orderRow->addWidget(remove_);
    column->addLayout(orderRow);
    // The offset is relative: -1 is one place towards the start of the trip and 1 one place
    // towards its end. setVisit disables the button that would lead past an end.
    connect(earlier_, &QAbstractButton::clicked, this,
            [this] { model_.planner().moveStop(stop_, -1); });
    connect(later_, &QAbstractButton::clicked, this,
            [this] { model_.planner().moveStop(stop_, 1); });
    connect(remove_, &QAbstractButton::clicked, this,
            [this] { model_.planner().removeStop(stop_); });
}

// Brings every widget in line with the visit, and can be called again after any change to the
// trip.
void StopEditor::setVisit(const kit::Trip& trip, const kit::TripDay& day, std::size_t position) {
    using namespace stop_editor_look;
    // An editor stays with the stop it was made for. A visit of another stop, or a position
    // outside the day, leaves everything as it was.
    if (position >= day.visits.size() || day.visits[position].stop.id != stop_) return;
    const std::string& name = day.visits[position].stop.name;
    // A name given to the stop while the editor is open (here or from a place) replaces what
    // was typed; the typed text stays through any other change.
    if (name != nameSeen_) {
        nameSeen_ = name;
        field_->setText(QString::fromStdString(name));
    }
    const Lines now = lines(trip, day, position);
    // Read before the flag is set, because the adjustSize at the end depends on it.
    const bool first = !everShown_;
    everShown_ = true;
    lines_ = now;
    stepper_->setVisible(now.step != Lines::Step::none);
    label_->setText(now.label);
    value_->setText(now.value);
    // The whole row hangs on the night text. lines gives a through text only along with a night
    // text, so hiding the row never hides a through button that was wanted.
    kind_->setVisible(now.night.has_value());
    if (now.night) night_->setText(*now.night);
    through_->setVisible(now.through.has_value());
    if (now.through) through_->setText(*now.through);
    // The texts that were just set differ in width, so the layout is told to ask for the buttons'
    // sizes again.
    night_->updateGeometry();
    through_->updateGeometry();
    earlier_->setEnabled(now.earlier);
    later_->setEnabled(now.later);
    // Must come after setEnabled, since the fade is chosen from the button's enabled state at the
    // time of the call.
    fadeWhenDisabled(earlier_);
    fadeWhenDisabled(later_);
    setAccessibleName(QStringLiteral("Editing ") + QString::fromStdString(name));
    // Done once, when the rows that apply are known for the first time. Later calls leave the size
    // to whatever lays the editor out.
    if (first) adjustSize();
}

void StopEditor::nameIt() { model_.planner().renameStop(stop_, field_->text().toStdString()); }

// Sends the new value itself, not the difference, counted from the minutes setVisit last stored. A
// stay of 30 becomes 45 with + and 15 with −. Before the first setVisit the step is none and
// nothing is sent.
void StopEditor::step(int by) {
    const std::int64_t to = lines_.minutes + by;
    if (lines_.step == Lines::Step::leave)
        model_.planner().setLeave(to, stop_);
    else if (lines_.step == Lines::Step::stay)
        model_.planner().setStay(to, stop_);
}

// The tint has the strength StopRow uses for a selected row, so the row and its editor look like
// one block. The line takes up the bottom pixel.
void StopEditor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::withAlpha(Theme::signal(), 0.2f));
    look::Rule::paint(painter, QRectF(0, height() - 1, width(), 1), false,
                      Theme::withAlpha(Theme::ink(), 0.2f));
}

}  // namespace pathwright::app
