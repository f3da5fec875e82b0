// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <cstdlib>

#include "../state/history/history_world.h"
#include "graph/graph_band.h"
#include "graph/graph_chart.h"
#include "joins/graph_wiring.h"
#include "look/motion.h"
#include "look/theme.h"
#include "map/map_view.h"
#include "map/offline_camera.h"
#include "panels/shared/view_slots.h"
#include "state/graph/graph.h"
#include "state/history/history_keeper.h"
#include "testkit/peers.h"
#include "testkit/settle.h"
#include "window/content_view.h"
#include "window_harness.h"

namespace pathwright::app::test {
namespace {

using look::Theme;

// Where the pictures go: PW_SCREENSHOTS when set.
void keepGraphPicture(const QImage& image, const std::string& name) {
    // An empty value counts as unset, and then nothing is written. No check depends on the saved
    // pictures.
    const char* folder = std::getenv("PW_SCREENSHOTS");
    if (!folder || !*folder) return;
    // Makes missing parent folders too, as saving an image creates none.
    QDir().mkpath(folder);
    image.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
}

// Each channel is compared by itself, so a large difference in one is not made up for by the
// others. With within at 16, a channel of 40 matches 56 but not 57.
bool inkNear(QColor a, QColor b, int within) {
    return std::abs(a.red() - b.red()) <= within && std::abs(a.green() - b.green()) <= within &&
           std::abs(a.blue() - b.blue()) <= within;
}

/// How many pixels of the colour lie within `radius` of the point.
int pixelsNear(const QImage& image, QPoint at, QColor colour, int radius, int within = 16) {
    // The area is a square, corners included: a radius of 7 looks at 15 by 15, or 225 points. The
    // thresholds in the test below are counts out of those 225.
    int count = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            // The bounds are tested first, so a point near the picture's edge just has fewer
            // pixels to count and no colour is asked for outside the image.
            if (image.rect().contains(p) && inkNear(image.pixelColor(p), colour, within)) ++count;
        }
    return count;
}

// A real click through the X server, not an event handed to the widget. When the pointer cannot be
// moved no click is sent, as it would land on whatever lies under the old position.
bool clickOnScreen(QWidget& widget, QPoint local) {
    if (!windowtest::movePointer(widget.mapToGlobal(local))) return false;
    return testkit::runPeer("xdotool", {"click", "1"}).ok();
}

/// Turns the event loop until the check holds, at most 10 s.
bool until(const std::function<bool()>& check) {
    QElapsedTimer waited;
    waited.start();
    // The check runs before any waiting, so a condition that already holds costs no time. The
    // clock is read only after a failed check, so the last round may end a little past the limit.
    while (!check()) {
        if (waited.elapsed() > 10000) return false;
        testkit::settle(std::chrono::milliseconds(200));
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

/// The main window's content on the sample history, with the graph's own slots filled.
class GraphWindow : public ::testing::Test {
  protected:
    // The slots table and the motion switch are shared by the whole process. Both are remembered
    // here, before the body changes them, so that later tests find them as they were.
    GraphWindow() : saved_(ViewSlots::table()), motion_(look::Motion::enabled()) {
        look::Motion::setEnabled(false);
        joinGraph();
        history.fillSample();
    }
    ~GraphWindow() override {
        // The content goes first, while the slots and the model it was built on are still in
        // place; only then is the old table put back.
        view.reset();
        ViewSlots::table() = saved_;
        look::Motion::setEnabled(motion_);
    }
    AppModel& model() { return history.model(); }

    HistoryWorld history;
    std::unique_ptr<ContentView> view;

  private:
    ViewSlots saved_;
    bool motion_;
};

TEST_F(GraphWindow, PointsOnTheChartAndTheMapAtOnce) {
    model().setTab(Tab::history);
    const auto months = model().historyKeeper().historyMonths();
    ASSERT_FALSE(months.empty());
    // The newest sample walk has no heights; the one before it has.
    ASSERT_GE(months.front().entries.size(), 2u);
    model().historyKeeper().selectHistory({months.front().entries[1]});
    view = std::make_unique<ContentView>(model(), false);
    view->resize(1300, 820);
    view->setOnline(false);  // the drawn map, which marks the graph's pointer
    ASSERT_TRUE(windowtest::showOnScreen(*view));
    testkit::settle();
    ASSERT_TRUE(view->map());
    // Taken while the graph is closed, as the measure for the height the map loses when it opens.
    const int fullMap = view->map()->height();

    auto* button = view->findChild<QWidget*>(QStringLiteral("graphButton"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible());
    ASSERT_TRUE(clickOnScreen(*button, button->rect().center()));
    ASSERT_TRUE(until([&] { return !model().graph().state().graphTracks.empty(); }))
        << "the chosen walk is read";
    EXPECT_TRUE(model().graph().state().graphOpen);
    // The open band takes exactly 196 pixels from the map, so a map 700 high would shrink to 504.
    // The wait allows for the layout coming after the state change.
    ASSERT_TRUE(until([&] { return view->map()->height() == fullMap - 196; }))
        << view->map()->height();
    auto* band = view->findChild<GraphBand*>();
    ASSERT_TRUE(band);
    ASSERT_TRUE(band->isVisible());
    QImage shown = windowtest::waitForScreen(
        *view, [](const QImage&) { return true; }, 300);
    keepGraphPicture(shown, "graph-open");

    // The map shows the walk's middle, so its pointer falls inside the map.
    auto* drawn = qobject_cast<map::MapView*>(view->map());
    ASSERT_TRUE(drawn);
    const auto& samples = model().graph().state().graphTracks[0].profile.samples;
    // With at least ten samples the middle one lies well away from both ends of the walk.
    ASSERT_GE(samples.size(), 10u);
    const auto& middle = samples[samples.size() / 2];
    drawn->camera().show({middle.lat, middle.lon}, 15);
    testkit::settle();

    GraphChart* chart = band->chart();
    ASSERT_TRUE(until([&] { return chart->isVisible(); }))
        << view->findChildren<GraphBand*>().size() << " bands, message shown "
        << band->message()->isVisible() << ", loading " << model().graph().state().graphLoading
        << ", tracks " << model().graph().state().graphTracks.size();
    const QPoint inChart(chart->width() / 2, chart->height() / 2);
    ASSERT_TRUE(windowtest::movePointer(chart->mapToGlobal(inChart)));
    ASSERT_TRUE(until([&] { return model().graph().graphPointed().has_value(); }))
        << "a real mouse move over the chart points at a sample";
    // Copies the sample, so its place stays usable after the pointer has left the chart and the
    // state no longer points at anything.
    const auto pointed = *model().graph().graphPointed()->second;
    // Two steps: the camera gives the point within the map widget, and mapTo moves it into the
    // content view, whose picture is searched below.
    const QPoint onMap =
        drawn->mapTo(view.get(), drawn->camera().place({pointed.lat, pointed.lon}).toPoint());
    // The ring is drawn some time after the state changes, so the screen is watched until enough
    // ink appears. The returned picture is then counted again, which makes a missing ring fail
    // with its own message.
    QImage pointing = windowtest::waitForScreen(
        *view, [&](const QImage& image) { return pixelsNear(image, onMap, Theme::ink(), 7) > 12; },
        3000);
    keepGraphPicture(pointing, "graph-pointing");
    EXPECT_GT(pixelsNear(pointing, onMap, Theme::ink(), 7), 12) << "the map's pointer ring";
    // The chart's label box: ink near the plot's top beside the line.
    const QPoint chartTop = chart->mapTo(view.get(), QPoint(0, 12 + 2 + 11));
    int boxInk = 0;
    for (int x = 0; x < chart->width(); ++x)
        boxInk += inkNear(pointing.pixelColor(chartTop + QPoint(x, 0)), Theme::ink(), 16);
    EXPECT_GT(boxInk, 30) << "the pointer's label box";

    // Leaving the chart clears both.
    ASSERT_TRUE(windowtest::movePointer(view->mapToGlobal(QPoint(900, 200))));
    ASSERT_TRUE(until([&] { return !model().graph().state().graphPointer; }));
    // The ring counts as shown above 12 ink pixels and as gone below 4. The gap between the two
    // leaves room for a few dark pixels of the map itself.
    QImage left = windowtest::waitForScreen(
        *view, [&](const QImage& image) { return pixelsNear(image, onMap, Theme::ink(), 7) < 4; },
        3000);
    keepGraphPicture(left, "graph-left");
    EXPECT_LT(pixelsNear(left, onMap, Theme::ink(), 7), 4);

    // SPEED and HEIGHT.
    auto* speed = band->findChild<QWidget*>(QStringLiteral("graphSpeed"));
    auto* height = band->findChild<QWidget*>(QStringLiteral("graphHeight"));
    ASSERT_TRUE(speed && height);
    ASSERT_TRUE(clickOnScreen(*speed, speed->rect().center()));
    ASSERT_TRUE(until([&] { return model().graph().state().graphSpeed; }));
    // The head was laid out anew for the speeds' band: its halves are new ones.
    height = band->findChild<QWidget*>(QStringLiteral("graphHeight"));
    // The pointer found before the click belonged to the old head, so the button is looked up
    // again before it is used.
    ASSERT_TRUE(height);
    keepGraphPicture(windowtest::waitForScreen(
                         *view, [](const QImage&) { return true; }, 300),
                     "graph-speed");
    ASSERT_TRUE(clickOnScreen(*height, height->rect().center()));
    ASSERT_TRUE(until([&] { return !model().graph().state().graphSpeed; }));
}

}  // namespace
}  // namespace pathwright::app::test
