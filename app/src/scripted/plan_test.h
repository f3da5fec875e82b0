// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "scripted/scripted_run.h"

namespace pathwright::app {

/// --plantest: walks the trip planner through a five-stop trip on a given Garmin map, in a
/// scratch folder of its own, and prints 22 checks.
namespace PlanTest {

/// The run: the map (an .img, a .gmapi or .gmap bundle, or a map folder). Gives the status.
int run(const ScriptedRun::Args& args);

/// Day 1 arrives an hour's stay plus its driving minutes after it leaves: exactly with the
/// minutes rounded (halves away from zero), else within 2 minutes of the whole minutes.
bool dayOneArrives(std::int64_t leave, std::int64_t arrive, double drivingSeconds);

/// A split by 3 hours a day: at least three days, none driving more than 3 hours and 2 minutes.
bool splitHolds(std::int64_t days, double longestSeconds);

/// True when `path`, taken lexically, lies below `folder` and no folder between them is a
/// link, so that removing it cannot reach anything outside.
bool removableInside(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace PlanTest

}  // namespace pathwright::app
