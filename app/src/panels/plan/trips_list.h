#pragma once

#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "maps/planning_maps.h"
#include "panels/plan/trip_row.h"
#include "support/uuid.h"
#include "trip/trip_records.h"

class QVBoxLayout;

namespace pathwright::app {

class AppModel;
class DashedCard;
class PlanMapSection;

/// Every stored trip as a row, or the card that invites the user to plan one, and under either
/// the map to plan on. Built again once per turn of the event loop after the plan changes; a
/// row's days are worked out only when what they depend on has changed.
class TripsList : public QWidget {
    Q_OBJECT
  public:
    TripsList(AppModel& model, QWidget* parent = nullptr);

    /// Builds the list for the app state now.
    void rebuild();

    const std::vector<TripRow*>& rows() const { return order_; }
    DashedCard* invitation() const { return card_; }
    PlanMapSection* section() const { return section_; }
    /// How many times the days of a trip were asked for, since the list was made.
    std::int64_t daysAsked() const { return daysAsked_; }

    /// What a trip's days are worked out from; the same key gives the same days.
    struct DaysKey {
        struct Leg {
            kit::Uuid from, to;
            std::vector<double> fromAt, toAt;
            double metres = 0;
            std::optional<double> seconds;
            std::size_t points = 0;
            std::optional<std::string> map;
            std::optional<kit::RouteChoice> route;
            friend bool operator==(const Leg&, const Leg&) = default;
        };
        std::vector<kit::TripStop> stops;
        std::vector<Leg> legs;
        std::optional<std::string> firstDay;
        std::int64_t leaveAt = 0;
        std::optional<kit::RouteChoice> route;
        friend bool operator==(const DaysKey&, const DaysKey&) = default;
    };
    static DaysKey daysKey(const kit::Trip& trip);

  private:
    void schedule();
    DashedCard* makeInvitation();

    struct Kept {
        DaysKey key;
        TripRow::Facts facts;
    };
    /// Kept for the process, not the widget: the plan list makes this list anew whenever it
    /// switches layouts, and the days of long trips are slow to work out.
    static std::map<kit::Uuid, Kept>& kept();

    AppModel& model_;
    QVBoxLayout* layout_;
    bool pending_ = false;
    bool built_ = false;
    DashedCard* card_ = nullptr;
    PlanMapSection* section_ = nullptr;
    std::optional<kit::PlanningMap> sectionMap_;
    std::map<kit::Uuid, TripRow*> rowsById_;
    std::vector<TripRow*> order_;
    std::int64_t daysAsked_ = 0;
};

}  // namespace pathwright::app
