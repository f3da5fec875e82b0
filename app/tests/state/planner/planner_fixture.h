// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../app_harness.h"
#include "state/app_model.h"
#include "state/planner/planner.h"
#include "testkit/mkgmap_map.h"
#include "testkit/town_map.h"

namespace pathwright::app::test {

/// A model on the plan tab of a fresh home, made without monitoring (loadPlan is called by
/// the tests that need it).
class PlannerTest : public ::testing::Test {
  protected:
    PlannerTest();

    /// The open trip; fails the test when none is open.
    const kit::Trip& trip();
    /// A new trip with stops at these points, opened, with its legs worked out.
    void tripThrough(const std::vector<Coordinate>& points, const std::string& name = "Cape");
    /// The log lines since the last take that begin with "planning: ".
    std::vector<std::string> planningLines();
    /// How many lines of `lines` hold `part`.
    static int containing(const std::vector<std::string>& lines, const std::string& part);
    /// The trip file of the open trip as stored, once the writes asked so far are done.
    kit::Trip stored();

    AppHarness harness;
    AppModel& model;
};

/// The town map built by mkgmap, as its gmapsupp.img; skips without mkgmap.
#define PW_TOWN_MAP_OR_SKIP(name)                                                            \
    const auto name##Folder = ::pathwright::testkit::town::townMap();                        \
    if (!name##Folder) {                                                                     \
        if (::pathwright::testkit::mkgmapAvailable()) FAIL() << "mkgmap could not build it"; \
        GTEST_SKIP() << "mkgmap or java is not installed";                                   \
    }                                                                                        \
    const std::filesystem::path name = *name##Folder / "gmapsupp.img"

/// A point off any map, `i` tenths of a degree east of the first.
Coordinate spot(int i);

/// A point of the town's grid (row, column).
Coordinate townAt(double row, double column);

}  // namespace pathwright::app::test
