// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <cstdlib>
#include <fstream>

#include "../state/app_harness.h"
#include "device/byte_count.h"
#include "gpx/garmin_gpx_writer.h"
#include "look/controls.h"
#include "look/motion.h"
#include "panels/ongps/delete_bar.h"
#include "panels/ongps/delete_controls.h"
#include "panels/ongps/ongps_list.h"
#include "panels/ongps/ongps_rows.h"
#include "panels/shared/view_slots.h"
#include "state/unit_changes.h"
#include "testkit/mkgmap_map.h"
#include "testkit/peers.h"
#include "testkit/settle.h"
#include "testkit/unit_builders.h"
#include "window/content_view.h"
#include "window/delete_confirmations.h"
#include "window/sheet_host.h"
#include "window_harness.h"

namespace pathwright::app::test {
namespace {

namespace fs = std::filesystem;

void keepShot(const QImage& image, const std::string& name) {
    const char* folder = std::getenv("PW_SCREENSHOTS");
    if (!folder || !*folder) return;
    QDir().mkpath(folder);
    image.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
}

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

kit::Route route(const std::string& name, double lat) {
    kit::Route r;
    r.name = name;
    for (int i = 0; i < 3; ++i) {
        kit::RoutePoint point;
        point.coordinate = {lat, 7.44 + 0.01 * i};
        point.name = "P" + std::to_string(i);
        r.points.push_back(point);
    }
    return r;
}

kit::Track track(const std::string& name) {
    kit::Track t;
    t.name = name;
    for (int i = 0; i < 5; ++i) t.points.push_back({{46.9 + 0.001 * i, 7.4}, {}, {}});
    return t;
}

const char* const smallMap = R"(
A---B
|   |
C---D
)";

// The files in the folder whose name ends so, in any order.
std::vector<fs::path> filesIn(const fs::path& folder, const std::string& ending) {
    std::vector<fs::path> found;
    if (!fs::exists(folder)) return found;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename().string().ends_with(ending))
            found.push_back(e.path());
    return found;
}

// The whole window on a fixture handheld mounted as a drive, on the ON THE GPS tab, with only
// this tab's views joined.
class OnGpsWindowTest : public ::testing::Test {
  protected:
    OnGpsWindowTest() : saved_(ViewSlots::table()), motion_(look::Motion::enabled()) {
        look::Motion::setEnabled(false);
        ViewSlots& views = ViewSlots::table();
        views.onGPSBody = [](AppModel& m, QWidget* parent) -> QWidget* {
            return new OnGpsList(m, parent);
        };
        views.deleteControls = [](AppModel& m, QWidget* parent) -> QWidget* {
            return new DeleteControls(m, parent);
        };
        views.deleteAlert = &delete_confirmations::deleteItemsAlert;
        views.deleteMapAlert = &delete_confirmations::deleteMapAlert;
    }
    ~OnGpsWindowTest() override {
        view.reset();
        ViewSlots::table() = saved_;
        look::Motion::setEnabled(motion_);
    }

    ContentView& show(AppModel& model) {
        model.setTab(Tab::onGPS);
        view = std::make_unique<ContentView>(model, false);
        view->setWindowTitle("Pathwright ON THE GPS test");
        view->resize(1200, 900);
        EXPECT_TRUE(windowtest::showOnScreen(*view));
        testkit::settle();
        return *view;
    }

    // The alert the sheet host shows now, once it is on screen.
    QMessageBox* alert() {
        for (int i = 0; i < 50; ++i) {
            testkit::settle();
            for (auto* dialog : view->findChildren<QDialog*>())
                if (dialog->isVisible() && !qobject_cast<QMessageBox*>(dialog))
                    if (auto* box = dialog->findChild<QMessageBox*>()) return box;
            QTest::qWait(20);
        }
        return nullptr;
    }

    // Waits until the device work started by the last action is over.
    void waitForWork(AppModel& model) {
        for (int i = 0; i < 500 && model.working(); ++i) {
            world.settle();
            QTest::qWait(10);
        }
        world.settle();
    }

    AppHarness world;
    std::unique_ptr<ContentView> view;

  private:
    ViewSlots saved_;
    bool motion_;
};

TEST_F(OnGpsWindowTest, TicksDeleteAfterTheAlertRenameAndDeleteAMapOnAHandheld) {
    PW_NEED_PEER("xmllint");
    PW_NEED_PEER("xdotool");
    PW_MKGMAP_MAP_OR_SKIP(built,
                          testkit::gridOsm(smallMap, {{"ABDCA", {{"highway", "residential"}}}}));
    const auto images = filesIn(built, ".img");
    ASSERT_FALSE(images.empty());

    const auto unit = testkit::addDriveUnit(world.tree(), testkit::DriveKind::handheld);
    const auto gpx =
        kit::GarminGPXWriter::gpx({route("Aare", 46.95), route("Gurten", 46.92)}, {},
                                  {track("Morning ride")}, std::chrono::system_clock::now());
    ASSERT_FALSE(gpx.empty());
    const fs::path file = unit.gpx / "Trip.gpx";
    const std::string original(gpx.begin(), gpx.end());
    write(file, original);
    const fs::path mapFile = unit.maps / "Small.img";
    fs::copy_file(images.front(), mapFile);
    const std::string mapBytes = bytesOf(mapFile);

    AppModel& model = world.model();
    world.settle();
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    ContentView& shown = show(model);
    auto* list = shown.findChild<OnGpsList*>();
    auto* controls = shown.findChild<DeleteControls*>();
    ASSERT_TRUE(list && controls);
    ASSERT_EQ(model.items().size(), 3u);
    keepShot(windowtest::screenshot(shown), "ongps_handheld");

    // A handheld uses the tracks in its files, so they are not "tracks the GPS ignores" and
    // ALL TRACKS does not offer them; the track's own tick box ticks it.
    EXPECT_TRUE(controls->allTracks()->isHidden());
    const DeviceItem* trackItem = nullptr;
    for (const auto& i : model.items())
        if (i.kind == DeviceItem::Kind::track) trackItem = &i;
    ASSERT_NE(trackItem, nullptr);
    QTest::mouseClick(list->itemRow(trackItem->id)->tick(), Qt::LeftButton);
    world.settle();
    EXPECT_EQ(controls->bar()->text(), "DELETE 1 FROM THE GPS");
    keepShot(windowtest::screenshot(shown), "ongps_ticked");

    // Escape and Return on the alert delete nothing.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Return");
        QTest::mouseClick(controls->bar(), Qt::LeftButton);
        QMessageBox* box = alert();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Delete Morning ride from the GPS?");
        if (key == Qt::Key_Escape) keepShot(windowtest::screenshot(*box->window()), "ongps_alert");
        // The key goes where the sheet puts the focus; the application's focus reaches a new
        // window only when X says so, which under load can come after the key.
        QWidget* sheet = box->window();
        // Not active in time: the key still goes to the sheet's own focus.
        (void)QTest::qWaitForWindowActive(sheet, 2000);
        QTest::keyClick(sheet->focusWidget() ? sheet->focusWidget() : box, key);
        world.settle();
        EXPECT_TRUE(model.unitChanges().pendingDelete().empty());
        EXPECT_EQ(bytesOf(file), original);
        EXPECT_EQ(alert(), nullptr);
    }

    // A click on "Delete" cuts the track out of its file, after a copy into Backups.
    QTest::mouseClick(controls->bar(), Qt::LeftButton);
    QMessageBox* box = alert();
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(delete_confirmations::destructiveButton(box), Qt::LeftButton);
    world.settle();
    waitForWork(model);
    const std::string cut = bytesOf(file);
    EXPECT_TRUE(testkit::xmllint(file).ok()) << cut;
    const auto trkStart = original.find("<trk>");
    const auto trkEnd = original.find("</trk>");
    ASSERT_NE(trkStart, std::string::npos);
    ASSERT_LT(trkStart, cut.size());
    EXPECT_EQ(cut.find("<trk>"), std::string::npos);
    // Outside the cut the bytes are the same: the routes before it, the end after it.
    const std::string before = original.substr(0, original.rfind('\n', trkStart) + 1);
    const std::string after = original.substr(trkEnd + 6);
    EXPECT_EQ(cut.substr(0, before.size()), before);
    EXPECT_TRUE(cut.ends_with(after.substr(after.find_first_not_of("\r\n"))));
    bool copied = false;
    for (const auto& copy : filesIn(world.backups(), ".gpx"))
        copied = copied || bytesOf(copy) == original;
    EXPECT_TRUE(copied) << "no copy of Trip.gpx in Backups";
    ASSERT_EQ(model.items().size(), 2u);

    // A double click on a route's title opens its name; typing and Return renames it.
    const DeviceItem first = model.items().front();
    DeviceItemRow* row = list->itemRow(first.id);
    ASSERT_NE(row, nullptr);
    const QPoint title(look::RoadbookRow::leadingWidth + 30, 18);
    QTest::mouseClick(row, Qt::LeftButton, {}, title);
    QTest::mouseDClick(row, Qt::LeftButton, {}, title);
    ASSERT_TRUE(row->editing());
    row->renameField()->selectAll();
    QTest::keyClicks(row->renameField(), "A & B <x>");
    QTest::keyClick(row->renameField(), Qt::Key_Return);
    world.settle();
    waitForWork(model);
    const auto named = testkit::runPeer(
        "xmllint",
        {"--xpath", "string(//*[local-name()='rte'][1]/*[local-name()='name'])", file.string()});
    ASSERT_TRUE(named.ok()) << named.output();
    // xmllint ends its answer with a line break.
    EXPECT_EQ(named.out, "A & B <x>\n");

    // The map row's delete asks with the map's size, then removes it after a whole copy.
    MapRow* mapRow = list->mapRow(mapKey(model.maps().front()));
    ASSERT_NE(mapRow, nullptr);
    for (QWidget* w = mapRow->parentWidget(); w; w = w->parentWidget())
        if (auto* body = qobject_cast<QScrollArea*>(w)) body->ensureWidgetVisible(mapRow);
    world.settle();
    const QRect rowOnScreen(mapRow->mapToGlobal(QPoint(0, 0)), mapRow->size());
    ASSERT_TRUE(windowtest::movePointer(rowOnScreen.center()));
    // On a busy machine the pointer's arrival can come after a settle.
    QRect deleteButton;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            world.settle();
            for (const auto& place : mapRow->hoverButtons())
                if (place.button == look::RoadbookRow::HoverButton::Delete)
                    deleteButton = place.rect;
            return !deleteButton.isNull();
        },
        5000));
    // The row's repaint reaches the server before the shot is taken.
    world.settle();
    keepShot(windowtest::screenshot(shown), "ongps_map_hover");
    QTest::mouseClick(mapRow, Qt::LeftButton, {}, deleteButton.center());
    box = alert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete Small.img from the GPS?");
    EXPECT_TRUE(box->informativeText().startsWith(
        QString::fromStdString("The map (" + kit::formatByteCount(mapBytes.size()) + ")")));
    QTest::mouseClick(delete_confirmations::destructiveButton(box), Qt::LeftButton);
    world.settle();
    waitForWork(model);
    EXPECT_FALSE(fs::exists(mapFile));
    bool mapCopied = false;
    for (const auto& copy : filesIn(world.backups(), ".img"))
        mapCopied = mapCopied || bytesOf(copy) == mapBytes;
    EXPECT_TRUE(mapCopied) << "no whole copy of the map in Backups";
    keepShot(windowtest::screenshot(shown), "ongps_after");
}

// The item row whose rectangle on screen holds the point, if any.
DeviceItemRow* itemRowAt(OnGpsList& list, const AppModel& model, QPoint global) {
    for (const auto& item : model.items())
        if (DeviceItemRow* row = list.itemRow(item.id))
            if (row->isVisible() &&
                QRect(row->mapToGlobal(QPoint(0, 0)), row->size()).contains(global))
                return row;
    return nullptr;
}

TEST_F(OnGpsWindowTest, AReReadWhileScrolledHalfwayKeepsTheRowUnderThePointer) {
    PW_NEED_PEER("xdotool");
    namespace gpx = testkit::gpx;
    const auto unit = testkit::addDriveUnit(world.tree(), testkit::DriveKind::handheld);
    std::vector<std::string> routes;
    for (int i = 0; i < 120; ++i) routes.push_back(gpx::route("Stage " + std::to_string(i), 3));
    write(unit.gpx / "Stages.gpx", gpx::document(gpx::ownCreator, routes));
    AppModel& model = world.model();
    world.settle();
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    ContentView& shown = show(model);
    auto* list = shown.findChild<OnGpsList*>();
    ASSERT_NE(list, nullptr);
    QScrollArea* body = nullptr;
    for (QWidget* w = list->parentWidget(); w && !body; w = w->parentWidget())
        body = qobject_cast<QScrollArea*>(w);
    ASSERT_NE(body, nullptr);

    // Scrolled halfway by the wheel, the pointer resting on a row in the middle of the inView.
    const QRect inView(body->viewport()->mapToGlobal(QPoint(0, 0)), body->viewport()->size());
    ASSERT_TRUE(windowtest::movePointer(inView.center()));
    QScrollBar* bar = body->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    for (int i = 0; i < 100 && bar->value() < bar->maximum() / 2; ++i) {
        QWheelEvent wheel(body->viewport()->mapFromGlobal(QPointF(inView.center())),
                          QPointF(inView.center()), {}, {0, -120}, Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(body->viewport(), &wheel);
        world.settle();
    }
    ASSERT_GT(bar->value(), 0);
    DeviceItemRow* under = itemRowAt(*list, model, inView.center());
    ASSERT_NE(under, nullptr);
    const QString title = under->fields().title;
    const QPoint where = under->mapToGlobal(QPoint(0, 0));
    const QImage scrolled = windowtest::screenshot(shown);
    keepShot(scrolled, "ongps_scrolled");

    // Only the rows around the view have widgets, and each row in view is drawn: its title's
    // ink stands on the paper.
    EXPECT_LT(list->rows().size(), model.items().size() / 2);
    const QPoint viewTop = body->viewport()->mapTo(&shown, QPoint(0, 0));
    int drawn = 0;
    for (const auto& item : model.items()) {
        const auto rect = list->itemRect(item.id);
        ASSERT_TRUE(rect);
        const int top = rect->top() - bar->value();
        if (top < 0 || top + rect->height() > body->viewport()->height()) continue;
        DeviceItemRow* row = list->itemRow(item.id);
        ASSERT_NE(row, nullptr) << item.name;
        EXPECT_TRUE(row->isVisible());
        EXPECT_EQ(row->fields().title, QString::fromStdString(item.name));
        int dark = 0;
        for (int y = top; y < top + rect->height(); ++y)
            for (int x = look::RoadbookRow::leadingWidth + 8;
                 x < look::RoadbookRow::leadingWidth + 90; ++x)
                if (scrolled.pixelColor(viewTop + QPoint(x, y)).lightness() < 90) ++dark;
        EXPECT_GT(dark, 20) << item.name << " is not drawn";
        ++drawn;
    }
    EXPECT_GE(drawn, 5);

    // A file with three routes comes before the others; the unit is read again.
    write(unit.gpx / "Aare.gpx",
          gpx::document(gpx::ownCreator, {gpx::route("Aare 1", 3), gpx::route("Aare 2", 3),
                                          gpx::route("Aare 3", 3)}));
    model.refreshDevice();
    world.settle();
    EXPECT_TRUE(model.connection().is<Connection::Reading>() ||
                model.connection().is<Connection::Ready>());
    for (int i = 0; i < 500 && !model.connection().is<Connection::Ready>(); ++i) {
        world.settle();
        QTest::qWait(10);
    }
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    ASSERT_EQ(model.items().size(), 123u);
    world.settle();
    QTest::qWait(50);
    world.settle();

    DeviceItemRow* now = itemRowAt(*list, model, inView.center());
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now, under);
    EXPECT_EQ(now->fields().title, title);
    EXPECT_EQ(now->mapToGlobal(QPoint(0, 0)), where);
    keepShot(windowtest::screenshot(shown), "ongps_reread");
}

TEST_F(OnGpsWindowTest, TheFakeMtpCarShowsItsRoutePlanner) {
    namespace gpx = testkit::gpx;
    world.plugMtpCar({{"Current.gpx", gpxDocument("Garmin DriveSmart 66",
                                                  {gpx::route("Day 9", 3), gpx::route("Day 10", 3),
                                                   gpx::track("Morning", 4)},
                                                  "2026-06-01T10:00:00Z")}});
    AppModel& model = world.model();
    world.settle();
    ContentView& shown = show(model);
    auto* list = shown.findChild<OnGpsList*>();
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->shown().strips.empty());
    EXPECT_EQ(list->shown().strips.front().title, "IN ROUTE PLANNER");
    ASSERT_EQ(model.plannerRoutes().size(), 2u);
    PlannerRow* row = list->plannerRow(model.plannerRoutes().front().id);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisible());
    const QImage shot = windowtest::screenshot(shown);
    keepShot(shot, "ongps_mtp_car");
    // The row is drawn: its title's ink stands on the paper.
    const QRect rowArea(row->mapTo(&shown, QPoint(look::RoadbookRow::leadingWidth, 0)),
                        QSize(120, row->height()));
    int dark = 0;
    for (int y = rowArea.top(); y < rowArea.bottom(); ++y)
        for (int x = rowArea.left(); x < rowArea.right(); ++x)
            if (shot.pixelColor(x, y).lightness() < 90) ++dark;
    EXPECT_GT(dark, 20);
}

}  // namespace
}  // namespace pathwright::app::test
