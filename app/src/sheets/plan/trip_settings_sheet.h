// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>
#include <QWidget>

class QDateEdit;
class QLabel;

namespace pathwright::look {
class CheckSquare;
class InkButton;
}  // namespace pathwright::look

namespace pathwright::app {

class AppModel;
class FastestOrShortest;
class SheetBigButton;
class SheetStepper;

/// The open trip's first day, leave time and way, each written to the trip at once, and the
/// limit of driving a day by which SET THE NIGHTS splits it into days.
class TripSettingsSheet : public QWidget {
    Q_OBJECT
  public:
    TripSettingsSheet(AppModel& model, bool dated, QDate firstDay, double maxHours,
                      QWidget* parent = nullptr);

    /// "5 h", "5.5 h".
    static QString hoursText(double hours);
    /// The way's note under the choice.
    static QString wayNote(bool shorter);

    bool dated() const { return dated_; }
    double maxHours() const { return maxHours_; }
    QLabel* titleLabel() const { return title_; }
    look::CheckSquare* datedBox() const { return datedBox_; }
    QDateEdit* datePicker() const { return picker_; }
    SheetStepper* leaveStepper() const { return leave_; }
    FastestOrShortest* way() const { return way_; }
    QLabel* wayNoteLabel() const { return wayNote_; }
    SheetStepper* hoursStepper() const { return hours_; }
    look::InkButton* setNightsButton() const { return setNights_; }
    SheetBigButton* doneButton() const { return done_; }

    /// Shows the open trip's leave time, way and name again.
    void refresh();

  private:
    void setDated(bool dated);
    void stepLeave(std::int64_t by);
    void stepHours(double by);

    AppModel& model_;
    bool dated_;
    double maxHours_;
    QLabel* title_ = nullptr;
    look::CheckSquare* datedBox_ = nullptr;
    QDateEdit* picker_ = nullptr;
    QLabel* noDate_ = nullptr;
    SheetStepper* leave_ = nullptr;
    FastestOrShortest* way_ = nullptr;
    QLabel* wayNote_ = nullptr;
    SheetStepper* hours_ = nullptr;
    look::InkButton* setNights_ = nullptr;
    SheetBigButton* done_ = nullptr;
};

}  // namespace pathwright::app
