// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QSlider>
#include <QTest>
#include <QUrl>
#include <fstream>

#include "../state/app_harness.h"
#include "../state/history/history_world.h"
#include "gpx/gpx_reader.h"
#include "look/controls.h"
#include "look/motion.h"
#include "look/theme.h"
#include "panels/roadbook/roadbook_panel.h"
#include "panels/shared/view_slots.h"
#include "panels/tosend/send_bar.h"
#include "panels/tosend/send_controls.h"
#include "panels/tosend/tosend_list.h"
#include "panels/tosend/tosend_rows.h"
#include "state/history/history_keeper.h"
#include "state/planner/planner.h"
#include "state/send_list.h"
#include "testkit/mkgmap_map.h"
#include "testkit/peers.h"
#include "testkit/settle.h"
#include "testkit/temp_folder.h"
#include "testkit/town_map.h"
#include "testkit/unit_builders.h"
#include "window/content_view.h"
#include "window/drop_target.h"
#include "window_harness.h"

namespace pathwright::app {
namespace {

namespace fs = std::filesystem;
namespace gpx = testkit::gpx;
using look::Theme;
using test::gpxDocument;

fs::path writeDropFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The TO SEND tab's views in the content view of a real window.
class ToSendWindowTest : public ::testing::Test {
  protected:
    ToSendWindowTest() : saved_(ViewSlots::table()), motion_(look::Motion::enabled()) {
        look::Motion::setEnabled(false);
        ViewSlots& views = ViewSlots::table();
        views.routeMap = [](AppModel&, QWidget* parent) { return new QWidget(parent); };
        views.toSendBody = [this](AppModel& model, QWidget* parent) -> QWidget* {
            list = new tosend::ToSendList(model, parent);
            return list;
        };
        views.sendControls = [this](AppModel& model, QWidget* parent) -> QWidget* {
            controls = new tosend::SendControls(model, parent);
            return controls;
        };
    }
    ~ToSendWindowTest() override {
        view.reset();
        ViewSlots::table() = saved_;
        look::Motion::setEnabled(motion_);
    }

    ContentView& show(AppModel& model) {
        view = std::make_unique<ContentView>(model, false);
        view->setWindowTitle("Pathwright TO SEND test");
        view->resize(1200, 900);
        EXPECT_TRUE(windowtest::showOnScreen(*view));
        testkit::settle();
        return *view;
    }

    void settle() {
        world.settle();
        QApplication::processEvents();
        world.settle();
    }

    static void keep(const QImage& shot, const char* name) {
        if (const char* folder = std::getenv("PW_KEEP_SCREENSHOTS"))
            shot.save(QString::fromUtf8(folder) + "/" + name + ".png");
    }

    QImage shot(const char* name) {
        settle();
        QImage image = windowtest::waitForScreen(
            *view, [](const QImage&) { return true; }, 200);
        keep(image, name);
        return image;
    }

    // A drag over the middle of the window, as the window system delivers it.
    bool dragOver(const std::vector<fs::path>& dragged) {
        mime_ = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const auto& f : dragged)
            urls << QUrl::fromLocalFile(QString::fromStdString(f.string()));
        mime_->setUrls(urls);
        const QPoint at = view->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, mime_.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &enter);
        QDragMoveEvent move(at + QPoint(5, 5), Qt::CopyAction, mime_.get(), Qt::LeftButton,
                            Qt::NoModifier);
        QApplication::sendEvent(view.get(), &move);
        return enter.isAccepted() && move.isAccepted();
    }

    void dropHere() {
        QDropEvent drop(QPointF(view->rect().center()), Qt::CopyAction, mime_.get(), Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(view.get(), &drop);
        settle();
    }

    void drop(const std::vector<fs::path>& dropped) {
        ASSERT_TRUE(dragOver(dropped));
        dropHere();
    }

    test::AppHarness world;
    std::unique_ptr<ContentView> view;
    tosend::ToSendList* list = nullptr;
    tosend::SendControls* controls = nullptr;
    testkit::TempFolder files{"pw-tosend-window"};

  private:
    ViewSlots saved_;
    bool motion_;
    std::unique_ptr<QMimeData> mime_;
};

TEST_F(ToSendWindowTest, AHandheldGetsTheTickedTrackSentFromTheTab) {
    const auto unit = testkit::addDriveUnit(world.tree(), testkit::DriveKind::handheld);
    AppModel& model = world.model();
    settle();
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    ContentView& shown = show(model);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(controls, nullptr);
    EXPECT_FALSE(list->invitation()->isHidden());
    EXPECT_EQ(controls->sendBar()->text(), "NOTHING TO SEND YET");

    const fs::path ride =
        writeDropFile(files / "Ride.gpx",
                      gpxDocument("Test", {gpx::track("Morning", 80), gpx::track("Evening", 60)}));
    ASSERT_TRUE(dragOver({ride}));
    const QImage lit = shot("tosend_drag");
    EXPECT_TRUE(shown.dropTargeted());
    // The edge is drawn in signal, the middle darkened.
    EXPECT_TRUE(windowtest::centreIs(lit.copy(0, 0, 6, 6), Theme::signal()))
        << lit.pixelColor(3, 3).name().toStdString();
    dropHere();
    EXPECT_FALSE(shown.dropTargeted());

    ASSERT_EQ(list->stageRows().size(), 2u);
    EXPECT_EQ(list->routeHeading()->title, "2 OF 2 TICKED");
    EXPECT_EQ(controls->sendBar()->text(), "SEND 2 ROUTES TO THE GPS");
    shot("tosend_two_rows");

    auto* firstTick = list->stageRows()[0]->column()->tick();
    QTest::mouseClick(firstTick, Qt::LeftButton, {}, firstTick->rect().center());
    settle();
    EXPECT_EQ(list->routeHeading()->title, "1 OF 2 TICKED");
    EXPECT_EQ(controls->sendBar()->text(), "SEND 1 ROUTE TO THE GPS");
    EXPECT_TRUE(controls->sendBar()->isEnabled());

    QSlider* slider = controls->slider();
    slider->setFocus();
    for (int i = 0; i < 20; ++i) QTest::keyClick(slider, Qt::Key_Left);
    settle();
    EXPECT_EQ(controls->sliderValue()->text(), "10 KM");
    EXPECT_EQ(model.sendList().options().spacingKm, 10);
    for (int i = 0; i < 20; ++i) QTest::keyClick(slider, Qt::Key_Right);
    settle();
    EXPECT_EQ(controls->sliderValue()->text(), "100 KM");
    EXPECT_EQ(model.sendList().options().spacingKm, 100);
    const QImage ticked = shot("tosend_one_ticked");
    // The bar is lit in signal while it can send.
    const QPoint barMiddle =
        controls->sendBar()->mapTo(&shown, QPoint(8, controls->sendBar()->height() / 2));
    EXPECT_TRUE(windowtest::centreIs(ticked.copy(QRect(barMiddle, QSize(1, 1))), Theme::signal()))
        << ticked.pixelColor(barMiddle).name().toStdString();

    const std::string sentName = model.sendList().stages()[1].name;
    QTest::mouseClick(controls->sendBar(), Qt::LeftButton, {},
                      controls->sendBar()->rect().center());
    settle();
    ASSERT_TRUE(model.notice());
    EXPECT_FALSE(model.notice()->isError) << model.notice()->text;
    ASSERT_EQ(list->stageRows().size(), 1u);
    EXPECT_EQ(list->stageRows()[0]->fields().title,
              QString::fromStdString(model.sendList().stages()[0].name));
    EXPECT_NE(model.sendList().stages()[0].name, sentName);
    shot("tosend_sent");

    std::vector<fs::path> sent;
    for (const auto& e : fs::directory_iterator(unit.gpx))
        if (e.path().filename().string().starts_with(sentName + " ") &&
            e.path().filename().string().find(" track ") == std::string::npos)
            sent.push_back(e.path());
    ASSERT_EQ(sent.size(), 1u) << unit.gpx;
    const auto read = kit::GPXReader::read(sent[0]);
    ASSERT_TRUE(read);
    ASSERT_FALSE(read->routes.empty());
    const auto maxPoints = static_cast<std::size_t>(model.sendList().options().maxPoints);
    for (const auto& part : read->routes) EXPECT_LE(part.points.size(), maxPoints);
    if (testkit::onPath("gpsbabel")) {
        const auto run = testkit::gpsbabel(
            {"-r", "-i", "gpx", "-f", sent[0].string(), "-o", "unicsv", "-F", "-"});
        ASSERT_TRUE(run.ok()) << run.output();
        const auto lines =
            static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n'));
        EXPECT_LE(lines, 1 + maxPoints * read->routes.size());
        EXPECT_GE(lines, 3u);
    }
}

TEST_F(ToSendWindowTest, TheHighlightSaysWhatADropDoesOnEachTab) {
    AppModel& model = world.model(false);
    ContentView& shown = show(model);
    const fs::path ride =
        writeDropFile(files / "Ride.gpx", gpxDocument("Test", {gpx::track("A", 5)}));
    for (Tab tab : {Tab::toSend, Tab::plan, Tab::onGPS, Tab::history}) {
        SCOPED_TRACE(static_cast<int>(tab));
        model.setTab(tab);
        settle();
        ASSERT_TRUE(dragOver({ride}));
        auto* highlight = shown.findChild<QWidget*>("dropHighlight");
        ASSERT_NE(highlight, nullptr);
        EXPECT_TRUE(highlight->isVisible());
        EXPECT_TRUE(highlight->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(DropHighlight::line(tab), tab == Tab::history
                                                ? "the tracks you recorded go into your history"
                                                : "each track becomes a route for the GPS");
        if (tab == Tab::history) keep(windowtest::screenshot(shown), "tosend_highlight_history");
        QDragLeaveEvent leave;
        QApplication::sendEvent(view.get(), &leave);
        EXPECT_FALSE(highlight->isVisible());
    }

    // A drag of no file is refused and lights nothing.
    QMimeData text;
    text.setText("hello");
    QDragEnterEvent enter(shown.rect().center(), Qt::CopyAction, &text, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(view.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(shown.dropTargeted());
}

// The town map of mkgmap: its bundle and its gmapsupp.img; none (the test skips) without mkgmap.
#define PW_TOWN_OR_SKIP(town)                                                        \
    const auto town = testkit::town::townMap();                                      \
    if (!town) {                                                                     \
        if (testkit::mkgmapAvailable()) FAIL() << "mkgmap could not build the town"; \
        GTEST_SKIP() << "mkgmap or java is not installed";                           \
    }

TEST_F(ToSendWindowTest, OnPlanABundleIsPlannedOnAndTheGPXFilesAreOpened) {
    PW_TOWN_OR_SKIP(town);
    AppModel& model = world.model(false);
    show(model);
    const fs::path a = writeDropFile(files / "a.gpx", gpxDocument("Test", {gpx::track("A", 5)}));
    const fs::path b = writeDropFile(files / "b.gpx", gpxDocument("Test", {gpx::track("B", 5)}));
    const fs::path bundle = files / "Town.gmap";
    fs::copy(*town / "OSM map.gmap", bundle, fs::copy_options::recursive);

    model.setTab(Tab::plan);
    drop({a, bundle, b});
    ASSERT_EQ(model.planner().state().planMaps.size(), 1u);
    EXPECT_EQ(fs::path(model.planner().state().planMaps[0].path).filename(), "Town.gmap");
    EXPECT_EQ(model.sendList().stages().size(), 2u);
    EXPECT_TRUE(model.sendList().mapStages().empty());
    EXPECT_TRUE(model.sendList().queuedMaps().empty());
}

TEST_F(ToSendWindowTest, OnPlanOnlyTheFirstOfTwoMapsIsUsedAndGPXAloneAddsNoMap) {
    PW_TOWN_OR_SKIP(town);
    AppModel& model = world.model(false);
    show(model);
    const fs::path upper = files / "MAP.IMG";
    const fs::path second = files / "second.img";
    fs::copy_file(*town / "gmapsupp.img", upper);
    fs::copy_file(*town / "gmapsupp.img", second);
    const fs::path a = writeDropFile(files / "a.gpx", gpxDocument("Test", {gpx::track("A", 5)}));

    model.setTab(Tab::plan);
    drop({upper, second});
    ASSERT_EQ(model.planner().state().planMaps.size(), 1u);
    EXPECT_EQ(fs::path(model.planner().state().planMaps[0].path).filename(), "MAP.IMG");
    EXPECT_TRUE(model.sendList().stages().empty());
    EXPECT_TRUE(model.sendList().mapStages().empty());
    EXPECT_TRUE(model.sendList().queuedMaps().empty());

    model.setTab(Tab::plan);
    drop({a});
    EXPECT_EQ(model.planner().state().planMaps.size(), 1u);
    EXPECT_EQ(model.sendList().stages().size(), 1u);

    // Elsewhere a map goes on the list to send.
    model.setTab(Tab::toSend);
    drop({second});
    // Bounded by time, not turns: a busy machine takes a while to unpack.
    for (const QDeadlineTimer deadline(10000);
         model.sendList().mapStages().empty() && !deadline.hasExpired();)
        settle();
    ASSERT_EQ(model.sendList().mapStages().size(), 1u);
    EXPECT_EQ(model.sendList().mapStages()[0].url.filename(), "second.img");
}

TEST(ToSendHistoryDrop, AFolderDroppedOnHistoryBecomesItsTracks) {
    test::HistoryWorld history;
    AppModel& model = history.model();
    const fs::path folder =
        history.write("walks/a.gpx", test::walkGPX("eTrex", "A", test::utc(2026, 1, 1, 6, 0), 10))
            .parent_path();
    history.write("walks/b.gpx", test::walkGPX("eTrex", "B", test::utc(2026, 1, 2, 6, 0), 10));
    model.setTab(Tab::history);
    ContentView view(model, false);
    view.resize(900, 700);
    ASSERT_TRUE(windowtest::showOnScreen(view));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder.string())),
                  QUrl(QStringLiteral("https://user:secret@example.com/x.gpx"))});
    QDragEnterEvent enter(view.rect().center(), Qt::CopyAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    ASSERT_TRUE(enter.isAccepted());
    history.world().takeLog();
    QDropEvent drop(QPointF(view.rect().center()), Qt::CopyAction, &mime, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    for (int i = 0; i < 50 && model.historyKeeper().state().history.size() < 2; ++i) {
        history.world().settle();
        QApplication::processEvents();
    }
    EXPECT_EQ(model.historyKeeper().state().history.size(), 2u);
    EXPECT_TRUE(model.sendList().stages().empty());
    const auto lines = history.world().takeLog();
    const std::string left =
        "drop: a dropped item could not be read as a file: https address, not a file on this "
        "computer; left out";
    EXPECT_EQ(test::AppHarness::count(lines, left), 1);
    for (const auto& line : lines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

}  // namespace
}  // namespace pathwright::app
