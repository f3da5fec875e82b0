// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "support/uuid.h"
#include "trip/trip_records.h"

class QLabel;
class QLineEdit;

namespace pathwright::look {
class InkButton;
class OutlineButton;
class PlainLabelButton;
}  // namespace pathwright::look

namespace pathwright::app {

class AppModel;

/// Under the selected stop's row: its name, when the day leaves or how long the stay is,
/// whether the day ends there or the route only passes through, its place in the order, and
/// REMOVE. Every button is one action of the app state; the editor keeps only the typed name.
class StopEditor : public QWidget {
    Q_OBJECT
  public:
    /// What the editor's lines offer for a visit.
    struct Lines {
        enum class Step { none, leave, stay };
        Step step = Step::none;
        std::int64_t minutes = 0;        ///< the leave time or the stay being stepped
        QString label;                   ///< "LEAVES AT", "STAYS"; empty without a stepper
        QString value;                   ///< the stepper's value as shown
        std::optional<QString> night;    ///< "NOT A NIGHT" or "END THE DAY HERE"
        std::optional<QString> through;  ///< "STOP HERE" or "ONLY PASS THROUGH"
        bool earlier = false;            ///< ▲ EARLIER is enabled
        bool later = false;              ///< ▼ LATER is enabled
    };
    static Lines lines(const kit::Trip& trip, const kit::TripDay& day, std::size_t position);

    /// An editor for the stop of this visit, its field holding the stop's name.
    StopEditor(AppModel& model, const kit::TripDay::Visit& visit, QWidget* parent = nullptr);

    /// Takes the visit anew after a change; a new name of the stop replaces the typed text.
    void setVisit(const kit::Trip& trip, const kit::TripDay& day, std::size_t position);

    const kit::Uuid& stopID() const { return stop_; }
    const Lines& shown() const { return lines_; }
    QLineEdit* nameField() const { return field_; }
    look::InkButton* nameButton() const { return nameIt_; }
    look::OutlineButton* downButton() const { return down_; }
    look::OutlineButton* upButton() const { return up_; }
    QLabel* stepValue() const { return value_; }
    look::OutlineButton* nightButton() const { return night_; }
    look::OutlineButton* throughButton() const { return through_; }
    look::OutlineButton* earlierButton() const { return earlier_; }
    look::OutlineButton* laterButton() const { return later_; }
    look::PlainLabelButton* removeButton() const { return remove_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void nameIt();
    void step(int by);

    AppModel& model_;
    kit::Uuid stop_;
    std::string nameSeen_;
    Lines lines_;
    bool everShown_ = false;
    QLineEdit* field_;
    look::InkButton* nameIt_;
    QWidget* stepper_;
    QLabel* label_;
    look::OutlineButton* down_;
    QLabel* value_;
    look::OutlineButton* up_;
    QWidget* kind_;
    look::OutlineButton* night_;
    look::OutlineButton* through_;
    look::OutlineButton* earlier_;
    look::OutlineButton* later_;
    look::PlainLabelButton* remove_;
};

}  // namespace pathwright::app
