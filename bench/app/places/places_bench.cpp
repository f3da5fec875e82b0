// SPDX-License-Identifier: GPL-3.0-or-later
// The saved places where a person waits on them: the PLACES face built and painted with 1,000
// and 10,000 places, and a scroll frame, against the look's roadbook list of as many rows; the
// list's order of 10,000 names by sort keys against comparing the names; a keep of 10,000
// places through places.save against writing the same JSON with nlohmann. Goals at 10,000: the
// face under 300 ms, the order under 20 ms, a keep under 100 ms.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <QCollator>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "../../../app/tests/state/app_harness.h"
#include "look/roadbook_list.h"
#include "panels/places/place_list_row.h"
#include "panels/places/places_list.h"
#include "places/places.h"
#include "state/app_model.h"
#include "state/drawn_map.h"
#include "state/places.h"
#include "testkit/temp_folder.h"
#include "testkit/xdg_home.h"

namespace {

using namespace pathwright;
using namespace pathwright::app;

// Builds the same places for a given count each time, so that timings of different runs and
// benchmarks compare like with like. The names mix upper and lower case at the start, which makes
// a case-insensitive order differ from one by bytes.
std::vector<kit::UserPlace> manyPlaces(int count) {
    static const char* words[] = {"Camp", "fuel", "Ridge", "spring", "Col", "bridge", "Lake"};
    std::vector<kit::UserPlace> out;
    for (int i = 0; i < count; ++i) {
        kit::UserPlace p;
        p.id = fmt::format("{:08}", i);
        // 7919 shares no factor with 1,000 or 10,000, so each number below count comes up once,
        // out of order, and no two names are equal. With count 1,000, place 1 is "Lake 919" and
        // place 2 "bridge 838". The int product overflows once i passes about 271,000.
        p.name = fmt::format("{} {}", words[(i * 13) % 7], (i * 7919) % count);
        p.lat = 45 + (i % 100) / 100.0;
        // The inner division is of integers: 100 places share a longitude before it moves on.
        // Place 1234 lies at 45.34, 7.12.
        p.lon = 7 + (i / 100) / 100.0;
        p.symbol = "camp";
        // Places 0, 3, 6 and so on carry a note, the rest an empty one, so the rows are not all
        // alike.
        p.note = i % 3 ? "" : "by the water";
        out.push_back(std::move(p));
    }
    return out;
}

// Made at the first call and kept until the process exits, as Qt allows one application at a time.
// QApplication holds on to argc and argv by reference, so these are static too.
QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_app_places";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

void BM_PlacesFaceFirstPaint(benchmark::State& state) {
    application();
    test::AppHarness world;
    AppModel& model = world.model(false);
    const auto places = manyPlaces(static_cast<int>(state.range(0)));
    model.drawnMap().edit([&](PlacesState& s) { s.places = places; });
    QImage target(404, 700, QImage::Format_ARGB32_Premultiplied);
    // Building the list, its first layout, the paint and its destruction are all timed; filling
    // the model and allocating the image are not. The painter is declared last, so it lets go of
    // the image before the list goes.
    for (auto _ : state) {
        PlacesList list(model);
        list.resize(404, 700);
        QPainter painter(&target);
        list.render(&painter);
    }
}
BENCHMARK(BM_PlacesFaceFirstPaint)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RoadbookListFirstPaint(benchmark::State& state) {
    application();
    std::vector<look::RoadbookRow::Fields> rows;
    // The names become QStrings here, outside the timed loop; setRows is inside it.
    for (const auto& p : manyPlaces(static_cast<int>(state.range(0)))) {
        look::RoadbookRow::Fields f;
        f.title = QString::fromStdString(p.name);
        f.note = QString::fromStdString(p.note);
        rows.push_back(std::move(f));
    }
    QImage target(404, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        look::RoadbookList list;
        list.resize(404, 700);
        list.setRows(rows);
        QPainter painter(&target);
        list.render(&painter);
    }
}
BENCHMARK(BM_RoadbookListFirstPaint)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PlacesScrollFrame(benchmark::State& state) {
    application();
    test::AppHarness world;
    AppModel& model = world.model(false);
    model.drawnMap().edit([&](PlacesState& s) { s.places = manyPlaces(10000); });
    PlacesList list(model);
    list.resize(404, 700);
    QImage target(404, 700, QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = list.rows()->verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        // Steps of 37 give the bar a new value from pass to pass, since setting the value it
        // already has would move nothing. The max keeps the remainder from dividing by zero when
        // the bar has no range.
        bar->setValue((step++ * 37) % std::max(1, bar->maximum()));
        QPainter painter(&target);
        // Renders the viewport alone, without the rest of the face.
        list.rows()->viewport()->render(&painter);
    }
}
BENCHMARK(BM_PlacesScrollFrame)->Unit(benchmark::kMillisecond);

void BM_PlacesInOrderByKeys(benchmark::State& state) {
    application();
    test::AppHarness world;
    AppModel& model = world.model(false);
    model.drawnMap().edit([&](PlacesState& s) { s.places = manyPlaces(10000); });
    for (auto _ : state) benchmark::DoNotOptimize(SavedPlaces::placesInOrder(model));
}
BENCHMARK(BM_PlacesInOrderByKeys)->Unit(benchmark::kMillisecond);

void BM_NamesByComparisons(benchmark::State& state) {
    application();
    const auto places = manyPlaces(10000);
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (auto _ : state) {
        // A fresh copy for each pass, and timed with it: sorting in place would hand every later
        // pass a list already in order.
        auto ordered = places;
        std::stable_sort(ordered.begin(), ordered.end(), [&](const auto& a, const auto& b) {
            // Both names are converted again at each comparison, which for 10,000 names means a
            // hundred thousand comparisons or so; that cost is part of the figure.
            return collator.compare(QString::fromStdString(a.name),
                                    QString::fromStdString(b.name)) < 0;
        });
        benchmark::DoNotOptimize(ordered);
    }
}
BENCHMARK(BM_NamesByComparisons)->Unit(benchmark::kMillisecond);

void BM_KeepThroughTheCore(benchmark::State& state) {
    testkit::TempFolder folder("pw-places-bench");
    const auto places = manyPlaces(10000);
    for (auto _ : state) benchmark::DoNotOptimize(kit::Places::save(places, folder.path()));
}
BENCHMARK(BM_KeepThroughTheCore)->Unit(benchmark::kMillisecond);

void BM_KeepWithNlohmann(benchmark::State& state) {
    testkit::TempFolder folder("pw-places-bench");
    const auto places = manyPlaces(10000);
    for (auto _ : state) {
        // An explicit array, so that no places would be written as [] and not as null.
        nlohmann::json list = nlohmann::json::array();
        for (const auto& p : places)
            list.push_back({{"id", p.id},
                            {"name", p.name},
                            {"lat", p.lat},
                            {"lon", p.lon},
                            {"symbol", p.symbol},
                            {"note", p.note},
                            {"created", "2026-01-01T00:00:00Z"}});
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, within the timed pass. Each pass overwrites the last one's file.
        std::ofstream(folder.path() / "places.json")
            << nlohmann::json{{"version", 1}, {"places", list}}.dump(2);
    }
}
BENCHMARK(BM_KeepWithNlohmann)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The 0 leaves a platform already set in the environment alone. This has to come before the
    // first call of application(), as Qt picks its platform when the QApplication is built.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    pathwright::testkit::XdgHome home;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
