// SPDX-License-Identifier: GPL-3.0-or-later
// The route check of a 1000 km, 150-point calculated route against a 20000-point planned line:
// route_check::check called bare and check.route through pw_call, against a plain loop that
// measures every point of the route path against every segment of the whole line and back
// (the same flat distance, no sampling).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <numbers>
#include <random>
#include <string>

#include "check/route_check.h"
#include "model/geo.h"
#include "model/model_json.h"
#include "pathwright.h"

namespace {

namespace model = pathwright::core::model;
namespace route_check = pathwright::core::route_check;
using model::Coordinate;

constexpr int kLinePoints = 20000;
constexpr int kRoutePoints = 150;
constexpr double kLineKm = 1000;

// A wandering line heading east.
std::vector<Coordinate> plannedLine() {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> wobble(-0.4, 0.4);
    std::vector<Coordinate> line;
    line.reserve(kLinePoints);
    const double step = kLineKm / kLinePoints / 111.195;
    double lat = 46, lon = 2;
    for (int i = 0; i < kLinePoints; ++i) {
        line.push_back({lat, lon});
        lat += step * wobble(random);
        lon += step * 1.35;
    }
    return line;
}

// The unit's route: 150 points on the line, its road along the line 50 m aside, every tenth leg
// swinging 3 km out so the legs are searched for strays.
model::Route calculatedRoute(const std::vector<Coordinate>& line) {
    model::Route route{"Bench", {}};
    const int every = (kLinePoints - 1) / (kRoutePoints - 1);
    for (int k = 0; k < kRoutePoints; ++k) {
        const int at = k == kRoutePoints - 1 ? kLinePoints - 1 : k * every;
        model::RoutePoint point{
            line[static_cast<std::size_t>(at)], "", model::RoutePointKind::via, {}};
        if (k + 1 < kRoutePoints) {
            const int to = k + 2 == kRoutePoints ? kLinePoints - 1 : (k + 1) * every;
            for (int i = at + 1; i < to; ++i) {
                const double swing =
                    k % 10 == 5 ? 0.027 * std::sin(std::numbers::pi * (i - at) / (to - at)) : 0;
                const Coordinate& c = line[static_cast<std::size_t>(i)];
                point.calculated.push_back({c.lat + 0.00045 + swing, c.lon});
            }
        }
        route.points.push_back(std::move(point));
    }
    return route;
}

// The flat distance from a point to the nearest segment of a line, every segment tested.
double plainDistanceKm(const Coordinate& p, const std::vector<Coordinate>& line) {
    const double lonScale = 111.32 * std::cos(p.lat * std::numbers::pi / 180);
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < line.size(); ++i) {
        const double ax = (line[i - 1].lat - p.lat) * 110.57;
        const double ay = (line[i - 1].lon - p.lon) * lonScale;
        const double dx = (line[i].lat - p.lat) * 110.57 - ax;
        const double dy = (line[i].lon - p.lon) * lonScale - ay;
        const double length2 = dx * dx + dy * dy;
        const double t = length2 == 0 ? 0 : std::clamp(-(ax * dx + ay * dy) / length2, 0.0, 1.0);
        const double x = ax + t * dx;
        const double y = ay + t * dy;
        best = std::min(best, x * x + y * y);
    }
    return std::sqrt(best);
}

struct Fixture {
    std::vector<Coordinate> line = plannedLine();
    model::Route route = calculatedRoute(line);
    std::vector<Coordinate> path = route.path();
    std::string arguments =
        nlohmann::json{{"route", model::toJson(route)}, {"line", model::toJson(line)}}.dump();
};

const Fixture& fixture() {
    static const Fixture made;
    return made;
}

void CheckBare(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        auto checked = route_check::check(f.route, f.line);
        benchmark::DoNotOptimize(checked);
    }
    const auto checked = route_check::check(f.route, f.line);
    state.counters["pathPoints"] = static_cast<double>(f.path.size());
    state.counters["strays"] = static_cast<double>(checked->strays.size());
    state.counters["strayKm"] = checked->strayKm;
}
BENCHMARK(CheckBare)->Unit(benchmark::kMillisecond);

void CheckThroughPwCall(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        char* error = nullptr;
        char* answer = pw_call("check.route", f.arguments.c_str(), &error);
        benchmark::DoNotOptimize(answer);
        if (error) state.SkipWithError(error);
        rd_string_free(answer);
        rd_string_free(error);
    }
}
BENCHMARK(CheckThroughPwCall)->Unit(benchmark::kMillisecond);

// The baseline: stray and missed distances by a plain loop over every segment, both ways.
void PlainLoopOverEverySegment(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        double stray = 0;
        for (const Coordinate& p : f.path) stray = std::max(stray, plainDistanceKm(p, f.line));
        double missed = 0;
        for (const Coordinate& p : f.line) missed = std::max(missed, plainDistanceKm(p, f.path));
        benchmark::DoNotOptimize(stray);
        benchmark::DoNotOptimize(missed);
    }
}
BENCHMARK(PlainLoopOverEverySegment)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
