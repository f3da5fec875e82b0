// SPDX-License-Identifier: GPL-3.0-or-later
// The HISTORY tab at 1,000 and 10,000 entries: each view built from the app state, a redraw of
// the panel, a sort per table column and the CSV of the table; against the same sort and the
// same lines printed over plain structs without Qt, in the same run. Goals at 10,000: built under
// 200 ms, a redraw under 16 ms, the CSV under 100 ms.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "../../app/tests/state/app_harness.h"
#include "panels/history/history_controls.h"
#include "panels/history/history_panel.h"
#include "state/app_model.h"
#include "state/history/history_keeper.h"
#include "state/history/history_table.h"

namespace {

using namespace pathwright;
using namespace pathwright::app;
using Clock = std::chrono::system_clock;

// A walk every eight hours back from the model's present, with figures for each, and groups.
void fill(AppModel& model, int count) {
    model.historyKeeper().edit([&](HistoryState& s) {
        s.history.clear();
        s.historyFigures.clear();
        const auto newest = model.now();
        for (int i = 0; i < count; ++i) {
            kit::HistoryEntry e;
            e.id = fmt::format("{:08}", i);
            e.file = e.id + ".gpx";
            e.name = i % 3 ? "Active Log" : fmt::format("Walk {}", i);
            e.source = i % 4 == 3 ? "BaseCamp export.gpx" : "Oregon 300";
            e.start = newest - std::chrono::hours(8) * (count - i);
            e.end = e.start + std::chrono::seconds(1800 + (i * 37) % 5400);
            e.lengthKm = 0.8 + (i * 13 % 40) / 10.0;
            e.points = 60 + i % 300;
            e.kept = e.end;
            s.history.push_back(std::move(e));
            kit::TrackFigures f;
            f.ascentM = 10 + i % 90;
            f.descentM = 12 + i % 80;
            s.historyFigures[s.history.back().id] = f;
        }
        // Twenty groups of up to fifty walks each.
        s.historyGroups.clear();
        for (int g = 0; g < 20; ++g) {
            kit::HistoryGroup group{fmt::format("g{}", g), fmt::format("Group {}", g), {}};
            for (int i = g * 50; i < std::min(count, g * 50 + 50); ++i)
                group.members.push_back(s.history[static_cast<std::size_t>(i)].id);
            s.historyGroups.push_back(std::move(group));
        }
    });
}

struct HistoryTab {
    test::AppHarness world;
    std::unique_ptr<QWidget> window;
    HistoryPanel* body = nullptr;

    explicit HistoryTab(int count) {
        AppModel& model = world.model(false);
        fill(model, count);
        model.setTab(app::Tab::history);
        model.historyKeeper().setHistoryOpen(std::nullopt);
        window = std::make_unique<QWidget>();
        window->resize(420, 720);
        body = new HistoryPanel(model, window.get());
        body->setGeometry(0, 0, 420, 600);
        new HistoryControls(model, window.get());
        window->show();
        QApplication::processEvents();
    }
    AppModel& model() { return world.model(false); }
};

// Made once per size; main drops them while the program's statics still stand.
std::map<int, std::unique_ptr<HistoryTab>>& tabs() {
    static std::map<int, std::unique_ptr<HistoryTab>> made;
    return made;
}

HistoryTab& tabOf(int count) {
    auto& tab = tabs()[count];
    if (!tab) tab = std::make_unique<HistoryTab>(count);
    return *tab;
}

constexpr HistoryView views[] = {HistoryView::byDate, HistoryView::groups, HistoryView::list,
                                 HistoryView::table};

// From the view switch to a panel ready to paint, the other view shown before each round.
void BM_ViewBuilt(benchmark::State& state) {
    HistoryTab& tab = tabOf(static_cast<int>(state.range(1)));
    const HistoryView view = views[state.range(0)];
    const HistoryView other = view == HistoryView::list ? HistoryView::table : HistoryView::list;
    for (auto _ : state) {
        state.PauseTiming();
        tab.model().historyKeeper().setHistoryView(other);
        QApplication::processEvents();
        state.ResumeTiming();
        tab.model().historyKeeper().setHistoryView(view);
        QApplication::processEvents();
    }
    state.SetLabel(rawValue(view));
}
BENCHMARK(BM_ViewBuilt)->ArgsProduct({{0, 1, 2, 3}, {1000, 10000}})->Unit(benchmark::kMillisecond);

// One whole paint of the panel's body in the view.
void BM_Redraw(benchmark::State& state) {
    HistoryTab& tab = tabOf(static_cast<int>(state.range(1)));
    const HistoryView view = views[state.range(0)];
    tab.model().historyKeeper().setHistoryView(view);
    QApplication::processEvents();
    QImage image(tab.body->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        tab.body->render(&painter);
    }
    state.SetLabel(rawValue(view));
}
BENCHMARK(BM_Redraw)->ArgsProduct({{0, 1, 2, 3}, {1000, 10000}})->Unit(benchmark::kMillisecond);

// The table's sort by each column.
void BM_TableSort(benchmark::State& state) {
    HistoryTab& tab = tabOf(static_cast<int>(state.range(1)));
    const auto column = HistoryTable::columns.at(static_cast<std::size_t>(state.range(0)));
    const auto& h = tab.model().historyKeeper().state();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            HistoryTable::sorted(h.history, {column, false}, h.historyFigures));
    state.SetLabel(HistoryTable::heading(column));
}
BENCHMARK(BM_TableSort)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {10000}})
    ->Unit(benchmark::kMillisecond);

// The baseline: the same entries as plain structs, sorted by a number without Qt.
struct Plain {
    double start, km;
    std::string name;
};
std::vector<Plain> plainOf(const AppModel& model) {
    std::vector<Plain> plain;
    for (const auto& e : model.historyKeeper().state().history)
        plain.push_back({std::chrono::duration<double>(e.start.time_since_epoch()).count(),
                         e.lengthKm, e.name});
    return plain;
}

void BM_PlainSort(benchmark::State& state) {
    HistoryTab& tab = tabOf(static_cast<int>(state.range(0)));
    const auto plain = plainOf(tab.model());
    for (auto _ : state) {
        auto copy = plain;
        std::stable_sort(copy.begin(), copy.end(),
                         [](const Plain& a, const Plain& b) { return a.km > b.km; });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_PlainSort)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CSV(benchmark::State& state) {
    HistoryTab& tab = tabOf(static_cast<int>(state.range(0)));
    tab.model().setSelection({});
    for (auto _ : state) benchmark::DoNotOptimize(tab.model().historyKeeper().historyCSV());
}
BENCHMARK(BM_CSV)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The baseline: the same rows printed with fmt from plain structs.
void BM_PlainPrint(benchmark::State& state) {
    HistoryTab& tab = tabOf(static_cast<int>(state.range(0)));
    const auto plain = plainOf(tab.model());
    for (auto _ : state) {
        std::string out = "start,name,km\r\n";
        for (const auto& p : plain)
            out += fmt::format("{:.0f},{},{:.3f}\r\n", p.start, p.name, p.km);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainPrint)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    {
        testkit::XdgHome home;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        tabs().clear();
    }
    return 0;
}
