// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/plan/trip_settings_sheet.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "look/controls.h"
#include "look/paper.h"
#include "look/theme.h"
#include "look/type.h"
#include "sheets/plan/plan_sheet.h"
#include "sheets/plan/sheet_controls.h"
#include "sheets/plan/sheet_dates.h"
#include "state/app_model.h"
#include "state/planner/plan_texts.h"
#include "state/planner/planner.h"
#include "trip/trip_words.h"

namespace pathwright::app {

using look::Face;
using look::Theme;

// Edits the open trip in place: a change of day, leaving time or way goes to the planner at once
// through changeTrip(), so DONE has nothing left to save. The constructor settles the first day,
// builds the controls and then calls refresh(), which copies the name, leaving time and way from
// the trip into the widgets. refresh() runs again on `planChanged` and after this sheet's own
// steps of those values. The date controls are set up from the trip at construction, and the
// driving limit lives in `maxHours_` until SET THE NIGHTS passes it on.
QString TripSettingsSheet::hoursText(double hours) {
    // Whole hours drop the decimal: 8.0 reads "8 h" and 7.5 reads "7.5 h". Halves are exact in a
    // double, so comparing with the floor is reliable for steps of 0.5.
    if (hours == std::floor(hours)) return QString::number(static_cast<long long>(hours)) + " h";
    return QString::asprintf("%.1f h", hours);
}

QString TripSettingsSheet::wayNote(bool shorter) {
    return shorter ? QStringLiteral(
                         "The shortest way by car: fewer kilometres, often more time, "
                         "and smaller roads where they save distance.")
                   : QStringLiteral("The fastest way by car, at the speed of each class of road.");
}

// `dated` and `firstDay` serve as the fallback: they count when there is no open trip or it stores
// no day that can be read.
TripSettingsSheet::TripSettingsSheet(AppModel& model, bool dated, QDate firstDay, double maxHours,
                                     QWidget* parent)
    : QWidget(parent), model_(model), dated_(dated), maxHours_(maxHours) {
    // The trip's own first day, read as the calendar date it stores: no time zone moves it.
    if (const kit::Trip* trip = model_.planner().openTrip(); trip && trip->firstDay) {
        const QDate stored = SheetDates::storedDay(*trip->firstDay);
        // An unreadable stored day leaves the caller's two values standing; a readable one
        // overrides both, even when `dated` came in as false.
        if (stored.isValid()) {
            dated_ = true;
            firstDay = stored;
        }
    }
    // The picker needs a real day even while it is hidden, because ticking the box writes the
    // picker's date into the trip.
    if (!firstDay.isValid()) firstDay = QDate::currentDate();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new PlanSheet(QStringLiteral("PLAN"), 520, this);
    outer->addWidget(sheet);
    QVBoxLayout* rows = sheet->content();

    title_ = new QLabel(sheet);
    SheetDates::style(title_, look::faceFont(Face::DinCondensed, 26, 1.2), Theme::ink());
    title_->setContentsMargins(0, 16, 0, 0);
    rows->addWidget(title_);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(26);
    auto* first = new QVBoxLayout;
    first->setSpacing(0);
    first->addWidget(new SheetLabel(QStringLiteral("FIRST DAY"), sheet));
    auto* dateBox = new QWidget(sheet);
    dateBox->setFixedHeight(30);
    auto* dateRow = new QHBoxLayout(dateBox);
    dateRow->setContentsMargins(0, 0, 0, 0);
    dateRow->setSpacing(10);
    // Uses `dated_` as settled above, which is why the trip is read before any control is built.
    datedBox_ = new look::CheckSquare(dated_, dateBox);
    datedBox_->setObjectName(QStringLiteral("dated"));
    connect(datedBox_, &QAbstractButton::clicked, this, [this] { setDated(!dated_); });
    {
        // The first value is the trip's own: setting it is no edit.
        picker_ = SheetDates::picker(QDate(), dateBox);
        const QSignalBlocker quiet(picker_);
        picker_->setDate(firstDay);
    }
    connect(picker_, &QDateEdit::dateChanged, this, [this](QDate date) {
        // While the box is unticked the trip has no first day, and a change in the hidden picker
        // must not give it one.
        if (!dated_) return;
        model_.planner().changeTrip(
            [text = dayText(date)](kit::Trip& trip) { trip.firstDay = text; });
    });
    noDate_ = new QLabel(QStringLiteral("no date yet"), dateBox);
    SheetDates::style(noDate_, look::faceFont(Face::Regular, 13), Theme::inkSoft());
    dateRow->addWidget(datedBox_);
    dateRow->addWidget(picker_);
    dateRow->addWidget(noDate_);
    // Set directly and not through setDated(), which would also write to the trip and turn opening
    // the sheet into an edit.
    picker_->setVisible(dated_);
    noDate_->setVisible(!dated_);
    first->addWidget(dateBox, 0, Qt::AlignLeft);
    columns->addLayout(first);

    auto* second = new QVBoxLayout;
    second->setSpacing(0);
    second->addWidget(new SheetLabel(QStringLiteral("EACH DAY LEAVES AT"), sheet));
    // Left empty here, since the refresh() at the end of the constructor fills in the time. The
    // `false` given to the way control below is provisional in the same manner.
    leave_ = new SheetStepper({}, sheet);
    leave_->setObjectName(QStringLiteral("leaveAt"));
    connect(leave_, &SheetStepper::down, this, [this] { stepLeave(-15); });
    connect(leave_, &SheetStepper::up, this, [this] { stepLeave(15); });
    second->addWidget(leave_, 0, Qt::AlignLeft);
    columns->addLayout(second);

    auto* third = new QVBoxLayout;
    third->setSpacing(0);
    third->addWidget(new SheetLabel(QStringLiteral("THE WAY"), sheet));
    auto* wayBox = new QWidget(sheet);
    wayBox->setFixedHeight(30);
    auto* wayRow = new QHBoxLayout(wayBox);
    wayRow->setContentsMargins(0, 0, 0, 0);
    way_ = new FastestOrShortest(false, wayBox);
    wayRow->addWidget(way_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // The control does not mark the clicked half itself. The choice is written to the trip first,
    // and refresh() then sets the halves and the note from what the trip holds.
    connect(way_, &FastestOrShortest::choose, this, [this](bool shorter) {
        model_.planner().changeTrip([shorter](kit::Trip& trip) { trip.setShorter(shorter); });
        refresh();
    });
    third->addWidget(wayBox, 0, Qt::AlignLeft);
    columns->addLayout(third);
    columns->addStretch(1);
    rows->addLayout(columns);

    wayNote_ = new QLabel(sheet);
    SheetDates::style(wayNote_, look::faceFont(Face::Regular, 12), Theme::inkSoft());
    wayNote_->setWordWrap(true);
    wayNote_->setContentsMargins(0, 8, 0, 0);
    rows->addWidget(wayNote_);

    auto* heading = new QLabel(QStringLiteral("WORK OUT THE DAYS"), sheet);
    SheetDates::style(heading, look::faceFont(Face::DinCondensed, 19, 1.4), Theme::ink());
    heading->setContentsMargins(0, 22, 0, 0);
    rows->addWidget(heading);
    rows->addSpacing(2);
    rows->addWidget(new look::Rule(false, Theme::withAlpha(Theme::ink(), 0.25f), 1, sheet));

    auto* limit = new QHBoxLayout;
    limit->setContentsMargins(0, 10, 0, 0);
    limit->setSpacing(12);
    auto* atMost = new QLabel(QStringLiteral("At most"), sheet);
    SheetDates::style(atMost, look::faceFont(Face::Regular, 13), Theme::ink());
    // Given its text here because refresh() does not touch it: the limit belongs to the sheet, not
    // to the trip.
    hours_ = new SheetStepper(hoursText(maxHours_), sheet);
    hours_->setObjectName(QStringLiteral("maxHours"));
    connect(hours_, &SheetStepper::down, this, [this] { stepHours(-0.5); });
    connect(hours_, &SheetStepper::up, this, [this] { stepHours(0.5); });
    auto* ofDriving = new QLabel(QStringLiteral("of driving a day"), sheet);
    SheetDates::style(ofDriving, look::faceFont(Face::Regular, 13), Theme::ink());
    setNights_ = new look::InkButton(QStringLiteral("SET THE NIGHTS"), sheet);
    setNights_->setObjectName(QStringLiteral("setTheNights"));
    // `maxHours_` is read at the click, not when the connection is made: a limit stepped down
    // twice from 8 is passed as 7.
    connect(setNights_, &QAbstractButton::clicked, this,
            [this] { model_.planner().splitIntoDays(maxHours_); });
    limit->addWidget(atMost);
    limit->addWidget(hours_);
    limit->addWidget(ofDriving);
    limit->addStretch(1);
    limit->addWidget(setNights_);
    rows->addLayout(limit);

    auto* note = new QLabel(
        QStringLiteral("Each day ends at the last of your places it reaches within that time. "
                       "Where one stretch is longer than a day, a night is put on the road itself, "
                       "for you to move to somewhere to sleep. The nights you set by hand are "
                       "replaced."),
        sheet);
    SheetDates::style(note, look::faceFont(Face::Regular, 12), Theme::inkSoft());
    note->setWordWrap(true);
    note->setContentsMargins(0, 10, 0, 0);
    rows->addWidget(note);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 20, 0, 0);
    buttons->addStretch(1);
    done_ = new SheetBigButton(QStringLiteral("DONE"), true, sheet);
    done_->setObjectName(QStringLiteral("done"));
    // Only closes the sheet. The edits reached the planner as they were made, so there is nothing
    // to confirm or take back.
    connect(done_, &QAbstractButton::clicked, this,
            [this] { model_.planner().edit([](PlanState& s) { s.showTripSettings = false; }); });
    buttons->addWidget(done_);
    rows->addLayout(buttons);

    // Connected after the controls are built, because refresh() uses the title, stepper, way
    // control and note without checking them for null.
    connect(&model_, &AppModel::planChanged, this, &TripSettingsSheet::refresh);
    refresh();
}

// Goes one way, from the trip to the widgets. The setters it calls on the stepper and the way
// control emit nothing, so running it on `planChanged` does not cause another change.
void TripSettingsSheet::refresh() {
    const kit::Trip* trip = model_.planner().openTrip();
    // With no open trip the sheet still has something to show: the title "TRIP", the usual leaving
    // time and the fastest way.
    title_->setText(trip ? QString::fromStdString(trip->name).toUpper() : QStringLiteral("TRIP"));
    leave_->setValue(QString::fromStdString(
        kit::TripWords::clock(trip ? trip->leaveAt : kit::Trip::usualLeaveAt)));
    const bool shorter = trip && trip->shorter();
    way_->setShorter(shorter);
    wayNote_->setText(wayNote(shorter));
}

// Changes the trip as well as the look, so it is meant for the user's click and not for setting up
// the sheet.
void TripSettingsSheet::setDated(bool dated) {
    dated_ = dated;
    datedBox_->setIsOn(dated);
    picker_->setVisible(dated);
    noDate_->setVisible(!dated);
    // Unticking clears the trip's day but leaves the picker's date alone, so ticking again stores
    // that same day once more.
    if (dated)
        model_.planner().changeTrip(
            [text = dayText(picker_->date())](kit::Trip& trip) { trip.firstDay = text; });
    else
        model_.planner().changeTrip([](kit::Trip& trip) { trip.firstDay.reset(); });
}

void TripSettingsSheet::stepLeave(std::int64_t by) {
    // From the time shown, which is the open trip's.
    const kit::Trip* trip = model_.planner().openTrip();
    // The same fallback as in refresh(), so a step starts from the figure on screen even when no
    // trip is open.
    const std::int64_t shown = trip ? trip->leaveAt : kit::Trip::usualLeaveAt;
    // Minutes from midnight, held between 0:00 and 23:45. A time off the quarter hour keeps its
    // offset until it meets a bound: 452 steps up to 467, while 1420 stops at 1425.
    const std::int64_t next = std::clamp<std::int64_t>(shown + by, 0, 1425);
    model_.planner().changeTrip([next](kit::Trip& t) { t.leaveAt = next; });
    // Shows the time as the trip now holds it, which is also where the next step starts.
    refresh();
}

void TripSettingsSheet::stepHours(double by) {
    // Holds the limit between 1 and 14 hours: from 1.0 a step down gives 0.5 and is put back to
    // 1.0. The nights already in the trip stay as they are until SET THE NIGHTS is pressed.
    maxHours_ = std::clamp(maxHours_ + by, 1.0, 14.0);
    // Written here because no refresh() follows for this value.
    hours_->setValue(hoursText(maxHours_));
}

}  // namespace pathwright::app
