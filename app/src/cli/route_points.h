// SPDX-License-Identifier: GPL-3.0-or-later
// The points of --route, read on the standard library alone: the program's entry checks them before
// it hands the run to the route program, which reads them again.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "gpx/track_model.h"

namespace pathwright::app::route_run {

/// Missing or malformed points: the command line's usage error.
class UsageFault : public std::runtime_error {
  public:
    UsageFault() : std::runtime_error("usage") {}
};

/// The points of `--route MAP POINT POINT...` (the arguments after the command name). Throws
/// UsageFault, or std::runtime_error with its sentence for a point off the earth.
std::vector<kit::Coordinate> points(const std::vector<std::string>& args);

}  // namespace pathwright::app::route_run
