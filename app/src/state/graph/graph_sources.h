// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/app_records.h"
#include "state/graph/graph_records.h"

namespace pathwright::app {

class AppModel;

/// What would be graphed now, in order: the open day's line on PLAN, else each chosen row of
/// the selection's list in its display order; rows that give nothing keep their colour's place.
std::vector<GraphSource> graphSources(const AppModel& model);

/// The PLAN source's id: the trip, the line's count, ends and a hash of the whole line, so a
/// line dragged onto another road with the same count and ends is read anew.
std::string planSourceId(const Uuid& trip, const std::vector<Coordinate>& line);

/// The shortest text that reads back as the same double.
std::string shortestText(double value);

/// A 64-bit FNV-1a hash of the line's coordinates.
std::uint64_t lineHash(const std::vector<Coordinate>& line);

}  // namespace pathwright::app
