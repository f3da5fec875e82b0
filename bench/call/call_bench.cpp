// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and printing a 10 MB argument text with our frame against nlohmann::json's own
// parse and dump of the same text, in the same binary. Compare the pairs of times.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "call/frame.h"
#include "model/json_text.h"

namespace {

namespace model = pathwright::core::model;

// A long track as the app sends it: points with coordinates, some names and times since 1970.
const std::string& argumentText() {
    static const std::string text = [] {
        std::mt19937_64 random(1);
        std::uniform_real_distribution<double> step(-0.001, 0.001);
        std::string out = R"({"name":"A long ride","points":[)";
        double lat = 47.1;
        double lon = 8.2;
        double time = 1700000000;
        for (int i = 0; out.size() < 10'000'000; ++i) {
            if (i > 0) out += ',';
            lat += step(random);
            lon += step(random);
            time += 1.5;
            out += R"({"coordinate":{"lat":)" + model::formatDouble(lat) + R"(,"lon":)" +
                   model::formatDouble(lon) + "}";
            if (i % 50 == 0) out += R"(,"name":"Point )" + std::to_string(i) + "\"";
            out += R"(,"time":)" + model::formatDouble(time) + "}";
        }
        out += "]}";
        // One read before any timing, so the first benchmark does not pay for growing the heap.
        benchmark::DoNotOptimize(nlohmann::json::parse(out));
        return out;
    }();
    return text;
}

void readOurs(benchmark::State& state) {
    const std::string& text = argumentText();
    for (auto _ : state) {
        auto value = pathwright::bridge::call::read(text.c_str());
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void readNlohmann(benchmark::State& state) {
    const std::string& text = argumentText();
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void printOurs(benchmark::State& state) {
    const auto value = nlohmann::json::parse(argumentText());
    for (auto _ : state) {
        auto text = model::printJson(value);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * argumentText().size()));
}

void printNlohmann(benchmark::State& state) {
    const auto value = nlohmann::json::parse(argumentText());
    for (auto _ : state) {
        auto text = value.dump();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * argumentText().size()));
}

BENCHMARK(readOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(readNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(printOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(printNlohmann)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
