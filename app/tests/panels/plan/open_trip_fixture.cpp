// SPDX-License-Identifier: GPL-3.0-or-later
#include "open_trip_fixture.h"

#include "look/motion.h"
#include "state/planner/planner.h"
#include "testkit/settle.h"

namespace pathwright::app::test {

// Builds the stops, visits and trips that the plan tests share, and keeps a live list on the
// planner's model. Helpers that change the trip settle before they return, so a test can read the
// list at once.
kit::TripStop tableStop(const std::string& name, bool through, std::int64_t stay, bool night) {
    // The point comes from the length of the name, so names of equal length share a point.
    return kit::TripStop(Uuid::random(), name, spot(static_cast<int>(name.size())), through, stay,
                         night);
}

kit::TripDay::Visit tableVisit(const kit::TripStop& stop, std::optional<std::int64_t> arrive,
                               std::optional<std::int64_t> leave) {
    return {stop, arrive, leave};
}

OpenTripTest::OpenTripTest() {
    look::Motion::setEnabled(false);
    list_ = std::make_unique<PlanList>(model);
    list_->resize(400, 900);
    list_->show();
}

OpenTripTest::~OpenTripTest() {
    // The list goes before motion comes back on, so none of its widgets sees the change.
    list_.reset();
    look::Motion::setEnabled(true);
}

void OpenTripTest::tripOf(int stops, const std::vector<int>& nights) {
    std::vector<Coordinate> points;
    for (int i = 0; i < stops; ++i) points.push_back(spot(i));
    tripThrough(points);
    if (!nights.empty())
        model.planner().changeTrip([&](kit::Trip& t) {
            // Indexes are not checked here: each must be below `stops`.
            for (int n : nights) t.stops[static_cast<std::size_t>(n)].night = true;
        });
    settleList();
}

void OpenTripTest::choose(std::size_t stop) {
    const Uuid id = trip().stops.at(stop).id;
    // Sets the stop alone; the open day stays as it was.
    model.planner().edit([&](PlanState& s) { s.planStop = id; });
    settleList();
}

void OpenTripTest::settleList() {
    harness.settle();
    testkit::settle();
}

}  // namespace pathwright::app::test
