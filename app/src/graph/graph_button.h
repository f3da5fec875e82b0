// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "look/controls.h"

namespace pathwright::app {

class AppModel;

/// GRAPH among the map buttons: opens or hides the graph; filled with ink while it is open,
/// with signal under the pointer while it is not.
class GraphButton : public look::HoverButton {
  public:
    static constexpr int buttonHeight = 26;

    GraphButton(AppModel& model, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void follow();

    AppModel& model_;
};

}  // namespace pathwright::app
