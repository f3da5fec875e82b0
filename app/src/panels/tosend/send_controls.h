// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QSlider;
class QVBoxLayout;

namespace pathwright::app {
class AppModel;
}

namespace pathwright::app::tosend {

class BeforeSending;
class DestinationPicker;
class SendBar;

/// The footer of TO SEND: the pin spacing (or a watch's course note), what this unit gets of
/// each route, the storage to send to, what must be done first, and the send bar.
class SendControls : public QWidget {
    Q_OBJECT
  public:
    /// The slider counts fives of kilometres, so its steps are the spacing's steps.
    static constexpr int kmPerStep = 5;

    explicit SendControls(AppModel& model, QWidget* parent = nullptr);

    QWidget* pinRow() const { return pinRow_; }
    QSlider* slider() const { return slider_; }
    QLabel* sliderValue() const { return value_; }
    QLabel* courseLine() const { return course_; }
    QLabel* pinNoteLine() const { return pinNote_; }
    DestinationPicker* picker() const { return picker_; }
    BeforeSending* beforeSending() const { return before_; }
    /// The warnings now shown: one per route also elsewhere, then the missing maps'.
    std::vector<QLabel*> warnings() const;
    QLabel* mapWarning() const { return mapWarning_; }
    SendBar* sendBar() const { return bar_; }

  private:
    void refresh();

    AppModel& model_;
    QVBoxLayout* column_;
    QWidget* pinRow_;
    QSlider* slider_;
    QLabel* value_;
    QLabel* course_;
    QLabel* pinNote_;
    DestinationPicker* picker_;
    QWidget* elsewhere_;
    std::vector<std::pair<std::string, std::string>> elsewhereShown_;
    std::vector<QLabel*> elsewhereLines_;
    BeforeSending* before_ = nullptr;
    std::vector<std::string> beforeShown_;
    bool beforeHandheld_ = false;
    QLabel* mapWarning_;
    SendBar* bar_;
};

}  // namespace pathwright::app::tosend
