// SPDX-License-Identifier: GPL-3.0-or-later
// The child of the road benchmarks' memory comparison: `IMG LAT LON LAT LON` opens the map,
// routes once and prints the length; the exit status says whether it routed. It links the
// router and nothing else (no benchmark library, no test kit), so its peak is what a program
// that only routes would need, beside routino-router's whole query.
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "route/road_map.h"

int main(int argc, char** argv) {
    using namespace pathwright::roads;
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s IMG LAT LON LAT LON\n", argv[0]);
        return 2;
    }
    double at[4];
    for (int i = 0; i < 4; ++i) at[i] = std::strtod(argv[2 + i], nullptr);
    auto map = RoadMap::open(argv[1]);
    if (!map) {
        std::fprintf(stderr, "%s\n", map.error().text().c_str());
        return 1;
    }
    auto leg = map->route(at[0], at[1], at[2], at[3]);
    if (!std::holds_alternative<Leg>(leg)) {
        std::fprintf(stderr, "%s\n", textOf(std::get<NoRoute>(leg)));
        return 1;
    }
    std::printf("%.1f m\n", std::get<Leg>(leg).metres);
    return 0;
}
