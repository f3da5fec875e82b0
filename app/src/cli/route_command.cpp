// SPDX-License-Identifier: GPL-3.0-or-later
// --route: a car route through points along the roads of a Garmin map, one line per leg. The
// program's entry runs the same lines without Qt (route_run.h); this is its run on the kit's
// start, when the earlier name's folders still have to move or the arguments are refused.
#include <iostream>

#include "cli/cli.h"
#include "cli/route_run.h"

namespace pathwright::app {

std::string CLI::drivingTime(double seconds) { return route_run::drivingTime(seconds); }

void CLI::route(const Args& args) {
    std::vector<kit::Coordinate> points;
    try {
        points = route_run::points(args);
    } catch (const route_run::UsageFault&) {
        throw UsageError();
    }
    route_run::print(args[0], points, std::cout);
}

}  // namespace pathwright::app
