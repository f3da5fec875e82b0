// SPDX-License-Identifier: GPL-3.0-or-later
#include "planner_fixture.h"

#include "state/planner/planner.h"
#include "state/planner/trip_saving.h"
#include "testkit/town_map.h"

namespace pathwright::app::test {

// The harness is declared before the model reference, so it exists when the model is asked of it.
// Taking the log here drops the lines of the start, and a test sees only its own.
PlannerTest::PlannerTest() : model(harness.model(false)) {
    model.setTab(Tab::plan);
    harness.takeLog();
}

const kit::Trip& PlannerTest::trip() {
    const kit::Trip* open = model.planner().openTrip();
    // The exception ends the test as failed, so callers can use the reference without a check.
    if (!open) throw std::runtime_error("no trip is open");
    return *open;
}

void PlannerTest::tripThrough(const std::vector<Coordinate>& points, const std::string& name) {
    model.planner().newTrip(name, std::nullopt, 450);
    for (const auto& point : points) {
        model.planner().selectDay(1000);
        model.planner().addStop(point);
        harness.settle();
    }
    harness.settle();
}

std::vector<std::string> PlannerTest::planningLines() {
    std::vector<std::string> lines;
    // Taking the log empties it: lines without the mark are dropped for good, and a second call
    // sees only newer ones.
    for (auto& line : harness.takeLog())
        if (line.find("planning: ") != std::string::npos) lines.push_back(std::move(line));
    return lines;
}

int PlannerTest::containing(const std::vector<std::string>& lines, const std::string& part) {
    // Counts lines, not occurrences; a line holding the part twice counts once.
    int n = 0;
    for (const auto& line : lines)
        if (line.find(part) != std::string::npos) ++n;
    return n;
}

kit::Trip PlannerTest::stored() {
    // The writes asked so far, done: files are written after the edit is shown.
    if (model.planner().state().tripSaving) model.planner().state().tripSaving->finish();
    // Read back from the store, not from the planner's memory, so a missing write shows up as an
    // exception.
    const auto all = model.planner().state().tripStore->all();
    if (all)
        for (const auto& t : *all)
            if (t.id == trip().id) return t;
    throw std::runtime_error("the open trip is not stored");
}

Coordinate spot(int i) { return {45.0, 7.0 + 0.1 * i}; }

Coordinate townAt(double row, double column) {
    return {testkit::town::latOf(row), testkit::town::lonOf(column)};
}

}  // namespace pathwright::app::test
