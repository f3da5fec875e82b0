// SPDX-License-Identifier: GPL-3.0-or-later
// One edit cycle of the planner on a 10-day trip with 100,000 leg points: drop stale legs, work
// out the days, find the missing legs, save the trip. Once through the JSON commands (pw_call, as
// the app calls them) and once as the same core functions called directly, in the same run; the
// difference is what the JSON interface costs. Both as the four calls of the old edit path and as
// the app now sends an edit (a stop moved): one trip.edit without the lines, which stay with the
// caller, then the save of the trip with them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pathwright.h"
#include "trip/trip_days.h"
#include "trip/trip_edit.h"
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
    // The edit: stop 5 moved a little, so its two legs go stale and days 5 and 6 change.
    trip::Trip edited;
    std::string editArguments;
    std::string
        editWithLinesArguments;  // as the app sent it before: the trip before, lines and all
    std::string editedSaveArguments;
};

constexpr std::size_t movedStop = 5;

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

        out.edited = t;
        out.edited.stops[movedStop].lat += 0.01;
        nlohmann::json before = nlohmann::json::parse(text);
        std::size_t n = 0;
        for (auto& leg : before["legs"]) {
            leg.erase("line");
            leg["lineKey"] = "K" + std::to_string(n++);
        }
        nlohmann::json head = nlohmann::json::parse(trip::tripText(out.edited));
        head["legs"] = nlohmann::json::array();
        nlohmann::json positions = nlohmann::json::array();
        for (std::size_t i = 0; i < t.legs.size(); ++i) positions.push_back(i);
        out.editArguments = nlohmann::json{
            {"trip", before},
            {"edited", head},
            {"legs", positions},
            {"allDays", false},
            {"withoutLines",
             true}}.dump();
        out.editWithLinesArguments = nlohmann::json{
            {"trip", nlohmann::json::parse(text)},
            {"edited", head},
            {"legs", positions},
            {"allDays", false}}.dump();
        trip::Trip settled = out.edited;
        (void)trip::settleEdit(settled);
        out.editedSaveArguments = "{\"folder\":" + nlohmann::json(out.folder).dump() +
                                  ",\"trip\":" + trip::tripText(settled) + "}";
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

// Each cycle's body on its own, not inlined, so callgrind can count one cycle's instructions
// without the sample's making (--toggle-collect='*Once*').
[[gnu::noinline]] void cycleOnceThroughCommands(benchmark::State& state, const Sample& s) {
    callOnce(state, "trip.dropStaleLegs", s.tripArguments);
    callOnce(state, "trip.days", s.tripArguments);
    callOnce(state, "trip.missingLegs", s.tripArguments);
    callOnce(state, "trips.save", s.saveArguments);
}

[[gnu::noinline]] void cycleOnceDirect(benchmark::State& state, const Sample& s,
                                       const trip::TripStore& store) {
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

// The edit as the app sends it: one call without the lines, then the save with them; and as it
// sent it before, the trip before going with its lines.
[[gnu::noinline]] void editOnceThroughCommands(benchmark::State& state, const Sample& s,
                                               const std::string& editArguments) {
    callOnce(state, "trip.edit", editArguments);
    callOnce(state, "trips.save", s.editedSaveArguments);
}

// The same work on the trip as held in memory, lines and all: the days before, the edit
// settled, the days that changed with their dates, the save.
[[gnu::noinline]] void editOnceDirect(benchmark::State& state, const Sample& s,
                                      const trip::TripStore& store) {
    const auto before = trip::days(s.trip);
    trip::Trip t = s.edited;
    const trip::EditOutcome outcome = trip::settleEdit(t);
    std::int64_t dated = 0;
    for (const std::size_t at : trip::changedDays(s.trip, before, t, outcome.days))
        dated += trip::dateOfDay(t, outcome.days[at].number).value_or(0);
    if (const auto failed = store.save(t)) state.SkipWithError(failed->c_str());
    benchmark::DoNotOptimize(outcome);
    benchmark::DoNotOptimize(dated);
}

void cycleThroughCommands(benchmark::State& state) {
    const Sample& s = sample();
    for (auto _ : state) cycleOnceThroughCommands(state, s);
}

void cycleDirect(benchmark::State& state) {
    const Sample& s = sample();
    const trip::TripStore store(s.folder);
    for (auto _ : state) cycleOnceDirect(state, s, store);
}

void editThroughCommands(benchmark::State& state) {
    const Sample& s = sample();
    for (auto _ : state) editOnceThroughCommands(state, s, s.editArguments);
}

void editWithLinesThroughCommands(benchmark::State& state) {
    const Sample& s = sample();
    for (auto _ : state) editOnceThroughCommands(state, s, s.editWithLinesArguments);
}

void editDirect(benchmark::State& state) {
    const Sample& s = sample();
    const trip::TripStore store(s.folder);
    for (auto _ : state) editOnceDirect(state, s, store);
}

// The cycle's parts, each through the commands, to see where the time goes.
void oneCommand(benchmark::State& state, const char* command) {
    const Sample& s = sample();
    const std::string name = command;
    const std::string& arguments = name == "trips.save"  ? s.saveArguments
                                   : name == "trip.edit" ? s.editArguments
                                                         : s.tripArguments;
    for (auto _ : state) callOnce(state, command, arguments);
}

BENCHMARK(cycleThroughCommands)->Unit(benchmark::kMillisecond);
BENCHMARK(cycleDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(editThroughCommands)->Unit(benchmark::kMillisecond);
BENCHMARK(editWithLinesThroughCommands)->Unit(benchmark::kMillisecond);
BENCHMARK(editDirect)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneCommand, dropStaleLegs, "trip.dropStaleLegs")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneCommand, days, "trip.days")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneCommand, missingLegs, "trip.missingLegs")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneCommand, save, "trips.save")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneCommand, editWithoutLines, "trip.edit")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
