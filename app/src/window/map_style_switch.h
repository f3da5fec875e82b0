// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "state/subsystem_states.h"

namespace pathwright::app {

/// SATELLITE · MAP · the Garmin map's name: the ground of the window's map.
class MapStyleSwitch : public QWidget {
    Q_OBJECT
  public:
    struct Segment {
        QString title;
        QString help;
        BaseMapStyle style;
        bool chosen = false;
    };
    /// The segments for a style and the name of the Garmin map that can be drawn.
    static std::vector<Segment> segments(BaseMapStyle style,
                                         const std::optional<QString>& garminName);

    explicit MapStyleSwitch(std::function<void(BaseMapStyle)> choose, QWidget* parent = nullptr);

    void setState(BaseMapStyle style, std::optional<QString> garminName);
    const std::vector<Segment>& shown() const { return segments_; }
    /// Where the segment lies in the switch.
    QRect segmentRect(int index) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    const std::vector<int>& widths() const;

    std::function<void(BaseMapStyle)> choose_;
    std::vector<Segment> segments_;
    mutable std::vector<int> widths_;
};

}  // namespace pathwright::app
