// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/plan/new_trip_sheet.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "look/controls.h"
#include "look/theme.h"
#include "look/type.h"
#include "sheets/plan/plan_sheet.h"
#include "sheets/plan/sheet_controls.h"
#include "sheets/plan/sheet_dates.h"
#include "state/app_model.h"
#include "state/planner/planner.h"
#include "trip/trip_words.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

// Gathers a name, an optional first day and a leaving time for a new trip, and hands them to the
// planner in a single call. Ticking the box or stepping the time changes only this sheet's members
// and widgets; the planner hears of them when make() runs. CANCEL and make() both close the sheet
// by clearing `showNewTrip` through a planner edit, not by hiding the widget here. The members
// `dated_` and `leaveAt_` hold the truth, and the controls are set from them after each change.
NewTripSheet::NewTripSheet(AppModel& model, QWidget* parent, QDate today)
    : QWidget(parent), model_(model) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new PlanSheet(QStringLiteral("PLAN"), 480, this);
    outer->addWidget(sheet);
    QVBoxLayout* rows = sheet->content();

    auto* title = new QLabel(QStringLiteral("NEW TRIP"), sheet);
    SheetDates::style(title, look::faceFont(Face::DinCondensed, 26, 1.2), Theme::ink());
    title->setContentsMargins(0, 16, 0, 0);
    rows->addWidget(title);
    rows->addWidget(new SheetLabel(QStringLiteral("NAME"), sheet));
    name_ = new SheetField(QStringLiteral("West coast to Ai-Ais"), sheet);
    name_->setObjectName(QStringLiteral("tripName"));
    connect(name_, &QLineEdit::returnPressed, this, &NewTripSheet::make);
    rows->addWidget(name_);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(26);
    auto* first = new QVBoxLayout;
    first->setSpacing(0);
    first->addWidget(new SheetLabel(QStringLiteral("FIRST DAY"), sheet));
    auto* dateRow = new QHBoxLayout;
    dateRow->setSpacing(10);
    // Drawn ticked because `dated_` starts out true; the two have to begin equal, since a click
    // flips `dated_` without asking the box.
    datedBox_ = new look::CheckSquare(true, sheet);
    datedBox_->setObjectName(QStringLiteral("dated"));
    connect(datedBox_, &QAbstractButton::clicked, this, [this] { setDated(!dated_); });
    // With today at 3 March the picker opens on 10 March.
    picker_ = SheetDates::picker(offeredFirstDay(today), sheet);
    noDate_ = new QLabel(QStringLiteral("no date yet"), sheet);
    SheetDates::style(noDate_, look::faceFont(Face::Regular, 13), Theme::inkSoft());
    // Starts hidden to match the ticked box: of the picker and this text, one shows at a time.
    noDate_->hide();
    dateRow->addWidget(datedBox_);
    dateRow->addWidget(picker_);
    dateRow->addWidget(noDate_);
    auto* dateBox = new QWidget(sheet);
    // The picker is 26 high and the text that replaces it has its own height; the fixed box keeps
    // the rows below from moving when they swap.
    dateBox->setFixedHeight(30);
    dateRow->setContentsMargins(0, 0, 0, 0);
    dateBox->setLayout(dateRow);
    first->addWidget(dateBox, 0, Qt::AlignLeft);
    columns->addLayout(first);
    auto* second = new QVBoxLayout;
    second->setSpacing(0);
    second->addWidget(new SheetLabel(QStringLiteral("EACH DAY LEAVES AT"), sheet));
    leave_ = new SheetStepper(QString::fromStdString(kit::TripWords::clock(leaveAt_)), sheet);
    leave_->setObjectName(QStringLiteral("leaveAt"));
    connect(leave_, &SheetStepper::down, this, [this] { stepLeave(-15); });
    connect(leave_, &SheetStepper::up, this, [this] { stepLeave(15); });
    second->addWidget(leave_, 0, Qt::AlignLeft);
    columns->addLayout(second);
    columns->addStretch(1);
    rows->addLayout(columns);

    auto* note = new QLabel(
        QStringLiteral("Then click the map: where the trip starts, and each place after that. The "
                       "app works out the roads, how far and how long. A day can leave at another "
                       "time, and the days can be worked out for you once the places are in (TRIP "
                       "SETTINGS)."),
        sheet);
    SheetDates::style(note, look::faceFont(Face::Regular, 12), Theme::inkSoft());
    note->setWordWrap(true);
    note->setContentsMargins(0, 16, 0, 0);
    rows->addWidget(note);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 20, 0, 0);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    cancel_ = new SheetBigButton(QStringLiteral("CANCEL"), false, sheet);
    cancel_->setObjectName(QStringLiteral("cancel"));
    // `true` fills the button and also makes it the dialog's default, so Return can arrive here as
    // a click as well as through the name field.
    make_ = new SheetBigButton(QStringLiteral("MAKE THE TRIP"), true, sheet);
    make_->setObjectName(QStringLiteral("makeTheTrip"));
    // Only the flag changes: the name, date and time on the sheet are not passed on.
    connect(cancel_, &QAbstractButton::clicked, this,
            [this] { model_.planner().edit([](PlanState& s) { s.showNewTrip = false; }); });
    connect(make_, &QAbstractButton::clicked, this, &NewTripSheet::make);
    buttons->addWidget(cancel_);
    buttons->addWidget(make_);
    rows->addLayout(buttons);
}

// Asks for focus twice, once directly and once from the event loop. The field is the timer's
// context object, so the queued call is dropped if the field is destroyed before it runs.
void NewTripSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The dialog gives focus to its first child after it shows; the name takes it after that.
    QTimer::singleShot(0, name_, [field = name_] { field->setFocus(Qt::OtherFocusReason); });
    name_->setFocus(Qt::OtherFocusReason);
}

// Brings the box, the picker and the "no date yet" text in line with `dated_`. Nothing is sent to
// the planner; make() reads `dated_` later to decide whether the picker's date counts.
void NewTripSheet::setDated(bool dated) {
    dated_ = dated;
    datedBox_->setIsOn(dated);
    // The date stays in the picker while it is hidden, so ticking again shows it once more.
    picker_->setVisible(dated);
    noDate_->setVisible(!dated);
}

void NewTripSheet::stepLeave(std::int64_t by) {
    // In minutes from midnight, 450 is 7:30 and 1425 is 23:45. Both bounds are multiples of 15, so
    // steps from 450 stay on the quarter hours; one more step up from 1425 gives 1440 and is held
    // at 1425.
    leaveAt_ = std::clamp<std::int64_t>(leaveAt_ + by, 0, 1425);
    leave_->setValue(QString::fromStdString(kit::TripWords::clock(leaveAt_)));
}

void NewTripSheet::make() {
    // Return reaches both the field and the dialog's default button: one trip for one press.
    if (made_) return;
    // Set before the planner is called, so a second call arriving while the first still runs also
    // returns early. It is not set back: one sheet makes one trip.
    made_ = true;
    // An unticked box sends no date, although the hidden picker still holds one. The name goes as
    // typed, and an empty one is not refused here.
    model_.planner().newTrip(name_->text().toStdString(),
                             dated_ ? std::optional<QDate>(picker_->date()) : std::nullopt,
                             leaveAt_);
    // The same closing edit as CANCEL, made once the trip has been asked for.
    model_.planner().edit([](PlanState& s) { s.showNewTrip = false; });
}

}  // namespace pathwright::app
