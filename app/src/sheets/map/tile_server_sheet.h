// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>

#include "map/web/tile_settings.h"

class QLabel;
class QSpinBox;

namespace pathwright::kit {
class Settings;
}

namespace pathwright::app {
class SheetField;
}

namespace pathwright::map::web {

class TileNetwork;

/// The sheet that sets the tile servers of the web map: the map's and the satellite's address
/// templates, the labels over the satellite, the credit line and the cache's size. A template
/// that is not https (or plain http to this computer) is refused with a sentence; a change of
/// server empties the disk cache.
class TileServerSheet : public QWidget {
    Q_OBJECT

  public:
    TileServerSheet(kit::Settings& settings, TileNetwork& network, QWidget* parent = nullptr);

    /// Shows the sheet window-modal over `over`; `saved` runs after a save.
    static void ask(kit::Settings& settings, TileNetwork& network, QWidget* over,
                    std::function<void()> saved);

    /// Checks and stores the fields; false with the reason shown when a template is refused.
    bool save();
    void emptyCache();
    QString problem() const;

    app::SheetField* mapField() const { return map_; }
    app::SheetField* satelliteField() const { return satellite_; }
    app::SheetField* labelsField() const { return labels_; }
    app::SheetField* attributionField() const { return attribution_; }

  signals:
    void saved();
    void cancelled();

  private:
    kit::Settings& settings_;
    TileNetwork& network_;
    app::SheetField* map_;
    app::SheetField* satellite_;
    app::SheetField* labels_;
    app::SheetField* attribution_;
    QSpinBox* megabytes_;
    QLabel* problem_;
};

}  // namespace pathwright::map::web
