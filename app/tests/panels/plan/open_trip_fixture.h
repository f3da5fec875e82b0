// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../../state/planner/planner_fixture.h"
#include "panels/plan/plan_list.h"
#include "trip/trip_records.h"

namespace pathwright::app::test {

/// A stop for the tables, at a point off any map.
kit::TripStop tableStop(const std::string& name, bool through = false, std::int64_t stay = 0,
                        bool night = false);
/// A visit of that stop at these times.
kit::TripDay::Visit tableVisit(const kit::TripStop& stop, std::optional<std::int64_t> arrive,
                               std::optional<std::int64_t> leave);

/// The planner's world with the PLAN tab's body built on it, motion off.
class OpenTripTest : public PlannerTest {
  protected:
    OpenTripTest();
    ~OpenTripTest() override;

    PlanList& list() { return *list_; }
    /// A trip through n points off any map, the stops at `nights` ending a day, then settled.
    void tripOf(int stops, const std::vector<int>& nights = {});
    /// Selects the stop at this index of the trip and settles.
    void choose(std::size_t stop);
    /// Turns the loop until the list has built again.
    void settleList();

    std::unique_ptr<PlanList> list_;
};

}  // namespace pathwright::app::test
