// SPDX-License-Identifier: GPL-3.0-or-later
// The PLACES face beside the drawn map in a real window, driven by the X server's pointer and
// keyboard: a place made by a click, dragged, found again after a restart; a town of a map
// found by name and added to the open trip.
#include <gtest/gtest.h>

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "../map/garmin_fixture.h"
#include "../state/app_harness.h"
#include "look/controls.h"
#include "look/motion.h"
#include "look/theme.h"
#include "map/garmin/drawn_tiles.h"
#include "map/map_view.h"
#include "map/marks/place_map_calls.h"
#include "map/offline_camera.h"
#include "map/world_outline.h"
#include "panels/places/place_search.h"
#include "panels/places/places_list.h"
#include "panels/places/plan_switch_strip.h"
#include "state/drawn_map.h"
#include "state/places.h"
#include "state/planner/planner.h"
#include "state/preview.h"
#include "testkit/mkgmap_map.h"
#include "testkit/peers.h"
#include "window_harness.h"

namespace pathwright::app::test {
namespace {

// Puts the places panel beside a real MapView and drives both with the X server's pointer and
// keyboard through xdotool. PlacesWindow closes the loop between them: a call from the map goes
// into the model, and each change of the model makes follow() refill the map's scene and input
// state. The tests work out a screen position, send the input, wait until the model's state shows
// its effect, and only then check state, widgets or pixels. Input arrives from another process, so
// nothing may be checked straight after it is sent.
std::string number(double v) { return std::to_string(static_cast<int>(std::lround(v))); }

// True only when the peer ran and succeeded; callers assert it, so that input which was never sent
// is not mistaken for a window that did not react.
bool xdotool(const std::vector<std::string>& arguments) {
    return testkit::runPeer("xdotool", arguments).ok();
}

// The panel's places face on the left, the drawn map on the right, joined to the app state
// as the main window joins them.
class PlacesWindow : public QWidget {
  public:
    explicit PlacesWindow(AppModel& model) : model_(model), map_(camera_) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* panel = new QWidget(this);
        panel->setFixedWidth(404);
        // A plain child widget does not paint its palette's Window colour by itself; without this
        // the paper colour set below would not show.
        panel->setAutoFillBackground(true);
        QPalette paper = panel->palette();
        paper.setColor(QPalette::Window, look::Theme::paper());
        panel->setPalette(paper);
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        strip = new PlanSwitchStrip(model_, panel);
        column->addWidget(strip);
        search = new PlaceSearch(model_, panel);
        column->addWidget(search);
        list = new PlacesList(model_, panel);
        // The stretch gives the list all the height that the strip and the search leave over.
        column->addWidget(list, 1);
        row->addWidget(panel);
        map_.setSynchronousLayers(true);
        map_.setOutline(map::WorldOutline::shared());
        // The panel is fixed at 404, so at the window's width of 1200 the map gets the remaining
        // 796.
        row->addWidget(&map_, 1);
        // The shared handler has the first say. Of the calls it declines, only a named stop is
        // acted on here; the rest are dropped.
        map_.setCallHandler([this](const map::MapCall& call) {
            if (places::handleMapCall(model_, call)) return;
            if (const auto* named = std::get_if<map::AddStopNamed>(&call))
                model_.drawnMap().addStop({named->at.lat, named->at.lon},
                                          named->name.toStdString());
        });
        QObject::connect(&model_, &AppModel::changed, this, [this] { follow(); });
        // The signal tells only of later changes, so the state the model already has is taken over
        // once by hand.
        follow();
        resize(1200, 700);
    }
    // The map is given its tiles as a plain pointer, so it lets go of them before it is taken
    // down.
    ~PlacesWindow() override { map_.setTiles(nullptr); }

    // Starts from the scene the map already has, so that whatever fillScene leaves alone is kept.
    void follow() {
        map::MapScene scene = map_.scene();
        places::fillScene(model_, scene);
        map_.setScene(scene);
        map_.setInputState({map::MapTab::plan, model_.planner().openTrip() != nullptr,
                            model_.drawnMap().state().planShowsPlaces, std::nullopt});
        // Searching by name needs a drawn map to look in and an open trip to add to; with either
        // one missing the field is hidden.
        search->setVisible(model_.drawnMap().state().garminMap && model_.planner().openTrip());
    }
    map::MapView& map() { return map_; }
    map::OfflineCamera& camera() { return camera_; }
    // Good only for the camera's present view and the window's present place on the screen, so ask
    // again after either has moved.
    QPoint global(Coordinate at) {
        return map_.mapToGlobal(camera_.place({at.lat, at.lon}).toPoint());
    }

    // Owned by the panel through Qt's parent relation; these pointers last as long as the window.
    PlanSwitchStrip* strip = nullptr;
    PlaceSearch* search = nullptr;
    PlacesList* list = nullptr;

  private:
    AppModel& model_;
    // Must stay above map_, which is constructed with a reference to it and has to be destroyed
    // first.
    map::OfflineCamera camera_;
    // A member, though the layout also makes it a child of the window. Members are destroyed
    // before the QWidget base, so it has left the list of children by the time the base deletes
    // them.
    map::MapView map_;
};

bool isSignal(QColor c) {
    const QColor s = look::Theme::signal();
    return std::abs(c.red() - s.red()) <= 6 && std::abs(c.green() - s.green()) <= 6 &&
           std::abs(c.blue() - s.blue()) <= 6;
}

// How far the signal colour reaches across the square centred at `centre`, on a line above its
// glyph: the square's side.
int signalWidthAt(const QImage& image, QPoint centre) {
    const QPoint at = centre - QPoint(0, 11);
    int left = at.x(), right = at.x();
    while (left > 0 && isSignal(image.pixelColor(left - 1, at.y()))) --left;
    while (right + 1 < image.width() && isSignal(image.pixelColor(right + 1, at.y()))) ++right;
    // The run grows both ways from the start pixel, ends included: from 86 to 113 gives 28. If the
    // start pixel itself is not in the signal colour the answer is 0, whatever lies beside it.
    return isSignal(image.pixelColor(at)) ? right - left + 1 : 0;
}

class PlacesWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { look::Motion::setEnabled(false); }

  private:
};

TEST_F(PlacesWindowTest, APlaceIsMadeByAClickMovedByADragAndThereAfterARestart) {
    PW_NEED_PEER("xdotool");
    AppHarness world;
    // Kept outside the block because it is compared after the restart. The block ends the window's
    // life before the model it refers to is dropped.
    Coordinate movedTo;
    {
        AppModel& model = world.model(false);
        model.setTab(Tab::plan);
        SavedPlaces(model).loadPlaces();
        SavedPlaces(model).showPlaces(true);
        PlacesWindow window(model);
        ASSERT_TRUE(windowtest::showOnScreen(window));
        window.camera().setView(map::projection::project({45.0, 7.0}), 40);
        window.map().update();
        world.settle();

        const QPoint button = window.strip->newPlaceButton()->mapToGlobal(
            window.strip->newPlaceButton()->rect().center());
        ASSERT_TRUE(
            xdotool({"mousemove", "--sync", number(button.x()), number(button.y()), "click", "1"}));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return model.drawnMap().state().newPlaceWaiting; }, 3000));
        const QPoint where = window.global({45.0, 7.0});
        ASSERT_TRUE(
            xdotool({"mousemove", "--sync", number(where.x()), number(where.y()), "click", "1"}));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return model.drawnMap().state().places.size() == 1; }, 3000));
        // A copy, so it keeps the place as it was first made while the list goes on to change with
        // the drag.
        const kit::UserPlace made = model.drawnMap().state().places[0];
        EXPECT_EQ(made.name, "New place");
        EXPECT_EQ(model.drawnMap().state().openPlaceID, made.id);
        EXPECT_FALSE(model.drawnMap().state().newPlaceWaiting);
        // The open place's mark: a 28-point square in the signal colour where the click was.
        const QPoint local = window.mapFromGlobal(where);
        // The wait is content with 26 or more; the check after it also sets an upper limit of 30.
        const QImage made28 = windowtest::waitForScreen(
            window, [&](const QImage& shot) { return signalWidthAt(shot, local) >= 26; });
        made28.save(QDir::temp().filePath("places_window_made.png"));
        EXPECT_NEAR(signalWidthAt(made28, local), 28, 2);
        EXPECT_NEAR(made.lat, 45.0, 0.05);
        EXPECT_NEAR(made.lon, 7.0, 0.05);

        // Dragging the mark puts the place down where the pointer lets go.
        const QPoint to = where + QPoint(160, 90);
        ASSERT_TRUE(xdotool(
            {"mousemove", "--sync", number(where.x()), number(where.y()), "mousedown", "1"}));
        // Moves in six parts, since one jump would not look like a drag: a 160 by 90 way passes 80
        // by 45 at step 3 and ends exactly on the target at step 6. The short wait lets the window
        // handle each move before the next.
        for (int step = 1; step <= 6; ++step) {
            const QPoint at = where + (to - where) * step / 6;
            ASSERT_TRUE(xdotool({"mousemove", "--sync", number(at.x()), number(at.y())}));
            QTest::qWait(30);
        }
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return model.drawnMap().state().placeDrag.has_value(); }, 3000));
        // Read while the button is still held, as the strip tells of a drag in progress.
        const auto strip = model.previews().preview()->strip;
        ASSERT_TRUE(strip);
        EXPECT_EQ(strip->title, "MOVING");
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.drawnMap().state().placeDrag; }, 3000));
        // The expected position comes from the camera under the release point, not from a fixed
        // number, so it holds for any size of window.
        const auto dropped = window.camera().coordinateAt(window.map().mapFromGlobal(to));
        movedTo = model.drawnMap().state().places[0].coordinate();
        EXPECT_NEAR(movedTo.lat, dropped.lat, 1e-3);
        EXPECT_NEAR(movedTo.lon, dropped.lon, 1e-3);
        windowtest::waitForScreen(window, [&](const QImage& shot) {
            return signalWidthAt(shot, window.mapFromGlobal(to)) >= 26;
        }).save(QDir::temp().filePath("places_window_moved.png"));
    }
    // A new start on the same folders finds the place where it was put down.
    world.dropModel();
    AppModel& again = world.model(false);
    SavedPlaces(again).loadPlaces();
    ASSERT_EQ(again.drawnMap().state().places.size(), 1u);
    EXPECT_EQ(again.drawnMap().state().places[0].name, "New place");
    // Far tighter than the check after the drop: that one compares against whole pixels, this one
    // a stored number with itself.
    EXPECT_NEAR(again.drawnMap().state().places[0].lat, movedTo.lat, 1e-9);
    EXPECT_NEAR(again.drawnMap().state().places[0].lon, movedTo.lon, 1e-9);
}

TEST_F(PlacesWindowTest, ATownFoundByNameJoinsTheOpenTrip) {
    PW_NEED_PEER("xdotool");
    PW_MKGMAP_MAP_OR_SKIP(folder, map::test::lakeAndMotorwayOsm(), map::test::garminMapOptions());
    AppHarness world;
    AppModel& model = world.model(false);
    kit::PlanningMap lake;
    lake.id = Uuid::random();
    lake.name = "Lake";
    lake.path = (folder / "63240001.img").string();
    // The map is written straight into the planner's state under a fresh id; the next steps choose
    // it by that id and open a trip, the two things the search field needs in order to show.
    model.planner().edit([&](PlanState& s) { s.planMaps = {lake}; });
    model.setTab(Tab::plan);
    model.planner().setPlanMapID(lake.id);
    model.planner().newTrip("Shore", std::nullopt, 450);
    world.settle();
    ASSERT_TRUE(model.drawnMap().state().garminMap);
    PlacesWindow window(model);
    ASSERT_TRUE(windowtest::showOnScreen(window));
    // The map gets a bare pointer and does not own the tiles; the window's destructor clears it.
    window.map().setTiles(map::DrawnTiles::of(model).tiles().get());
    ASSERT_TRUE(window.search->isVisible());
    EXPECT_EQ(window.search->field()->placeholderText(), "FIND A PLACE ON LAKE");

    const QPoint onMap = window.global({45.0, 7.3});
    // The pointer rests on the map, away from the field, so the focus checked next comes from the
    // shortcut and not from a click.
    ASSERT_TRUE(xdotool({"mousemove", "--sync", number(onMap.x()), number(onMap.y())}));
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+f"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.search->field()->hasFocus(); }, 3000));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "Lakeside"}));
    // Waits for the whole word, so the search is not judged on a part of it.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model.drawnMap().state().placeQuery == "Lakeside"; }, 3000));
    // The search waits a moment after the last key: the harness's clock moves it on.
    for (int i = 0; i < 50 && window.search->rows().empty(); ++i) {
        // At most 50 rounds, which is 10 seconds on the harness's clock but only about one second
        // of real waiting; the loop stops as soon as a row appears.
        world.advance(std::chrono::milliseconds(200));
        QTest::qWait(20);
    }
    ASSERT_FALSE(window.search->rows().empty());
    PlaceRow* row = window.search->rows().front();
    EXPECT_EQ(row->nameLabel()->text(), "Lakeside");
    ASSERT_TRUE(row->addButton()->isVisible());
    const QPoint add = row->addButton()->mapToGlobal(row->addButton()->rect().center());
    ASSERT_TRUE(xdotool({"mousemove", "--sync", number(add.x()), number(add.y()), "click", "1"}));
    // The trip is tested before its stops are read, on every poll. It began empty, so a size of 1
    // means the click added exactly one stop.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model.planner().openTrip() && model.planner().openTrip()->stops.size() == 1; },
        3000));
    EXPECT_EQ(model.planner().openTrip()->stops[0].name, "Lakeside");
    ASSERT_TRUE(model.drawnMap().state().placeFocus);
    EXPECT_EQ(model.drawnMap().state().placeFocus->name, "Lakeside");
    world.settle();
    // The picture itself is not looked at; the wait ends when the row reports that it is the
    // focused one.
    windowtest::waitForScreen(window, [&](const QImage&) {
        return row->focused();
    }).save(QDir::temp().filePath("places_window_search.png"));
}

}  // namespace
}  // namespace pathwright::app::test
