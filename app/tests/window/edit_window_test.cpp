// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>

#include "../state/app_harness.h"
#include "joins/edit_map_link.h"
#include "look/controls.h"
#include "look/paper.h"
#include "look/theme.h"
#include "map/map_view.h"
#include "map/offline_camera.h"
#include "map/world_outline.h"
#include "panels/edit/change_controls.h"
#include "panels/edit/change_done_note.h"
#include "panels/edit/change_sheet.h"
#include "panels/edit/change_strip.h"
#include "panels/edit/edit_parts.h"
#include "panels/edit/point_sheet.h"
#include "panels/history/change_line.h"
#include "panels/history/history_controls.h"
#include "panels/shared/list_notice.h"
#include "scripted/snapshot.h"
#include "state/edit/track_editing.h"
#include "state/history/history_keeper.h"
#include "testkit/peers.h"
#include "window_harness.h"

namespace pathwright::app::test {
namespace {

using Kind = TrackChange::Kind;
using look::Theme;

// Takes a trim and a point edit from the first click to the saved track, on the sample history.
// EditWindow lays out the history footer, the change's sheet and footer, and the map with its
// strip around one AppModel, so a click in one part shows in the others through the model. The
// tests find places on the map through the same camera the map draws with, call settle() after
// each input, and then check the editing records, the widgets and sometimes pixels. Pictures are
// kept only when PW_SCREENSHOTS names a folder.
void keepEditPicture(const QImage& image, const std::string& name) {
    const char* folder = std::getenv("PW_SCREENSHOTS");
    if (!folder || !*folder) return;
    QDir().mkpath(folder);
    image.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

// The history tab's footer, the change's sheet and footer beside the drawn map with its strip,
// on the sample history, as the window lays them out.
struct EditWindow {
    // Copied while the members are initialised, before the constructor's body replaces entries in
    // the shared table; the destructor puts the copy back.
    ChangeLine::Actions savedLine = ChangeLine::Actions::table();
    AppHarness world;
    AppModel* model = nullptr;
    // Declared after world, so the window and the child widgets it owns are destroyed before the
    // model they refer to.
    look::PaperBackground window;
    HistoryControls* history = nullptr;
    ChangeSheet* sheet = nullptr;
    ChangeControls* controls = nullptr;
    map::OfflineCamera camera;
    map::MapView* map = nullptr;
    ChangeStrip* strip = nullptr;

    EditWindow() {
        ChangeLine::Actions::table().startPointEdit = [](AppModel& m) {
            TrackEditing::of(m).startPointEdit();
        };
        ChangeLine::Actions::table().startChange = [](AppModel& m, const std::string& kind) {
            // Only "trim" and "split" are compared; every other text starts a join.
            TrackEditing::of(m).startChange(kind == "trim"    ? Kind::trim
                                            : kind == "split" ? Kind::split
                                                              : Kind::join);
        };
        model = &world.model(false);
        Snapshot::sampleHistory(*model);
        model->setTab(Tab::history);
        window.resize(1180, 720);
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* panel = new QWidget(&window);
        panel->setFixedWidth(420);
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        sheet = new ChangeSheet(*model, panel);
        controls = new ChangeControls(*model, panel);
        history = new HistoryControls(*model, panel);
        // The sheet alone has a stretch factor, so it takes the spare height and the two footers
        // stay at the bottom.
        column->addWidget(sheet, 1);
        column->addWidget(controls);
        column->addWidget(history);
        row->addWidget(panel);
        map = new map::MapView(camera, &window);
        map->setOutline(map::WorldOutline::shared());
        map->setSynchronousLayers(true);
        row->addWidget(map, 1);
        new EditMapLink(*model, *map);
        strip = new ChangeStrip(*model, map);
        strip->move(14, 14);
        // The strip is placed by hand on the map with no layout, so it is resized here whenever
        // the model changes, and hidden while it has nothing to show. Passing strip as the context
        // ends the connection when the strip is destroyed.
        QObject::connect(model, &AppModel::changed, strip, [this] {
            strip->setVisible(strip->strip().has_value());
            strip->resize(strip->sizeHint());
        });
    }
    ~EditWindow() { ChangeLine::Actions::table() = savedLine; }
    void settle() {
        world.settle();
        QApplication::processEvents();
    }
    QImage shot(const std::string& name) {
        settle();
        // Any picture is accepted here; the callers judge the pixels themselves.
        QImage image = windowtest::waitForScreen(
            window, [](const QImage&) { return true; }, 300);
        keepEditPicture(image, name);
        return image;
    }
    // Gives a position within the map widget, so a test that moves the real pointer still has to
    // map it to the screen.
    QPoint onMap(const Coordinate& c) const { return camera.place({c.lat, c.lon}).toPoint(); }
    void choose(std::size_t index) {
        model->historyKeeper().selectHistory({model->historyKeeper().historyInOrder().at(index)});
        settle();
    }
};

TEST(EditWindow, TrimByDraggingStartThenSaveAndTrashTheOriginal) {
    PW_NEED_PEER("trash-list");
    EditWindow w;
    ASSERT_TRUE(windowtest::showOnScreen(w.window));
    w.choose(0);
    const std::size_t before = w.model->historyKeeper().state().history.size();
    QTest::mouseClick(w.history->changeLine()->button(1), Qt::LeftButton);
    w.settle();
    ASSERT_TRUE(TrackEditing::of(*w.model).trackChange().has_value());
    ASSERT_TRUE(w.sheet->showsChange());
    // The length shown before the drag, kept as text so that the later comparison proves the sheet
    // was refreshed.
    const QString kept = QString::fromStdString(w.sheet->rows()[1]->row().km);
    w.shot("edit-trim-open");

    // The strip's bar: signal while the trim can be saved.
    QImage image = w.shot("edit-trim-strip");
    // A point just inside the strip's left edge, where its bar runs. It is used again below, once
    // a problem has changed the colour.
    const QPoint bar = w.strip->mapTo(&w.window, QPoint(1, 14));
    EXPECT_TRUE(near(image.pixelColor(bar), Theme::signal()))
        << image.pixelColor(bar).name().toStdString();

    // Drag the START tag a good way along the track.
    const auto& change = *TrackEditing::of(*w.model).trackChange();
    const auto& points = change.track(0).points;
    const QPoint from = w.onMap(points.front().coordinate());
    const QPoint to = w.onMap(points[points.size() / 3].coordinate());
    QTest::mousePress(w.map, Qt::LeftButton, {}, from);
    // Ten moves rather than one jump, so the tag is followed along the way. Step 5 is halfway, and
    // step 10 lands exactly on the release point because the multiplication comes before the
    // division.
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(w.map, from + (to - from) * i / 10);
    QTest::mouseRelease(w.map, Qt::LeftButton, {}, to);
    w.settle();
    // The trim starts out keeping the track from index 0, so a value above 0 shows that the START
    // tag was caught and moved.
    EXPECT_GT(TrackEditing::of(*w.model).trackChange()->first, 0);
    EXPECT_NE(QString::fromStdString(w.sheet->rows()[1]->row().km), kept);
    w.shot("edit-trim-dragged");

    // Amber over a problem.
    TrackEditing::of(*w.model).edit([](TrackEditing::Records& s) {
        // The problem is written straight into the records to get the colour without building a
        // trim that cannot be saved.
        s.trackChange->words->problem = std::vector<std::string>{"CANNOT", "Not like this."};
    });
    image = w.shot("edit-trim-problem");
    EXPECT_TRUE(near(image.pixelColor(bar), Theme::amber()))
        << image.pixelColor(bar).name().toStdString();
    // The words are worked out afresh from the real change, which clears the made-up problem
    // before the save.
    TrackEditing::of(*w.model).updateChangeWords();
    w.settle();

    // Copied now, because change refers into the open trim, and saving ends that trim; the name is
    // needed again for the trash listing.
    const std::string file = change.entries.front().file;
    QTest::mouseClick(w.controls->saveButton(), Qt::LeftButton);
    w.settle();
    EXPECT_FALSE(TrackEditing::of(*w.model).trackChange().has_value());
    // Saving adds the trimmed track beside the original, so the list grows by one until the
    // original is trashed below.
    EXPECT_EQ(w.model->historyKeeper().state().history.size(), before + 1);
    w.shot("edit-trim-saved");
    auto* note = w.history->findChild<ChangeDoneNote*>();
    ASSERT_NE(note, nullptr);
    ASSERT_FALSE(note->isHidden());
    ASSERT_NE(note->notice()->actionButton(), nullptr);
    EXPECT_EQ(note->notice()->actionButton()->text(), "TRASH THE ORIGINAL");
    QTest::mouseClick(note->notice()->actionButton(), Qt::LeftButton);
    w.settle();
    EXPECT_EQ(w.model->historyKeeper().state().history.size(), before);
    // The list being back at its former length does not show where the file went, so the desktop's
    // trash itself is asked for its name.
    const auto listed = testkit::runPeer("trash-list", {});
    EXPECT_NE(listed.out.find(file), std::string::npos) << listed.output();
}

TEST(EditWindow, PointEditByHoverClickDeleteAndUndo) {
    EditWindow w;
    ASSERT_TRUE(windowtest::showOnScreen(w.window));
    w.choose(0);
    QTest::mouseClick(w.history->changeLine()->button(0), Qt::LeftButton);
    w.settle();
    ASSERT_TRUE(TrackEditing::of(*w.model).pointEditing().has_value());
    // Close enough that every point shows.
    w.camera.zoom(4, w.map->rect().center());
    w.settle();
    w.shot("edit-points-open");
    const auto& edit = *TrackEditing::of(*w.model).pointEditing();
    // Copied before any edit, as the number that the delete, undo and redo are measured against.
    const std::size_t count = edit.view.points.size();
    const auto& shown = w.map->scene().shownPoints;
    ASSERT_GT(shown.size(), 3u);
    // A drawn point inside the map.
    int target = -1;
    // The scene lists indices of the points it draws, and some of them may lie off the map. The
    // first one at least 40 inside every side is taken, so the pointer and its small offset stay
    // on the map.
    for (int i : shown) {
        const QPoint at = w.onMap(edit.view.points[static_cast<std::size_t>(i)].coordinate());
        if (w.map->rect().adjusted(40, 40, -40, -40).contains(at)) {
            target = i;
            break;
        }
    }
    ASSERT_GE(target, 0);
    const QPoint at = w.onMap(edit.view.points[static_cast<std::size_t>(target)].coordinate());
    // The X pointer itself moves there, as a person's would.
    ASSERT_TRUE(windowtest::movePointer(w.map->mapToGlobal(at + QPoint(2, 1))));
    // The move comes back through the X server, so the hover is waited for before it is read.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return TrackEditing::of(*w.model).pointEditing()->hover.has_value(); }));
    EXPECT_EQ(TrackEditing::of(*w.model).pointEditing()->hover, target);
    QTest::mouseClick(w.map, Qt::LeftButton, {}, at + QPoint(2, 1));
    w.settle();
    // A single click chooses a range whose first and last index are the same point.
    EXPECT_EQ(TrackEditing::of(*w.model).pointEditing()->chosen,
              (PointEditing::Range{target, target}));
    EXPECT_FALSE(w.sheet->pointSheet()->chosenBox()->isHidden());
    w.shot("edit-points-chosen");
    w.window.activateWindow();
    QTest::keyClick(&w.window, Qt::Key_Delete);
    w.settle();
    EXPECT_EQ(TrackEditing::of(*w.model).pointEditing()->view.points.size(), count - 1);
    w.shot("edit-points-deleted");
    QTest::keyClick(&w.window, Qt::Key_Z, Qt::ControlModifier);
    w.settle();
    EXPECT_EQ(TrackEditing::of(*w.model).pointEditing()->view.points.size(), count);
    EXPECT_TRUE(w.sheet->pointSheet()->redoButton()->isEnabled());
    // Redo takes the point out again, so there is a real change to save.
    QTest::keyClick(&w.window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    w.settle();
    EXPECT_EQ(TrackEditing::of(*w.model).pointEditing()->view.points.size(), count - 1);
    QTest::mouseClick(w.controls->pointControls()->saveButton(), Qt::LeftButton);
    w.settle();
    // Saving must close the edit and leave the record of a finished change.
    EXPECT_FALSE(TrackEditing::of(*w.model).pointEditing().has_value());
    EXPECT_TRUE(TrackEditing::of(*w.model).changeDone().has_value());
    w.shot("edit-points-saved");
}

}  // namespace
}  // namespace pathwright::app::test
