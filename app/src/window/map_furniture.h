// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRegion>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace pathwright::app {

class AppModel;
class MapStyleSwitch;
class NoticeCard;

/// What floats over the right of the map: the caption at the top right, and at the bottom
/// right the notice card beside the map buttons (log, graph, place filter, zoom, the base-map
/// switch). It takes clicks only where it draws: a click between its pieces reaches the map.
class MapFurniture : public QWidget {
    Q_OBJECT
  public:
    /// `zoom` gives the drawn map's zoom buttons (the slot's, or the window's own).
    MapFurniture(AppModel& model, bool isSnapshot, std::function<QWidget*(QWidget*)> zoom,
                 QWidget* parent = nullptr);

    void setOnline(bool online);
    /// The window shows the map it draws itself (its zoom buttons come with it).
    void setDrawnMap(bool drawn);
    bool online() const { return online_; }

    /// The buttons shown now, left to right, by object name.
    QStringList buttonNames() const;
    /// Whether the buttons are stacked because they do not fit side by side.
    bool stacked() const { return stacked_; }
    NoticeCard* noticeCard() const { return notice_; }
    MapStyleSwitch* styleSwitch() const { return switch_; }
    QWidget* caption() const { return caption_; }
    /// Where the furniture takes clicks and paints: its shown pieces.
    QRegion drawnRegion() const;
    /// The pieces that cast a shadow on the map, in this widget's coordinates.
    struct Shadowed {
        QRect rect;
        double corner = 0;
        double radius = 0;
        double opacity = 0;
        QPoint offset;
    };
    std::vector<Shadowed> shadows() const;
    /// Places the pieces for the present size (also done on every resize and change).
    void arrange();
    /// Where the wanted pieces lie once they have come in, in this widget's coordinates: the
    /// caption at the top, the notice card and the buttons at the bottom.
    struct Resting {
        std::optional<QRect> caption;
        std::vector<QRect> bottom;
        friend bool operator==(const Resting&, const Resting&) = default;
    };
    const Resting& resting() const { return resting_; }

  signals:
    /// The pieces moved or changed: the layer below repaints their shadows.
    void arranged();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    /// A piece that comes and goes: whether it is wanted, how far in it is (0 to 1).
    struct Entrance {
        bool wanted = false;
        double shown = 0;
        QVariantAnimation* motion = nullptr;
    };
    void slide(Entrance& entrance, QWidget* piece, bool wanted);
    void refresh();

    AppModel& model_;
    const bool isSnapshot_;
    bool online_ = true;
    bool drawnMap_ = false;
    bool stacked_ = false;
    QWidget* caption_ = nullptr;
    NoticeCard* notice_;
    QWidget* log_;
    QWidget* graph_ = nullptr;
    QWidget* placeFilter_ = nullptr;
    QWidget* zoom_ = nullptr;
    std::function<QWidget*(QWidget*)> makeZoom_;
    MapStyleSwitch* switch_;
    std::vector<QWidget*> buttons_;
    QRegion shownRegion_;
    Resting resting_;
    Entrance captionIn_;
    Entrance noticeIn_;
};

}  // namespace pathwright::app
