// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <optional>

#include "state/app_records.h"

namespace pathwright::app {

class AppModel;

/// The dark one-line strip over the map for a preview that carries one: its title and text,
/// with an amber bar for a caution and a signal one otherwise. It keeps its content's size.
class ChangeStrip : public QWidget {
    Q_OBJECT
  public:
    ChangeStrip(AppModel& model, QWidget* parent = nullptr);
    /// Shows this strip (none: nothing) instead of following the app state.
    void setStrip(std::optional<Preview::Strip> strip);
    const std::optional<Preview::Strip>& strip() const { return strip_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void follow();

    AppModel& model_;
    std::optional<Preview::Strip> strip_;
};

}  // namespace pathwright::app
