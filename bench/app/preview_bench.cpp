// SPDX-License-Identifier: GPL-3.0-or-later
// The preview of a selected 50,000-point track stage on a handheld: the first read (the track to
// follow, the parts and the pin warning worked out) and a read after an unrelated change, against
// the one core call the first read cannot avoid, route.trackToFollow of that track, in the same
// run. And the rows' helpers over 1,000 items of the unit: isTrackToFollow and tracksSent for
// every row, against a plain copy of the list.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <fstream>
#include <memory>

#include "platform/system_events.h"
#include "platform/timers.h"
#include "route/route_builder.h"
#include "service/device_service.h"
#include "state/app_model.h"
#include "state/preview.h"
#include "state/send_list.h"
#include "state/unit_delete.h"
#include "support/settings.h"
#include "testkit/settle.h"
#include "testkit/temp_folder.h"

namespace pathwright::app {

// Puts read records in place, as a read of the unit would.
struct PreviewTestAccess {
    static void handheld(AppModel& m) {
        DeviceStorage s;
        s.id = 1;
        s.primary = true;
        s.layout = kit::DeviceLayout::handheld;
        m.read_.storages = {s};
    }
    static void items(AppModel& m, std::vector<DeviceItem> items,
                      std::vector<AppModel::GPXFileRead> files) {
        m.read_.items = std::move(items);
        m.read_.deviceFiles = std::move(files);
    }
};

}  // namespace pathwright::app

namespace {

using namespace pathwright;

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_app_preview";
    static char* argv[] = {name, nullptr};
    static QApplication made(argc, argv);
    return made;
}

struct World {
    testkit::TempFolder folder{"pw-bench-preview"};
    std::unique_ptr<kit::Settings> settings;
    app::QtTimers timers;
    app::SystemEvents events;
    std::unique_ptr<kit::DeviceService> service;
    std::unique_ptr<app::AppModel> model;

    World() {
        application();
        settings = std::make_unique<kit::Settings>(folder.path() / "settings.json");
        kit::DeviceService::Parts device;
        device.backups = folder.path() / "backups";
        device.temporary = folder.path();
        service = std::make_unique<kit::DeviceService>(std::move(device));
        app::AppModel::Parts parts{
            *service,
            *settings,
            timers,
            [] { return std::chrono::system_clock::now(); },
            events,
            [] { return kit::UsbProbe{}; },
            [] { return kit::DrivePairing::Result{}; },
            {},
            1,
            [](app::AppModel&) { return std::shared_ptr<kit::TrackHistory>(); }};
        model = std::make_unique<app::AppModel>(std::move(parts), false);
        app::PreviewTestAccess::handheld(*model);
    }
};

kit::Track bigTrack() {
    kit::Track t;
    t.name = "Long ride";
    for (int i = 0; i < 50'000; ++i)
        t.points.push_back({{46.0 + i * 0.00002, 7.0 + (i % 200) * 0.00001 + i * 0.00001},
                            std::nullopt,
                            std::nullopt});
    return t;
}

app::Stage bigStage(const app::AppModel& model) {
    static const kit::Track track = bigTrack();
    app::Stage s;
    s.id = kit::Uuid::random();
    s.name = track.name;
    s.origin = app::Stage::FromTrack{track, {}};
    s.line = track.path();
    static const kit::Route route =
        kit::RouteBuilder::route(track, track.name, {}, model.sendList().routeOptions(), {})
            .value_or(kit::Route{});
    s.route = route;
    return s;
}

// A stage put on the list directly, as no person can: nothing worked out before the read.
void previewFirstRead(benchmark::State& state) {
    World world;
    auto& model = *world.model;
    for (auto _ : state) {
        state.PauseTiming();
        const app::Stage stage = bigStage(model);
        model.sendList().setStages({stage});
        model.setSelection({app::Selection::stage(stage.id)});
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.previews().preview());
    }
}
BENCHMARK(previewFirstRead)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// As a person gets there: the track opened from its file (read, built and its facts worked out
// off the main thread), its row chosen, then the first read.
void previewFirstReadOfAnOpenedFile(benchmark::State& state) {
    World world;
    auto& model = *world.model;
    const kit::Track track = bigTrack();
    const auto file = world.folder.path() / "Long ride.gpx";
    {
        std::ofstream out(file);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"Bench\" "
               "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><name>Long "
               "ride</name><trkseg>\n";
        for (const auto& p : track.points)
            out << fmt::format("<trkpt lat=\"{:.6f}\" lon=\"{:.6f}\"></trkpt>\n", p.coordinate.lat,
                               p.coordinate.lon);
        out << "</trkseg></trk>\n</gpx>\n";
    }
    for (auto _ : state) {
        state.PauseTiming();
        model.sendList().clearOutbox();
        model.sendList().open({file});
        testkit::settle();
        if (model.sendList().stages().size() != 1) {
            state.SkipWithError("the file made no stage");
            return;
        }
        model.setSelection({app::Selection::stage(model.sendList().stages().front().id)});
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.previews().preview());
    }
}
BENCHMARK(previewFirstReadOfAnOpenedFile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

void previewAfterAnUnrelatedChange(benchmark::State& state) {
    World world;
    auto& model = *world.model;
    const app::Stage stage = bigStage(model);
    model.sendList().setStages({stage});
    model.setSelection({app::Selection::stage(stage.id)});
    benchmark::DoNotOptimize(model.previews().preview());
    int n = 0;
    for (auto _ : state) {
        model.setNotice(app::Notice{fmt::format("notice {}", ++n), false, std::nullopt});
        benchmark::DoNotOptimize(model.previews().preview());
    }
}
BENCHMARK(previewAfterAnUnrelatedChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the core call the first read is made of.
void baselineTrackToFollow(benchmark::State& state) {
    World world;
    const app::Stage stage = bigStage(*world.model);
    const auto& track = std::get<app::Stage::FromTrack>(stage.origin).track;
    for (auto _ : state)
        benchmark::DoNotOptimize(kit::RouteBuilder::trackToFollow(
            track, stage.name, kit::RouteOptions::handheldTrackMaxPoints()));
}
BENCHMARK(baselineTrackToFollow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// 1,000 items: 250 routes sent in two parts, 250 alone, each with its track to follow, on one
// storage, every file ours.
std::pair<std::vector<app::DeviceItem>, std::vector<app::AppModel::GPXFileRead>> unitItems() {
    std::vector<app::DeviceItem> items;
    std::vector<app::AppModel::GPXFileRead> files;
    std::uint32_t file = 1;
    const auto add = [&](std::string name, app::DeviceItem::Kind kind, std::uint32_t in,
                         std::int64_t index, std::int64_t parts) {
        app::DeviceItem i;
        i.id = fmt::format("{}#{}", in, index);
        i.name = std::move(name);
        i.kind = kind;
        i.index = index;
        i.partsInFile = parts;
        i.status = app::DeviceItem::Status::onGPS;
        i.file.id = in;
        i.file.name = fmt::format("f{}.gpx", in);
        i.file.storageID = 1;
        items.push_back(i);
    };
    for (int r = 0; r < 250; ++r) {
        const std::string name = fmt::format("Route {}", r);
        const std::uint32_t f = file++;
        if (r % 2 == 0) {
            add(name + " (1/2)", app::DeviceItem::Kind::route, f, 0, 2);
            add(name + " (2/2)", app::DeviceItem::Kind::route, f, 1, 2);
        } else {
            add(name, app::DeviceItem::Kind::route, f, 0, 1);
            add(name + " b", app::DeviceItem::Kind::route, file++, 0, 1);
        }
        add(name, app::DeviceItem::Kind::track, file++, 0, 1);
        add(name + " walk", app::DeviceItem::Kind::track, file++, 0, 1);
    }
    for (std::uint32_t f = 1; f < file; ++f)
        files.push_back({kit::DeviceFile{f, fmt::format("f{}.gpx", f), 0, 1, 0}, {}, "Pathwright"});
    return {items, files};
}

void rowHelpersOver1000Items(benchmark::State& state) {
    World world;
    auto [items, files] = unitItems();
    app::PreviewTestAccess::items(*world.model, items, files);
    std::size_t follows = 0;
    for (auto _ : state) {
        const app::UnitItems index(*world.model);
        follows = 0;
        for (const auto& i : world.model->items()) {
            follows += index.isTrackToFollow(i) ? 1 : 0;
            benchmark::DoNotOptimize(index.tracksSent({i}));
        }
    }
    state.counters["items"] = static_cast<double>(items.size());
    state.counters["tracks_to_follow"] = static_cast<double>(follows);
}
BENCHMARK(rowHelpersOver1000Items)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: one copy of each row, as a list view takes them.
void baselineCopyRows(benchmark::State& state) {
    auto [items, files] = unitItems();
    for (auto _ : state) {
        std::vector<app::DeviceItem> copy;
        for (const auto& i : items) copy.push_back(i);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(baselineCopyRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
