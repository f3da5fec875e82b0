// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace pathwright::look {
class InkButton;
class OutlineButton;
class PlainLabelButton;
}  // namespace pathwright::look

namespace pathwright::app {

class AppModel;

/// One half of the TRIPS | PLACES switch: its title, paper on ink while on.
class SwitchHalf : public QAbstractButton {
    Q_OBJECT
  public:
    SwitchHalf(const QString& title, QWidget* parent);
    bool on() const { return on_; }
    void setOn(bool on);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool on_ = false;
};

/// The strip at the top of the PLAN tab while no trip is open: the TRIPS | PLACES switch, and
/// on the right NEW TRIP or the new-place buttons. Esc ends the wait for a new place.
class PlanSwitchStrip : public QWidget {
    Q_OBJECT
  public:
    PlanSwitchStrip(AppModel& model, QWidget* parent = nullptr);

    SwitchHalf* tripsHalf() const { return trips_; }
    SwitchHalf* placesHalf() const { return places_; }
    look::PlainLabelButton* stopButton() const { return stop_; }
    look::InkButton* waitingNewPlaceButton() const { return newPlaceWaiting_; }
    look::OutlineButton* newPlaceButton() const { return newPlace_; }
    look::InkButton* newTripButton() const { return newTrip_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    AppModel& model_;
    SwitchHalf* trips_ = nullptr;
    SwitchHalf* places_ = nullptr;
    look::PlainLabelButton* stop_ = nullptr;
    look::InkButton* newPlaceWaiting_ = nullptr;
    look::OutlineButton* newPlace_ = nullptr;
    look::InkButton* newTrip_ = nullptr;
};

}  // namespace pathwright::app
