// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <optional>

namespace pathwright::app {

class AppModel;

/// The strip along the panel's right edge that drags the panel wider or narrower. It shows a
/// thin signal line under the pointer and while dragged; the width follows every move and is
/// stored once, at release.
class PanelEdge : public QWidget {
    Q_OBJECT
  public:
    static constexpr int stripWidth = 10;

    explicit PanelEdge(AppModel& model, QWidget* parent = nullptr);

    /// The window width that bounds the widest panel.
    void setWindowWidth(double window) { windowWidth_ = window; }
    bool dragging() const { return startWidth_.has_value(); }
    bool lineShown() const { return hovering_ || dragging(); }

    /// The widest width a drag gives in a window this wide: the window less the map's room, within
    /// the panel's narrowest and widest (PanelWidths).
    static double widest(double window);
    /// The width a drag gives from `start`, moved `dx` across, in a window this wide.
    static double dragged(double start, double dx, double window);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    AppModel& model_;
    double windowWidth_ = 0;
    bool hovering_ = false;
    bool pressed_ = false;
    double pressX_ = 0;
    std::optional<double> startWidth_;
};

}  // namespace pathwright::app
