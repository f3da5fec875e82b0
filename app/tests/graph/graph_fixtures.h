// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <optional>
#include <string>
#include <vector>

#include "state/graph/graph_records.h"
#include "track/track_graph.h"

namespace pathwright::app::test {

/// A profile of evenly spaced samples `step` km apart with these heights (none: a gap) and a
/// speed of 10 km/h each, with its texts.
kit::TrackGraph::Profile graphProfile(const std::string& name,
                                      const std::vector<std::optional<double>>& heights,
                                      double step = 1);

/// A graph track of the profile in the colour.
GraphTrack graphLine(const kit::TrackGraph::Profile& profile, int colorIndex);

/// A band over 0 … xMax km and yMin … yMax with one tick on each axis and a key line per name.
kit::TrackGraph::Band graphAxes(double xMax, double yMin, double yMax,
                                const std::vector<std::string>& keyNames = {});

}  // namespace pathwright::app::test
