// SPDX-License-Identifier: GPL-3.0-or-later
// The look where a person waits on it: paper drawn stroke by stroke against the cached paper
// copied; a list of 1,000 and 10,000 roadbook rows built, laid out and painted once, against the
// same rows built of stock labels and layouts; and one hovered row's repaint. Run on Qt's
// offscreen platform unless a display is named (QT_QPA_PLATFORM=xcb under Xvfb). The summary
// at the end prints each figure with its ratio to its baseline.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "look/controls.h"
#include "look/motion.h"
#include "look/paper.h"
#include "look/roadbook_list.h"
#include "look/roadbook_row.h"
#include "look/type.h"
#include "state/distance_text.h"

namespace {

using namespace pathwright::look;
using Clock = std::chrono::steady_clock;

QSize paperSize(const benchmark::State& state) {
    return {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
}

void BM_PaperDrawn(benchmark::State& state) {
    const QSize size = paperSize(state);
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        drawPaper(painter, QSizeF(size));
    }
}
BENCHMARK(BM_PaperDrawn)->Args({400, 800})->Args({1920, 1200})->Unit(benchmark::kMillisecond);

void BM_PaperBlitted(benchmark::State& state) {
    const QSize size = paperSize(state);
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        paintPaper(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
}
BENCHMARK(BM_PaperBlitted)->Args({400, 800})->Args({1920, 1200})->Unit(benchmark::kMillisecond);

// What a route stage of the list to send shows.
RoadbookRow::Fields stageFields(int i) {
    RoadbookRow::Fields fields;
    fields.title = QStringLiteral("Day %1 · Krems to Melk along the Danube").arg(i + 1);
    fields.note = QStringLiteral("%1 pins · calculated without Alps · corrected twice").arg(i % 90);
    // The cast gives both arms one type, as a QString and nullopt have none in common.
    fields.tag = i % 3 == 0 ? std::optional<QString>(QStringLiteral("OLD")) : std::nullopt;
    fields.distance = app::roadbookKm(3.7 + i * 1.37);
    fields.unit = QStringLiteral("KM");
    fields.selected = i == 2;
    fields.dimmed = i % 7 == 0;
    fields.onRename = [](const QString&) {};
    fields.onDelete = [] {};
    // One row in ten offers its dark button (a route to fix, a trip to send again).
    if (i % 10 == 4) fields.action = RoadbookRow::Word{QStringLiteral("FIX"), [] {}};
    return fields;
}

// The same row as a window would build it of stock widgets: labels in nested layouts.
QWidget* stockRow(const RoadbookRow::Fields& fields, int number) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto* leading = new QLabel(QString::number(number));
    leading->setFont(faceFont(Face::DinCondensed, 24));
    leading->setFixedWidth(RoadbookRow::leadingWidth);
    leading->setAlignment(Qt::AlignCenter);
    line->addWidget(leading);
    const auto rule = [] {
        auto* frame = new QFrame;
        frame->setFrameShape(QFrame::VLine);
        return frame;
    };
    line->addWidget(rule());
    auto* text = new QVBoxLayout;
    text->setContentsMargins(12, 8, 6, 8);
    text->setSpacing(3);
    auto* title = new QLabel(fields.title);
    title->setFont(faceFont(Face::DemiBold, 13.5));
    text->addWidget(title);
    auto* tagLine = new QHBoxLayout;
    tagLine->setSpacing(6);
    if (fields.tag) {
        auto* tag = new QLabel(*fields.tag);
        tag->setFont(faceFont(Face::DinAlternate, 8.5, 1));
        tagLine->addWidget(tag);
    }
    auto* note = new QLabel(fields.note);
    note->setFont(faceFont(Face::Regular, 11));
    // Wrapping makes the note's height depend on its width, which the nested layouts then have to
    // work out for each row.
    note->setWordWrap(true);
    tagLine->addWidget(note, 1);
    text->addLayout(tagLine);
    // The widgets put into text and tagLine have had no parent so far. Joining the row's layout
    // makes them children of row, which deletes them with itself.
    line->addLayout(text, 1);
    if (fields.action) line->addWidget(new InkButton(fields.action->title));
    line->addWidget(rule());
    auto* distance = new QVBoxLayout;
    distance->setSpacing(0);
    auto* number_ = new QLabel(fields.distance.value_or(QString()));
    number_->setFont(faceFont(Face::DinCondensed, 24));
    number_->setAlignment(Qt::AlignCenter);
    auto* unit = new QLabel(fields.unit);
    unit->setFont(faceFont(Face::DinAlternate, 8.5, 1.4));
    unit->setAlignment(Qt::AlignCenter);
    distance->addWidget(number_);
    distance->addWidget(unit);
    // A layout cannot be given a fixed width, so a widget carries the distance column.
    auto* column = new QWidget;
    column->setFixedWidth(RoadbookRow::distanceWidth);
    column->setLayout(distance);
    line->addWidget(column);
    row->setMinimumHeight(RoadbookRow::minimumHeight);
    return row;
}

// The row paints its status symbol itself.
QWidget* lookRow(const RoadbookRow::Fields& fields, int number) {
    // The given fields are const, so the symbol goes into a copy. Odd numbers get the ink colour
    // and even ones the signal colour.
    RoadbookRow::Fields painted = fields;
    painted.leadingSymbol = QStringLiteral("checkmark");
    painted.leadingColor = number % 2 ? Theme::ink() : Theme::signal();
    return new RoadbookRow(std::move(painted));
}

// The same with the symbol as a StatusGlyph widget, as a row with a tick box has its leading.
QWidget* lookRowWithLeadingWidget(const RoadbookRow::Fields& fields, int number) {
    // leadingSymbol stays unset here because the glyph widget takes its place; the colours
    // alternate as in lookRow, so the two lists can be compared.
    return new RoadbookRow(fields, new StatusGlyph(QStringLiteral("checkmark"),
                                                   number % 2 ? Theme::ink() : Theme::signal()));
}

// A panel's list: the rows in a scroll area over the panel's paper, shown and painted once.
struct RowList {
    // Has to stay the first member, because scroll is made with it as parent. It owns the scroll
    // area and, after finish, the content with its rows, so destroying it frees the whole tree.
    PaperBackground panel;
    QScrollArea* scroll = new QScrollArea(&panel);
    QWidget* content = new QWidget;
    QVBoxLayout* column = new QVBoxLayout(content);

    RowList() {
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        panel.resize(420, 800);
        scroll->setGeometry(panel.rect());
    }
    // To be called once, after the last row is added: until setWidget the content has no parent
    // and is not shown. The closing repaint paints before it returns, so the paint falls inside
    // the caller's time.
    void finish() {
        column->addStretch();
        scroll->setWidget(content);
        // setWidget turns the content's background filling on, so it has to be turned off again
        // here, or the content would cover the paper.
        content->setAutoFillBackground(false);
        panel.show();
        QApplication::processEvents();
        panel.repaint();
    }
};

template <QWidget* (*Make)(const RoadbookRow::Fields&, int)>
void BM_Rows(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto start = Clock::now();
        auto list = std::make_unique<RowList>();
        for (int i = 0; i < count; ++i) list->column->addWidget(Make(stageFields(i), i + 1));
        list->finish();
        // The time is taken before the list is freed, so deleting thousands of widgets is not
        // counted. UseManualTime makes the library report this value instead of its own clock's.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        list.reset();
    }
    state.counters["rows"] = count;
}
// The library adds the argument and /manual_time to the name, and main looks results up by the
// whole text, such as BM_LookRows/1000/manual_time.
BENCHMARK(BM_Rows<lookRow>)
    ->Name("BM_LookRows")
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rows<lookRowWithLeadingWidget>)
    ->Name("BM_LookRowsLeadingWidget")
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The fixed count of rounds also puts /iterations:2 into the name, so changing it means changing
// the baseline keys in main.
BENCHMARK(BM_Rows<stockRow>)
    ->Name("BM_StockRows")
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same rows in the list that builds only the rows in view, over the same paper.
void BM_ListRows(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto start = Clock::now();
        auto panel = std::make_unique<PaperBackground>();
        auto* list = new RoadbookList(panel.get());
        panel->resize(420, 800);
        list->setGeometry(panel->rect());
        // The fields of all rows are made inside the time, as in BM_Rows, so both figures carry
        // that cost.
        std::vector<RoadbookRow::Fields> rows;
        rows.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            RoadbookRow::Fields fields = stageFields(i);
            fields.leadingSymbol = QStringLiteral("checkmark");
            // i + 1 is the number lookRow gets for the same row, so the colours match row for row.
            fields.leadingColor = (i + 1) % 2 ? Theme::ink() : Theme::signal();
            rows.push_back(std::move(fields));
        }
        list->setRows(std::move(rows));
        panel->show();
        QApplication::processEvents();
        panel->repaint();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        panel.reset();
        // The rows dismissed with the panel leave at the next turn of the loop, outside the time.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["rows"] = count;
}
BENCHMARK(BM_ListRows)
    ->Name("BM_ListRows")
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One row of a shown list of 1,000 entered by the pointer and repainted, against the same
// row repainted with nothing changed.
void hoverRepaint(benchmark::State& state, bool enter) {
    RowList list;
    std::vector<RoadbookRow*> rows;
    for (int i = 0; i < 1000; ++i) {
        // The cast holds because lookRow returns a RoadbookRow behind its QWidget pointer;
        // stockRow in its place would break it.
        rows.push_back(static_cast<RoadbookRow*>(lookRow(stageFields(i), i + 1)));
        list.column->addWidget(rows.back());
    }
    list.finish();
    // Row 5 has no tag and no action and is neither selected nor dimmed, so the figure is for a
    // plain row near the top of the list.
    RoadbookRow& row = *rows[5];
    const QPointF at(120, 20);
    bool inside = false;
    for (auto _ : state) {
        if (enter) {
            // Enter and leave take turns, so each repaint follows a change of hover: rounds 1 and
            // 3 enter, rounds 2 and 4 leave. sendEvent delivers the event before it returns, ahead
            // of the repaint.
            if (inside) {
                QEvent left(QEvent::Leave);
                QApplication::sendEvent(&row, &left);
            } else {
                QEnterEvent entered(at, at, row.mapToGlobal(at));
                QApplication::sendEvent(&row, &entered);
            }
            inside = !inside;
        }
        row.repaint();
    }
}

void BM_HoverRepaint(benchmark::State& state) { hoverRepaint(state, true); }
BENCHMARK(BM_HoverRepaint)->Unit(benchmark::kMillisecond);

void BM_PlainRepaint(benchmark::State& state) { hoverRepaint(state, false); }
BENCHMARK(BM_PlainRepaint)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the summary.
class Summary : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        // Aggregates, such as the mean of repetitions, and failed runs are passed over; repeated
        // runs share a name, so the last one stays. The time comes in the run's own unit:
        // milliseconds are kept, and anything else is taken as nanoseconds, 2,500,000 giving 2.5.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                ms[run.benchmark_name()] = run.GetAdjustedRealTime() *
                                           (run.time_unit == benchmark::kMillisecond ? 1 : 1e-6);
        ConsoleReporter::ReportRuns(runs);
    }
};

void printRatio(const Summary& summary, const char* what, const std::string& measured,
                const std::string& baseline, double goalMs) {
    const auto a = summary.ms.find(measured);
    const auto b = summary.ms.find(baseline);
    // A filter on the command line can leave out either benchmark; its summary line is then
    // dropped.
    if (a == summary.ms.end() || b == summary.ms.end()) return;
    // The ratio is the baseline over the measured time: 0.5 ms against 10 ms prints 20.00x, and a
    // value below 1 means slower. A time equal to the goal counts as MISSED.
    std::printf("%-26s %9.3f ms, baseline %9.3f ms, %6.2fx as fast; goal under %g ms: %s\n", what,
                a->second, b->second, b->second / a->second, goalMs,
                a->second < goalMs ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the variable when the application is made, so it has to be set before that. A
    // variable that is set but empty counts as not set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes its own options out of argv first and leaves the rest for benchmark::Initialize.
    // The application stands until main returns, after the last widget is gone.
    QApplication application(argc, argv);
    Motion::setEnabled(false);
    benchmark::Initialize(&argc, argv);
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    std::printf("\nsummary (%s):\n", qPrintable(QGuiApplication::platformName()));
    // The keys must match the names the library builds letter for letter, arguments included; one
    // that matches nothing loses its line without a message.
    printRatio(summary, "paper 400x800 blitted", "BM_PaperBlitted/400/800", "BM_PaperDrawn/400/800",
               1);
    printRatio(summary, "paper 1920x1200 blitted", "BM_PaperBlitted/1920/1200",
               "BM_PaperDrawn/1920/1200", 1);
    printRatio(summary, "1,000 rows to first paint", "BM_LookRows/1000/manual_time",
               "BM_StockRows/1000/iterations:2/manual_time", 50);
    printRatio(summary, "10,000 rows to first paint", "BM_LookRows/10000/manual_time",
               "BM_StockRows/10000/iterations:2/manual_time", 300);
    printRatio(summary, "1,000 rows, list in view", "BM_ListRows/1000/manual_time",
               "BM_StockRows/1000/iterations:2/manual_time", 50);
    printRatio(summary, "10,000 rows, list in view", "BM_ListRows/10000/manual_time",
               "BM_StockRows/10000/iterations:2/manual_time", 300);
    printRatio(summary, "1,000, leading widget", "BM_LookRowsLeadingWidget/1000/manual_time",
               "BM_StockRows/1000/iterations:2/manual_time", 50);
    printRatio(summary, "10,000, leading widget", "BM_LookRowsLeadingWidget/10000/manual_time",
               "BM_StockRows/10000/iterations:2/manual_time", 300);
    // The baseline here is the same kind of row repainted with no event sent, so the ratio shows
    // what the change of hover costs.
    printRatio(summary, "hovered row repaint", "BM_HoverRepaint", "BM_PlainRepaint", 2);
    benchmark::Shutdown();
    return 0;
}
