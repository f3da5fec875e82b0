// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QWidget>
#include <cstdint>

class QDateEdit;
class QLabel;

namespace pathwright::look {
class CheckSquare;
}

namespace pathwright::app {

class AppModel;
class SheetBigButton;
class SheetField;
class SheetStepper;

/// The sheet that starts a trip: a name, a first day (ticked, a week from today) and the time
/// each day leaves. Nothing reaches the app state before MAKE THE TRIP or Return.
class NewTripSheet : public QWidget {
    Q_OBJECT
  public:
    /// `today`: the local calendar date the first day is offered from.
    NewTripSheet(AppModel& model, QWidget* parent = nullptr, QDate today = QDate::currentDate());

    /// The first day offered: seven calendar days on, whatever the clocks do that week.
    static QDate offeredFirstDay(QDate today) { return today.addDays(7); }

    /// Makes the trip and closes the sheet; only the first call does anything.
    void make();

    SheetField* nameField() const { return name_; }
    look::CheckSquare* datedBox() const { return datedBox_; }
    QDateEdit* datePicker() const { return picker_; }
    QLabel* noDateLabel() const { return noDate_; }
    SheetStepper* leaveStepper() const { return leave_; }
    SheetBigButton* cancelButton() const { return cancel_; }
    SheetBigButton* makeButton() const { return make_; }
    bool dated() const { return dated_; }
    std::int64_t leaveAt() const { return leaveAt_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void setDated(bool dated);
    void stepLeave(std::int64_t by);

    AppModel& model_;
    bool dated_ = true;
    std::int64_t leaveAt_ = 450;
    bool made_ = false;
    SheetField* name_ = nullptr;
    look::CheckSquare* datedBox_ = nullptr;
    QDateEdit* picker_ = nullptr;
    QLabel* noDate_ = nullptr;
    SheetStepper* leave_ = nullptr;
    SheetBigButton* cancel_ = nullptr;
    SheetBigButton* make_ = nullptr;
};

}  // namespace pathwright::app
