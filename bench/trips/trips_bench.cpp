// One edit cycle of the planner on a 10-day trip with 100,000 leg points: drop stale legs, work
// out the days, find the missing legs, save the trip. Once through the JSON commands (pw_call, as
// the app calls them) and once as the same core functions called directly, in the same run; the
// difference is what the JSON interface costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pathwright.h"
#include "trip/trip_days.h"
#include "trip/trip_json.h"
#include "trip/trip_store.h"

namespace {

namespace trip = pathwright::core::trip;

constexpr int dayCount = 10;
constexpr int pointsPerLeg = 10000;

struct Sample {
    trip::Trip trip;
    std::string folder;
    std::string tripArguments;
    std::string saveArguments;
};

const Sample& sample() {
    static const Sample s = [] {
        Sample out;
        trip::Trip& t = out.trip;
        t.id = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
        t.name = "Ten days";
        t.firstDay = "2025-06-01";
        t.changed = {1748766600, 0};
        for (int i = 0; i <= dayCount; ++i) {
            trip::TripStop stop = trip::TripStop::make("Stop " + std::to_string(i), 45.0, 8.0 + i);
            stop.night = i > 0 && i < dayCount;
            t.stops.push_back(stop);
        }
        for (int i = 0; i < dayCount; ++i) {
            const trip::TripStop& a = t.stops[static_cast<std::size_t>(i)];
            const trip::TripStop& b = t.stops[static_cast<std::size_t>(i) + 1];
            std::vector<pathwright::core::model::Coordinate> line;
            line.reserve(pointsPerLeg);
            for (int k = 0; k < pointsPerLeg; ++k) {
                const double f = static_cast<double>(k) / (pointsPerLeg - 1);
                line.push_back({45.0 + 0.01 * (k % 7), a.lon + f});
            }
            line.front() = {a.lat, a.lon};
            line.back() = {b.lat, b.lon};
            t.legs.push_back(trip::TripLeg::make(a, b, 14400, line, "Alps", 250000));
        }
        // A stale leg of a stop that moved, so dropping has something to drop.
        t.legs.push_back(trip::straight(t.stops[0], t.stops[2]));
        char pattern[] = "/tmp/pathwright-bench-trips-XXXXXX";
        out.folder = ::mkdtemp(pattern) ? pattern : "/tmp";
        const std::string text = trip::tripText(t);
        out.tripArguments = "{\"trip\":" + text + "}";
        out.saveArguments =
            "{\"folder\":" + nlohmann::json(out.folder).dump() + ",\"trip\":" + text + "}";
        return out;
    }();
    return s;
}

void callOnce(benchmark::State& state, const char* command, const std::string& arguments) {
    char* error = nullptr;
    char* answer = pw_call(command, arguments.c_str(), &error);
    if (!answer) state.SkipWithError(error ? error : "no answer");
    benchmark::DoNotOptimize(answer);
    rd_string_free(answer);
    rd_string_free(error);
}

void cycleThroughCommands(benchmark::State& state) {
    const Sample& s = sample();
    for (auto _ : state) {
        callOnce(state, "trip.dropStaleLegs", s.tripArguments);
        callOnce(state, "trip.days", s.tripArguments);
        callOnce(state, "trip.missingLegs", s.tripArguments);
        callOnce(state, "trips.save", s.saveArguments);
    }
}

void cycleDirect(benchmark::State& state) {
    const Sample& s = sample();
    const trip::TripStore store(s.folder);
    for (auto _ : state) {
        trip::Trip t = s.trip;
        trip::dropStaleLegs(t);
        auto days = trip::days(t);
        std::int64_t dated = 0;
        for (const trip::TripDay& day : days) dated += trip::dateOfDay(t, day.number).value_or(0);
        auto missing = trip::missingLegs(t);
        if (const auto failed = store.save(t)) state.SkipWithError(failed->c_str());
        benchmark::DoNotOptimize(days);
        benchmark::DoNotOptimize(missing);
        benchmark::DoNotOptimize(dated);
    }
}

// The cycle's parts, each through the commands, to see where the time goes.
void oneCommand(benchmark::State& state, const char* command) {
    const Sample& s = sample();
    const std::string& arguments =
        std::string(command) == "trips.save" ? s.saveArguments : s.tripArguments;
    for (auto _ : state) callOnce(state, command, arguments);
}

BENCHMARK(cycleThroughCommands)->Unit(benchmark::kMillisecond);
BENCHMARK(cycleDirect)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneCommand, dropStaleLegs, "trip.dropStaleLegs")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneCommand, days, "trip.days")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneCommand, missingLegs, "trip.missingLegs")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneCommand, save, "trips.save")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
