// SPDX-License-Identifier: GPL-3.0-or-later
// The route program: `pathwright --route` as the program's entry hands it over (src/front.cpp),
// linked statically with the router and nothing else, so a route costs no shared library's
// loading or pages. It lies beside the program's libraries and is not meant to be run by hand.
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/route_run.h"

int main(int argc, char** argv) {
    namespace route_run = pathwright::app::route_run;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<pathwright::kit::Coordinate> points;
    if (!args.empty() && args[0] == "--route") {
        try {
            points = route_run::points({args.begin() + 1, args.end()});
        } catch (const std::exception&) {
            points.clear();
        }
    }
    // The entry checked the points before handing them over; anything else is a start by hand.
    if (points.empty()) {
        static constexpr char usage[] = "usage: pathwright --route MAP LAT,LON LAT,LON...\n";
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, usage, sizeof usage - 1);
        return 2;
    }
    return route_run::runAsProcess(args[1], points);
}
