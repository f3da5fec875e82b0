// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "look/keyed_rows.h"
#include "maps/planning_maps.h"
#include "panels/plan/trip_row.h"
#include "support/uuid.h"

class QVBoxLayout;

namespace pathwright::app {

class AppModel;
class DashedCard;
class PlanMapSection;
class TripDaysCache;

/// Every stored trip as a row, or the card that invites the user to plan one, and under either
/// the map to plan on. Built again once per turn of the event loop after the plan changes; a
/// row shows its name at once and the figures of its days when they arrive from the worker.
class TripsList : public QWidget {
    Q_OBJECT
  public:
    TripsList(AppModel& model, QWidget* parent = nullptr);

    /// Builds the list for the app state now.
    void rebuild();

    const std::vector<TripRow*>& rows() const { return order_; }
    DashedCard* invitation() const { return card_; }
    PlanMapSection* section() const { return section_; }
    /// How many trips' days were handed to the worker, since the app state was made.
    std::int64_t daysAsked() const;

  private:
    void schedule();
    DashedCard* makeInvitation();

    void showArrived(const std::vector<kit::Uuid>& trips);

    AppModel& model_;
    TripDaysCache& days_;
    QVBoxLayout* layout_;
    bool pending_ = false;
    bool built_ = false;
    DashedCard* card_ = nullptr;
    PlanMapSection* section_ = nullptr;
    std::optional<kit::PlanningMap> sectionMap_;
    look::KeyedRows<kit::Uuid, TripRow> rowsById_;
    std::vector<TripRow*> order_;
};

}  // namespace pathwright::app
