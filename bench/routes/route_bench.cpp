// SPDX-License-Identifier: GPL-3.0-or-later
// Route building on long lines, each against a baseline in the same run:
// - route.fromTrack of a 100000-point, 2000 km track (spacing 30 km, 50 points, handheld on and
//   off) through pw_call, and the same work called bare;
// - route.thinned of 200000 points to 9000, through pw_call and bare;
// - thinning 20000 points to 900 bare, against `gpsbabel -x simplify,count=900` on the same track
//   as a GPX file (gpsbabel's whole run: reading, simplifying, writing). gpsbabel's simplify grows
//   with the square of the points (1 s at 10000, 4.5 s at 20000, about 7 min at 200000), so the
//   peer runs on the smaller track and once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "call/frame.h"
#include "call/packed_arguments.h"
#include "model/model_json.h"
#include "pathwright.h"
#include "route/route_builder.h"

namespace {

namespace model = pathwright::core::model;
namespace builder = pathwright::core::route_builder;

// A wandering line heading east: `km` long in `points` steps.
model::Track wanderingTrack(int points, double km) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> wobble(-0.3, 0.3);
    model::Track track{"Long", {}};
    track.points.reserve(static_cast<std::size_t>(points));
    const double step = km / points / 111.195;  // degrees of latitude per step
    double lat = 40, lon = -100;
    for (int i = 0; i < points; ++i) {
        lat += step * wobble(random);
        lon += step * 1.3;
        track.points.push_back({{lat, lon}, {}, {}});
    }
    return track;
}

const model::Track& longTrack() {
    static const model::Track track = wanderingTrack(100000, 2000);
    return track;
}

std::string fromTrackArguments(bool handheld) {
    const nlohmann::json options = {{"spacingKm", 30}, {"maxPoints", 50}, {"handheld", handheld}};
    return nlohmann::json{{"track", model::toJson(longTrack())}, {"options", options}}.dump();
}

void callFromTrack(benchmark::State& state) {
    const std::string arguments = fromTrackArguments(state.range(0) != 0);
    for (auto _ : state) {
        char* error = nullptr;
        char* answer = pw_call("route.fromTrack", arguments.c_str(), &error);
        if (!answer) state.SkipWithError(error ? error : "no answer");
        rd_string_free(answer);
        rd_string_free(error);
    }
}

// The boundary's parts of the call: the argument text read into its tree, then the track's
// records read from the tree.
void readFromTrackText(benchmark::State& state) {
    const std::string arguments = fromTrackArguments(false);
    const auto places = pathwright::bridge::call::packedPlaces("route.fromTrack");
    for (auto _ : state) {
        auto tree = pathwright::bridge::call::read(arguments.c_str(), places);
        if (!tree) state.SkipWithError(tree.reason().c_str());
        benchmark::DoNotOptimize(tree);
    }
}

void readFromTrackRecords(benchmark::State& state) {
    const std::string arguments = fromTrackArguments(false);
    const auto places = pathwright::bridge::call::packedPlaces("route.fromTrack");
    const auto tree = pathwright::bridge::call::read(arguments.c_str(), places);
    for (auto _ : state) {
        auto track = model::readTrack(tree->at("track"));
        if (!track) state.SkipWithError(track.reason().c_str());
        benchmark::DoNotOptimize(track);
    }
}

void bareFromTrack(benchmark::State& state) {
    const builder::RouteOptions options{state.range(0) ? 250.0 : 30.0, 50, state.range(0) != 0};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            builder::routeFromTrack(longTrack(), std::nullopt, {}, options, {}));
}

const model::Track& thinTrack() {
    static const model::Track track = wanderingTrack(200000, 4000);
    return track;
}

const model::Track& peerTrack() {
    static const model::Track track = wanderingTrack(20000, 400);
    return track;
}

void bareThinned(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(builder::thinned(thinTrack(), 9000));
}

void bareThinnedForPeer(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(builder::thinned(peerTrack(), 900));
}

void callThinned(benchmark::State& state) {
    const std::string arguments =
        nlohmann::json{{"track", model::toJson(thinTrack())}, {"maxPoints", 9000}}.dump();
    for (auto _ : state) {
        char* error = nullptr;
        char* answer = pw_call("route.thinned", arguments.c_str(), &error);
        if (!answer) state.SkipWithError(error ? error : "no answer");
        rd_string_free(answer);
        rd_string_free(error);
    }
}

std::filesystem::path peerTrackFile() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() /
            ("pathwright-bench-peer-" + std::to_string(getpid()) + ".gpx");
        std::ofstream out(file, std::ios::binary);
        out << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
               "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>Long</name><trkseg>\n";
        char line[96];
        for (const auto& p : peerTrack().points) {
            std::snprintf(line, sizeof line, "<trkpt lat=\"%.7f\" lon=\"%.7f\"/>\n",
                          p.coordinate.lat, p.coordinate.lon);
            out << line;
        }
        out << "</trkseg></trk></gpx>\n";
        return file;
    }();
    return path;
}

void gpsbabelSimplify(benchmark::State& state) {
    const std::string command = "gpsbabel -t -i gpx -f '" + peerTrackFile().string() +
                                "' -x simplify,count=900 -o gpx -F /dev/null > /dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("gpsbabel failed");
    }
}

}  // namespace

BENCHMARK(callFromTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(bareFromTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(readFromTrackText)->Unit(benchmark::kMillisecond);
BENCHMARK(readFromTrackRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(callThinned)->Unit(benchmark::kMillisecond);
BENCHMARK(bareThinned)->Unit(benchmark::kMillisecond);
BENCHMARK(bareThinnedForPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(gpsbabelSimplify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove(peerTrackFile(), ignored);
    return 0;
}
