// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph_fixtures.h"

#include <fmt/format.h>

namespace pathwright::app::test {

// Builds small, predictable track-graph records by hand, so that a test sets the heights and
// ranges itself. A profile made here can be handed to graphLine, which wraps a copy as a coloured
// track whose id comes from the profile's name. graphAxes makes its band apart from both, so its
// ranges are the caller's and are not worked out from a profile.
kit::TrackGraph::Profile graphProfile(const std::string& name,
                                      const std::vector<std::optional<double>>& heights,
                                      double step) {
    kit::TrackGraph::Profile p;
    p.name = name;
    p.heights = true;
    p.times = true;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        kit::TrackGraph::Sample s;
        s.km = double(i) * step;
        s.lat = 46.9 + 0.001 * double(i);
        s.lon = 7.45;
        s.ele = heights[i];
        s.kmh = 10;
        s.kmText = fmt::format("{:.1f} KM", s.km);
        s.heightText = heights[i] ? fmt::format("{:.0f} M", *heights[i]) : "";
        s.speedText = "10.0 KM/H";
        p.samples.push_back(s);
    }
    // The length counts the gaps between samples: three heights 0.5 km apart give 1 km. The empty
    // check is needed because size() - 1 is unsigned and would wrap to a huge number.
    p.km = heights.empty() ? 0 : double(heights.size() - 1) * step;
    p.points = std::int64_t(heights.size());
    return p;
}

GraphTrack graphLine(const kit::TrackGraph::Profile& profile, int colorIndex) {
    return {"t:" + profile.name, profile.name, colorIndex, profile};
}

kit::TrackGraph::Band graphAxes(double xMax, double yMin, double yMax,
                                const std::vector<std::string>& keyNames) {
    kit::TrackGraph::Band band;
    band.title = "HEIGHTS";
    band.xMax = xMax;
    band.yMin = yMin;
    band.yMax = yMax;
    band.xTicks = {{xMax / 2, fmt::format("{:g} KM", xMax / 2)}};
    band.yTicks = {{(yMin + yMax) / 2, fmt::format("{:g} M", (yMin + yMax) / 2)}};
    for (const auto& name : keyNames) band.key.push_back({name, "3.0 km"});
    return band;
}

}  // namespace pathwright::app::test
