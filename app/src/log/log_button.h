// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QPainter;

#include "look/controls.h"

namespace pathwright::app {

/// "PROBLEM? SEND THE LOG": the small button over the main window's map that opens the log
/// window. Ink on paper, paper on ink under the pointer.
class LogButton : public look::HoverButton {
  public:
    static constexpr int height = 26;

    explicit LogButton(std::function<void()> openLog, QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void paintFace(QPainter& painter) const;
};

}  // namespace pathwright::app
