// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <map>
#include <optional>
#include <vector>

#include "look/keyed_rows.h"
#include "panels/tosend/tosend_texts.h"
#include "state/app_records.h"

class QVBoxLayout;

namespace pathwright::app {
class AppModel;
}

namespace pathwright::app::tosend {

class MapStageRow;
class StageRow;
class StopSetRow;

/// The body of TO SEND: the maps, the routes with their heading, the stop sets and a closing
/// row to add files or clear the list; an invitation to drop a file while the list is empty.
/// Rows are kept by record id, so a change of the lists updates them in place.
class ToSendList : public QWidget {
    Q_OBJECT
  public:
    explicit ToSendList(AppModel& model, QWidget* parent = nullptr);
    ~ToSendList() override;

    /// What is shown now, for tests.
    QWidget* invitation() const { return invitation_; }
    std::optional<QString> mapHeading() const;
    std::optional<RouteHeading> routeHeading() const;
    /// The route heading offers SHOW ALL.
    bool showsAll() const { return showAll_; }
    const std::vector<MapStageRow*>& mapRows() const { return mapRows_.rows(); }
    const std::vector<StageRow*>& stageRows() const { return stageRows_.rows(); }
    const std::vector<StopSetRow*>& stopSetRows() const { return stopSetRows_.rows(); }
    QWidget* closingRow() const { return closing_; }
    /// Shows the state now rather than at the next turn of the event loop.
    void refresh();

  private:
    void placeStrips(bool maps, std::optional<RouteHeading> heading, bool showAll,
                     std::size_t mapCount);
    void cascade(QWidget* row, int position);

    AppModel& model_;
    QVBoxLayout* column_;
    QWidget* invitation_;
    QWidget* mapStrip_ = nullptr;
    std::optional<QString> mapTitle_;
    QWidget* routeStrip_ = nullptr;
    std::optional<RouteHeading> routeHeading_;
    bool showAll_ = false;
    QWidget* closing_;
    look::KeyedRows<Uuid, MapStageRow> mapRows_;
    look::KeyedRows<Uuid, StageRow> stageRows_;
    look::KeyedRows<Uuid, StopSetRow> stopSetRows_;
    bool built_ = false;
};

}  // namespace pathwright::app::tosend
