// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QTest>
#include <cstdlib>
#include <fstream>

#include "../state/app_harness.h"
#include "gpx/gpx_reader.h"
#include "look/motion.h"
#include "look/theme.h"
#include "maps/road_map.h"
#include "panels/ongps/delete_controls.h"
#include "panels/ongps/ongps_list.h"
#include "panels/ongps/ongps_rows.h"
#include "panels/plan/plan_controls.h"
#include "panels/plan/plan_list.h"
#include "panels/roadbook/roadbook_panel.h"
#include "panels/roadbook/tab_strip.h"
#include "panels/shared/view_slots.h"
#include "panels/tosend/send_bar.h"
#include "panels/tosend/send_controls.h"
#include "panels/tosend/tosend_list.h"
#include "state/planner/planner.h"
#include "state/send_list.h"
#include "testkit/mkgmap_map.h"
#include "testkit/peers.h"
#include "testkit/settle.h"
#include "testkit/temp_folder.h"
#include "testkit/town_map.h"
#include "window/content_view.h"
#include "window_harness.h"

namespace pathwright::app {
namespace {

namespace fs = std::filesystem;
using look::Theme;

Coordinate town(double row, double column) {
    return {testkit::town::latOf(row), testkit::town::lonOf(column)};
}

// The unit's own calculation of a leg: the fastest roads of the town map through the places.
std::vector<Coordinate> roads(kit::RoadMap& map, const std::vector<Coordinate>& through) {
    std::vector<Coordinate> path;
    for (std::size_t i = 0; i + 1 < through.size(); ++i) {
        auto leg = map.route(through[i], through[i + 1]);
        if (!leg) return {};
        path.insert(path.end(), leg->line.begin(), leg->line.end());
    }
    return path;
}

// A route as the unit keeps it in Current.gpx once imported: each point with the unit's road
// to the next as gpxx:rpt points.
std::string plannerRoute(const kit::Route& route,
                         const std::vector<std::vector<Coordinate>>& calculated) {
    std::string text = fmt::format("  <rte><name>{}</name>\n", route.name);
    for (std::size_t k = 0; k < route.points.size(); ++k) {
        const auto& point = route.points[k];
        text += fmt::format("    <rtept lat=\"{:.6f}\" lon=\"{:.6f}\">", point.coordinate.lat,
                            point.coordinate.lon);
        if (k < calculated.size() && !calculated[k].empty()) {
            text += "<extensions><gpxx:RoutePointExtension>\n";
            for (const auto& c : calculated[k])
                text +=
                    fmt::format("      <gpxx:rpt lat=\"{:.6f}\" lon=\"{:.6f}\"/>\n", c.lat, c.lon);
            text += "    </gpxx:RoutePointExtension></extensions>";
        }
        text += "</rtept>\n";
    }
    return text + "  </rte>\n";
}

int signalPixels(const QImage& shot, const QRect& area) {
    const QColor signal = Theme::signal();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor seen = shot.pixelColor(x, y);
            if (std::abs(seen.red() - signal.red()) < 12 &&
                std::abs(seen.green() - signal.green()) < 12 &&
                std::abs(seen.blue() - signal.blue()) < 12)
                ++n;
        }
    return n;
}

// The roadbook panel of a real window with the PLAN, TO SEND and ON THE GPS tabs joined, over
// the car unit scripts/fake-unit lays out, for the fake libmtp.
class RouteCheckWindowTest : public ::testing::Test {
  protected:
    RouteCheckWindowTest() : saved_(ViewSlots::table()), motion_(look::Motion::enabled()) {
        look::Motion::setEnabled(false);
        ViewSlots& views = ViewSlots::table();
        views.routeMap = [](AppModel&, QWidget* parent) { return new QWidget(parent); };
        views.offlineMap = views.routeMap;
        views.planBody = [](AppModel& m, QWidget* parent) -> QWidget* {
            return new PlanList(m, parent);
        };
        views.planControls = [](AppModel& m, QWidget* parent) -> QWidget* {
            return new PlanControls(m, parent);
        };
        views.toSendBody = [](AppModel& m, QWidget* parent) -> QWidget* {
            return new tosend::ToSendList(m, parent);
        };
        views.sendControls = [](AppModel& m, QWidget* parent) -> QWidget* {
            return new tosend::SendControls(m, parent);
        };
        views.onGPSBody = [](AppModel& m, QWidget* parent) -> QWidget* {
            return new OnGpsList(m, parent);
        };
        views.deleteControls = [](AppModel& m, QWidget* parent) -> QWidget* {
            return new DeleteControls(m, parent);
        };
    }
    ~RouteCheckWindowTest() override {
        view.reset();
        ViewSlots::table() = saved_;
        look::Motion::setEnabled(motion_);
    }

    void settle() {
        world.settle();
        QApplication::processEvents();
        world.settle();
    }
    // Polls on the model's timers until the check holds, a poll (1.5 s) at a time.
    bool pollUntil(const std::function<bool()>& check) {
        for (int i = 0; i < 200 && !check(); ++i) {
            world.advance(std::chrono::milliseconds(500));
            settle();
            QTest::qWait(10);
        }
        return check();
    }
    void click(QWidget* widget, QPoint at = {}) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        settle();
    }
    QImage shot(const char* name) {
        settle();
        QImage image = windowtest::waitForScreen(
            *view, [](const QImage&) { return true; }, 200);
        if (const char* folder = std::getenv("PW_KEEP_SCREENSHOTS"))
            image.save(QString::fromUtf8(folder) + "/" + name + ".png");
        return image;
    }
    // The Garmin's USB device leaves the bus, as when the cable is pulled.
    void pullUsb() {
        for (const auto& entry : fs::directory_iterator(world.tree().sysfs() / "bus/usb/devices"))
            fs::remove(entry.path());
    }

    test::AppHarness world;
    std::unique_ptr<ContentView> view;
    testkit::TempFolder car{"pw-route-check-car"};

  private:
    ViewSlots saved_;
    bool motion_;
};

TEST_F(RouteCheckWindowTest, ADayPlannedOnAGarminMapComesBackFromTheCarCheckedAgainstItsLine) {
    const auto map = testkit::town::townMap();
    if (!map) {
        if (testkit::mkgmapAvailable()) FAIL() << "mkgmap could not build the town";
        GTEST_SKIP() << "mkgmap or java is not installed";
    }
    // The car unit as the README lays it out, its Route Planner empty until it imports.
    const auto laid = testkit::runPeer(
        "bash", {std::string(PW_SOURCE_DIR) + "/scripts/fake-unit", car.path().string(), "mtp"});
    ASSERT_TRUE(laid.ok()) << laid.output();
    const fs::path unit = car.path() / "mtp";
    const fs::path gpxFolder = unit / "internal" / "GPX";
    fs::remove(gpxFolder / "Current.gpx");
    world.fake().live(unit.string());
    world.plugUsbOnly();

    AppModel& model = world.model();
    ASSERT_TRUE(pollUntil([&] { return model.connection().is<Connection::Ready>(); }));

    // Two days on the town's roads: a night at the second place.
    model.setTab(Tab::plan);
    model.planner().addPlanMap(*map / "gmapsupp.img");
    if (model.planner().state().keepingMap)
        model.planner().leaveMapInPlace(*model.planner().state().keepingMap);
    ASSERT_TRUE(model.planner().planMap());
    model.planner().newTrip("Town", QDate(2027, 3, 5), 450);
    const std::vector<Coordinate> stops{town(2, 2), town(2, 16), town(14, 16), town(14, 28)};
    for (const auto& at : stops) {
        model.planner().selectDay(1000);
        model.planner().addStop(at);
        settle();
    }
    model.planner().changeTrip([](kit::Trip& t) { t.stops[1].night = true; });
    settle();

    view = std::make_unique<ContentView>(model, false);
    view->setWindowTitle("Pathwright route check test");
    view->resize(1200, 900);
    ASSERT_TRUE(windowtest::showOnScreen(*view));
    settle();
    auto* planControls = view->findChild<PlanControls*>();
    ASSERT_NE(planControls, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            settle();
            return planControls->sendButton()->isEnabled();
        },
        20000));
    shot("route_check_plan");
    click(planControls->sendButton());
    ASSERT_EQ(model.tab(), Tab::toSend);
    ASSERT_EQ(model.sendList().stages().size(), 2u);

    auto* sendControls = view->findChild<tosend::SendControls*>();
    ASSERT_NE(sendControls, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            settle();
            return sendControls->sendBar()->isEnabled();
        },
        20000));
    EXPECT_EQ(sendControls->sendBar()->text(), "SEND 2 ROUTES TO THE GPS");
    shot("route_check_tosend");
    click(sendControls->sendBar());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            settle();
            return !model.working() && model.sendList().stages().empty();
        },
        20000));

    // What reached the unit, read back from its folder.
    std::vector<kit::Route> sent;
    for (const auto& entry : fs::directory_iterator(gpxFolder)) {
        const auto read = kit::GPXReader::read(entry.path());
        ASSERT_TRUE(read) << entry.path();
        sent.insert(sent.end(), read->routes.begin(), read->routes.end());
    }
    ASSERT_EQ(sent.size(), 2u);
    std::sort(sent.begin(), sent.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });

    // Away from the computer the unit imports both and calculates them on its own: the first
    // day one block after another further south than planned, the second day's last leg by the
    // town's far south-west corner.
    auto opened = kit::RoadMap::open(*map / "gmapsupp.img");
    ASSERT_TRUE(opened);
    kit::RoadMap& roadMap = **opened;
    auto calculate = [&](const kit::Route& route, std::size_t detourLeg,
                         const std::vector<Coordinate>& detour) {
        std::vector<std::vector<Coordinate>> legs;
        for (std::size_t k = 0; k + 1 < route.points.size(); ++k) {
            std::vector<Coordinate> through{route.points[k].coordinate};
            if (k == detourLeg) through.insert(through.end(), detour.begin(), detour.end());
            through.push_back(route.points[k + 1].coordinate);
            legs.push_back(roads(roadMap, through));
            EXPECT_FALSE(legs.back().empty()) << route.name << " leg " << k;
        }
        return legs;
    };
    const kit::Route& first = sent[0];
    const kit::Route& second = sent[1];
    ASSERT_GE(first.points.size(), 2u);
    ASSERT_GE(second.points.size(), 3u);
    const std::size_t lastLeg = second.points.size() - 2;
    const std::string current =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx "
        "xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\" creator=\"Garmin "
        "DriveSmart 66\" version=\"1.1\">\n  "
        "<metadata><time>2027-03-07T09:00:00Z</time></metadata>\n" +
        plannerRoute(first, calculate(first, 0, {town(13, 2), town(13, 16)})) +
        plannerRoute(second, calculate(second, lastLeg, {town(31, 0)})) + "</gpx>\n";

    pullUsb();
    ASSERT_TRUE(pollUntil([&] { return model.connection().is<Connection::Unplugged>(); }));
    std::ofstream(gpxFolder / "Current.gpx", std::ios::binary) << current;
    world.plugUsbOnly(8);
    ASSERT_TRUE(pollUntil([&] {
        return model.connection().is<Connection::Ready>() && model.plannerRoutes().size() == 2;
    }));

    // ON THE GPS, clicked in the tab strip.
    auto* tabs = view->panel()->tabStrip();
    click(tabs, tabs->tabRect(Tab::onGPS).center());
    ASSERT_EQ(model.tab(), Tab::onGPS);
    auto* list = view->findChild<OnGpsList*>();
    ASSERT_NE(list, nullptr);
    const QImage onScreen = shot("route_check_ongps");
    std::vector<PlannerRow*> rows;
    for (const auto& route : model.plannerRoutes()) rows.push_back(list->plannerRow(route.id));
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(rows[0] && rows[1]);
    const auto& close = rows[0]->fields();
    const auto& off = rows[1]->fields();
    EXPECT_EQ(close.title.toStdString(), first.name);
    EXPECT_EQ(close.tag, "CLOSE");
    // The unit's roads run a block further south than the line for most of the day: 1.1 km
    // beside it at worst, 2.2 km longer, close enough for CLOSE and far enough for a FIX.
    EXPECT_EQ(close.note, "within 1.1 km of your line · planned 1.4 km");
    ASSERT_TRUE(close.action);
    EXPECT_EQ(close.action->title, "FIX");
    EXPECT_EQ(off.title.toStdString(), second.name);
    EXPECT_EQ(off.tag, "OFF YOUR LINE");
    EXPECT_EQ(off.note,
              QString::fromStdString(fmt::format("planned 2.4 km · worst at pin {}", lastLeg + 1)));
    EXPECT_FALSE(off.action);
    // Drawn on the screen: only the row off its line carries the signal colour, in its tag.
    auto areaOf = [&](QWidget* row) {
        return QRect(row->mapTo(view.get(), QPoint(0, 0)), row->size());
    };
    EXPECT_GT(signalPixels(onScreen, areaOf(rows[1])), 100);
    EXPECT_EQ(signalPixels(onScreen, areaOf(rows[0])), 0);

    // FIX puts a corrected version of the close day on the list to send.
    ASSERT_NE(rows[0]->actionButton(), nullptr);
    click(rows[0]->actionButton());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            settle();
            return model.sendList().stages().size() == 1;
        },
        20000));
    EXPECT_EQ(model.sendList().stages().front().name, first.name + " v2");
    shot("route_check_fixed");
}

}  // namespace
}  // namespace pathwright::app
