// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <array>
#include <optional>

#include "state/app_records.h"

namespace pathwright::app {
class AppModel;
}

namespace pathwright::app::roadbook {

/// The four tabs with their counts. Faded and deaf to clicks while a change is open.
class TabStrip : public QWidget {
    Q_OBJECT
  public:
    static constexpr std::array<Tab, 4> tabs{Tab::toSend, Tab::plan, Tab::onGPS, Tab::history};

    explicit TabStrip(AppModel& model, QWidget* parent = nullptr);

    /// Where the tab lies in the strip.
    QRect tabRect(Tab tab) const;
    /// The width the tab's title and badge take with their padding.
    double labelWidth(Tab tab) const;
    QSize sizeHint() const override { return {404, 38}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    static std::array<double, 4> titleWidths();
    double labelWidth(Tab tab, double titleWidth) const;
    std::array<QRect, 4> tabRects(const std::array<double, 4>& titleWidths) const;

    AppModel& model_;
};

}  // namespace pathwright::app::roadbook
