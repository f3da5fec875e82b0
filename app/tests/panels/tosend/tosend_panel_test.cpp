// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include "../../state/app_harness.h"
#include "look/controls.h"
#include "panels/tosend/before_sending.h"
#include "panels/tosend/destination_picker.h"
#include "panels/tosend/send_bar.h"
#include "panels/tosend/send_controls.h"
#include "panels/tosend/tosend_list.h"
#include "panels/tosend/tosend_rows.h"
#include "state/history/history_keeper.h"
#include "state/send_list.h"

namespace pathwright::app::test {
namespace {

using tosend::SendControls;
using tosend::ToSendList;

// A stage of `points` route points, every interior one a via, of this length.
Stage stageOf(const std::string& name, int points, double km, bool include = true) {
    // The source is the name with .gpx added, and row notes show it, so a test's expected text
    // follows from the name it gives.
    Stage s;
    s.id = Uuid::random();
    s.source = name + ".gpx";
    s.name = name;
    s.include = include;
    s.route.name = name;
    for (int i = 0; i < points; ++i) {
        RoutePoint point;
        // One step north is about 111 metres, so the points are distinct and in order.
        point.coordinate = {46.9 + i * 0.001, 7.4};
        point.name = "P" + std::to_string(i);
        s.route.points.push_back(point);
    }
    // Set after the loop, so that the origin is made from the finished route and not from one
    // without points.
    s.origin = Stage::FromRoute{s.route};
    // The length is the caller's figure and has nothing to do with the coordinates. Four points
    // span about a third of a kilometre, yet a test may ask for 9.96.
    s.lengthKm = km;
    return s;
}

// Describes a map without any file behind it. The bytes matter, since the megabytes shown on rows
// and on the send bar come from them.
MapStage mapOf(const std::string& name, std::uint64_t bytes) {
    MapStage m;
    m.id = Uuid::random();
    m.image.fileName = name + ".img";
    m.image.bytes = bytes;
    m.source = name;
    return m;
}

// The stops get distinct names and places. The include flag keeps its default, and the tick test
// relies on that being on.
StopSet stopsOf(const std::string& source, int count) {
    StopSet set;
    set.id = Uuid::random();
    set.source = source;
    for (int i = 0; i < count; ++i) {
        Waypoint w;
        w.name = "Stop " + std::to_string(i);
        w.coordinate = {46.9 + i * 0.01, 7.4};
        set.waypoints.push_back(w);
    }
    return set;
}

// A storage without a layout stands for a card beside the unit's own memory. The free space and
// the two folders are the same for each storage, and the picker's tooltip is built from them.
kit::DeviceStorage storageOf(std::uint32_t id, const std::string& name, bool primary,
                             std::optional<kit::DeviceLayout> layout) {
    kit::DeviceStorage s;
    s.id = id;
    s.name = name;
    s.primary = primary;
    s.layout = layout;
    s.freeBytes = 2'750'000'000;
    s.gpxPath = "GPX";
    s.mapPath = "Map";
    return s;
}

// Gives each test a harness of its own, so lists and selections do not carry over from one test to
// the next.
struct ToSendWorld {
    AppHarness world;
    AppModel& model() { return world.model(false); }
    void settle() { world.settle(); }
};

TEST(ToSendListSections, EachKindShowsItsStripAndRows) {
    ToSendWorld w;
    AppModel& model = w.model();
    ToSendList list(model);
    EXPECT_FALSE(list.invitation()->isHidden());
    EXPECT_TRUE(list.closingRow()->isHidden());

    model.sendList().setMapStages({mapOf("Alps", 3 << 20)});
    // The list catches up with the model in a later turn of the event loop, so each edit is
    // followed by settle() before the list is read.
    w.settle();
    EXPECT_TRUE(list.invitation()->isHidden());
    EXPECT_EQ(list.mapHeading(), "MAP TO SEND");
    // A section with no rows has no heading at all, so the heading is tested as an optional and
    // not as empty text.
    EXPECT_FALSE(list.routeHeading());
    EXPECT_EQ(list.mapRows().size(), 1u);
    EXPECT_FALSE(list.closingRow()->isHidden());

    // Two maps turn the heading into the plural.
    model.sendList().setMapStages({mapOf("Alps", 3 << 20), mapOf("Jura", 1 << 20)});
    w.settle();
    EXPECT_EQ(list.mapHeading(), "MAPS TO SEND");

    model.sendList().setMapStages({});
    // One and three stops cover the singular and the plural. The maps are cleared first, so that
    // the stop set stands alone and neither heading is left.
    for (const auto& [count, title] : {std::pair{1, "1 stop"}, std::pair{3, "3 stops"}}) {
        model.sendList().setStopSets({stopsOf("Cafes", count)});
        w.settle();
        EXPECT_FALSE(list.mapHeading());
        EXPECT_FALSE(list.routeHeading());
        ASSERT_EQ(list.stopSetRows().size(), 1u);
        EXPECT_EQ(list.stopSetRows()[0]->fields().title, title);
    }

    // A single unticked stage still gets a heading, with nothing to send, but one row is too few
    // for the show-all action.
    model.sendList().setStages({stageOf("A", 4, 9.96, false)});
    w.settle();
    ASSERT_TRUE(list.routeHeading());
    EXPECT_EQ(list.routeHeading()->title, "0 OF 1 TICKED");
    EXPECT_EQ(list.routeHeading()->note, "0.0 km to send");
    EXPECT_FALSE(list.showsAll());

    model.sendList().setStages({stageOf("A", 4, 9.96), stageOf("B", 4, 0.44),
                                stageOf("C", 4, 3, false), stageOf("D", 4, 3, false),
                                stageOf("E", 4, 3, false)});
    w.settle();
    EXPECT_EQ(list.routeHeading()->title, "2 OF 5 TICKED");
    // The two ticked stages make 9.96 + 0.44 = 10.4 km, shown without a decimal, while the 0.0
    // above keeps one. Counting the unticked three as well would give 19.4.
    EXPECT_EQ(list.routeHeading()->note, "10 km to send");
    EXPECT_TRUE(list.showsAll());
    ASSERT_EQ(list.stageRows().size(), 5u);
    // Row numbers start at 1 and are padded to two digits.
    EXPECT_EQ(list.stageRows()[4]->column()->number()->text(), "05");

    // The stop set from the loop is still in the list here, so the invitation comes back just if
    // clearing takes every kind of entry and not the stages alone.
    model.sendList().clearOutbox();
    w.settle();
    EXPECT_FALSE(list.invitation()->isHidden());
}

TEST(ToSendListRows, AreKeptByIdSoARenameSurvivesFiguresArriving) {
    ToSendWorld w;
    AppModel& model = w.model();
    ToSendList list(model);
    list.resize(400, 600);
    list.show();
    model.sendList().setStages({stageOf("A", 4, 2), stageOf("B", 4, 3)});
    w.settle();
    ASSERT_EQ(list.stageRows().size(), 2u);
    // The pointer is kept to compare identity later: the same address means that the row was
    // updated and not built anew.
    auto* first = list.stageRows()[0];
    first->beginRename();
    ASSERT_TRUE(first->editing());
    // The text is put in the field but not confirmed, so it exists nowhere but in this row.
    first->renameField()->setText("Half typed");

    // The figures are stored under the text form of the stage's ID, so this must match for the row
    // to find them.
    const std::string id = model.sendList().stages()[0].id.text();
    model.historyKeeper().edit([&](HistoryState& s) {
        kit::TrackFigures f;
        f.points = 1204;
        s.stageFigures[id] = f;
    });
    w.settle();
    // A rebuilt row would have lost the open field and the draft. The new facts have to reach the
    // row that is being edited.
    ASSERT_EQ(list.stageRows()[0], first);
    EXPECT_TRUE(first->editing());
    EXPECT_EQ(first->draft(), "Half typed");
    EXPECT_EQ(first->fields().facts, QStringLiteral("1,204 points"));

    // A new stage at the front: both old rows stay, renumbered.
    auto stages = model.sendList().stages();
    // Works on a copy of the stages, so A and B keep their IDs and the list can match their rows
    // again.
    stages.insert(stages.begin(), stageOf("Z", 4, 1));
    // Fetched before the stages change, because index 1 belongs to the first row afterwards.
    auto* second = list.stageRows()[1];
    model.sendList().setStages(stages);
    w.settle();
    ASSERT_EQ(list.stageRows().size(), 3u);
    EXPECT_EQ(list.stageRows()[1], first);
    EXPECT_EQ(list.stageRows()[2], second);
    // The row is the same, but its number moves from 01 to 02 with its place.
    EXPECT_EQ(first->column()->number()->text(), "02");
    EXPECT_TRUE(first->editing());
}

TEST(ToSendListRows, TicksFlipTheirOwnRecordAndNothingOnceItLeft) {
    ToSendWorld w;
    AppModel& model = w.model();
    ToSendList list(model);
    model.sendList().setStages({stageOf("A", 4, 2), stageOf("B", 4, 3)});
    model.sendList().setStopSets({stopsOf("Cafes", 2)});
    model.sendList().setMapStages({mapOf("Alps", 1 << 20)});
    w.settle();

    // Clicks the second row, not the first, so a tick that changed the wrong record would show in
    // the first stage below.
    list.stageRows()[1]->column()->tick()->click();
    list.stopSetRows()[0]->column()->tick()->click();
    list.mapRows()[0]->column()->tick()->click();
    w.settle();
    EXPECT_TRUE(model.sendList().stages()[0].include);
    EXPECT_FALSE(model.sendList().stages()[1].include);
    EXPECT_FALSE(model.sendList().stopSets()[0].include);
    EXPECT_FALSE(model.sendList().mapStages()[0].include);
    // The row follows the record: an unticked stage is dimmed and its tick is off.
    EXPECT_TRUE(list.stageRows()[1]->fields().dimmed);
    EXPECT_FALSE(list.stageRows()[1]->column()->tick()->isOn());

    // The row is still on screen for this turn while its record has gone.
    auto* gone = list.stageRows()[0];
    // A copy of the second stage, taken while it is still at index 1. Once the first is removed it
    // moves to index 0, and there it must be unchanged.
    const auto before = model.sendList().stages()[1];
    model.sendList().remove(model.sendList().stages()[0].id);
    // There is no settle() between the removal and this click, since settling would drop the row
    // that is about to be clicked.
    gone->column()->tick()->click();
    // A random ID matches no stage, so the toggle has to do nothing, the same as for the record
    // that has just left.
    tosend::toggleStage(model, Uuid::random());
    ASSERT_EQ(model.sendList().stages().size(), 1u);
    EXPECT_EQ(model.sendList().stages()[0], before);
    w.settle();
    EXPECT_EQ(list.stageRows().size(), 1u);
}

TEST(ToSendListRows, ShowAllSelectsEveryStageAndRowsShowTheSelection) {
    ToSendWorld w;
    AppModel& model = w.model();
    ToSendList list(model);
    model.sendList().setStages({stageOf("A", 4, 2), stageOf("B", 4, 3)});
    w.settle();
    model.selectAll(RowList::stages);
    w.settle();
    for (auto* row : list.stageRows()) EXPECT_TRUE(row->fields().selected);
    // Called without modifier keys, so the selection shrinks from both rows to this one.
    list.stageRows()[1]->fields().onSelect({});
    w.settle();
    EXPECT_FALSE(list.stageRows()[0]->fields().selected);
    EXPECT_TRUE(list.stageRows()[1]->fields().selected);
}

TEST(ToSendRows, StageRowReadsTheCacheAndTheBlockingRoutes) {
    ToSendWorld w;
    AppModel& model = w.model();
    Stage s = stageOf("Day 2 v2", 5, 12.3);
    // Of five points the two ends are not stops, which leaves three in between. Making one of
    // those a shaping point leaves the 2 stops in the note, while all 5 still count as pins.
    s.route.points[2].kind = kit::RoutePointKind::shaping;
    s.replaces = "Day 2";
    model.sendList().setStages({s});
    tosend::RowContext context = tosend::RowContext::of(model);
    auto f = tosend::StageRow::fieldsOf(model, model.sendList().stages()[0], context);
    EXPECT_EQ(f.note, "5 pins · 2 stops · Day 2 v2.gpx");
    EXPECT_EQ(f.tag, QStringLiteral("REPLACES DAY 2"));
    EXPECT_EQ(f.tagColor, look::Theme::withAlpha(look::Theme::ink(), 0.72f));
    // The 12.3 km are shown as a whole number.
    EXPECT_EQ(f.distance, QStringLiteral("12"));
    // No figures have been stored for this stage's ID, so there are no facts to show.
    EXPECT_FALSE(f.facts);

    // The context is filled by hand with the name that the stage replaces. That alone puts the
    // waiting text in front of the note and changes the tag's colour.
    context.blocking = {"Day 2"};
    f = tosend::StageRow::fieldsOf(model, model.sendList().stages()[0], context);
    EXPECT_TRUE(f.note.startsWith("waits for the trip Day 2 to be deleted on the GPS screen · "));
    EXPECT_EQ(f.tagColor, look::Theme::signal());

    // 419430 bytes are about 0.4 of a megabyte of 1048576 bytes, so the row rounds down to 0 and
    // still shows its unit.
    auto map = mapOf("Tiny", 419430);
    map.image.description = "Tiny Topo";
    const auto m = tosend::MapStageRow::fieldsOf(model, map, context);
    // The description is used for the title although the map has a file name as well.
    EXPECT_EQ(m.title, "Tiny Topo");
    EXPECT_EQ(m.distance, QStringLiteral("0"));
    EXPECT_EQ(m.unit, "MB");
}

TEST(SendControlsUnits, EachUnitShowsItsOwnParts) {
    struct Case {
        const char* what;
        std::vector<kit::DeviceStorage> storages;
        // Each flag says whether that part is on show. The code below compares it with not being
        // hidden, as the controls themselves are never put on screen.
        bool slider, course, pinNote, picker;
    };
    using L = kit::DeviceLayout;
    const Case cases[] = {
        {"watch", {storageOf(1, "Internal", true, L::watch)}, false, true, false, false},
        {"car over MTP, one storage",
         {storageOf(1, "Internal", true, L::automotive)},
         true,
         false,
         false,
         false},
        {"handheld with a card",
         {storageOf(1, "Internal", true, L::handheld), storageOf(2, "Card", false, {})},
         true,
         false,
         true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ToSendWorld w;
        AppModel& model = w.model();
        // The unit and its storages are in the model before the controls are built, so the parts
        // must be right from the start and not just after a change.
        model.setConnection(Connection::Ready{"Unit", 0});
        model.setStorages(c.storages);
        SendControls controls(model);
        w.settle();
        EXPECT_EQ(!controls.pinRow()->isHidden(), c.slider);
        EXPECT_EQ(!controls.courseLine()->isHidden(), c.course);
        EXPECT_EQ(!controls.pinNoteLine()->isHidden(), c.pinNote);
        EXPECT_EQ(!controls.picker()->isHidden(), c.picker);
        // The unit is ready but nothing is in the list, so there is nothing to warn of and the bar
        // says so.
        EXPECT_EQ(controls.beforeSending(), nullptr);
        EXPECT_TRUE(controls.warnings().empty());
        EXPECT_EQ(controls.sendBar()->text(), "NOTHING TO SEND YET");

        // The storages were not cleared, so the picker has to go by the connection as well as by
        // how many storages there are.
        model.setConnection(Connection::Unplugged{});
        w.settle();
        EXPECT_TRUE(controls.picker()->isHidden());
    }
}

TEST(SendControlsSlider, StepsOfFiveKilometresAndTheHandheldsSpacingInTheNote) {
    ToSendWorld w;
    AppModel& model = w.model();
    model.setConnection(Connection::Ready{"eTrex", 0});
    model.setStorages({storageOf(1, "Internal", true, kit::DeviceLayout::handheld)});
    SendControls controls(model);
    w.settle();
    QSlider* slider = controls.slider();
    // The slider counts steps, not kilometres, so each of its values is multiplied by kmPerStep
    // before it is compared.
    EXPECT_EQ(slider->minimum() * SendControls::kmPerStep, 10);
    EXPECT_EQ(slider->maximum() * SendControls::kmPerStep, 100);
    slider->setValue(slider->minimum());
    w.settle();
    EXPECT_EQ(model.sendList().options().spacingKm, 10);
    EXPECT_EQ(controls.sliderValue()->text(), "10 KM");
    slider->setValue(slider->maximum());
    w.settle();
    EXPECT_EQ(controls.sliderValue()->text(), "100 KM");
    EXPECT_EQ(model.sendList().options().spacingKm, 100);

    // The note shows the spacing in force, which a handheld raises.
    kit::RouteOptions options = model.sendList().options();
    // Puts the wish back to 10, the lowest value, where a raised spacing is sure to differ from
    // it.
    options.spacingKm = 10;
    model.sendList().setOptions(options);
    w.settle();
    // This is the spacing for the unit in use, while options() holds what was asked for. The cast
    // drops any fraction, and the note is expected to show the same whole number.
    const auto spacing = static_cast<int>(model.sendList().routeOptions().effectiveSpacingKm());
    EXPECT_GE(spacing, 10);
    // If both were 10, the check of the note could not tell the spacing in force from the one
    // asked for.
    EXPECT_GT(spacing, 10);
    EXPECT_TRUE(controls.pinNoteLine()->text().contains(
        QString::fromStdString(" at least every " + std::to_string(spacing) + " km and at most ")));
    EXPECT_TRUE(controls.pinNoteLine()->text().startsWith("PIN EVERY does not apply"));
    // The slider stays at the value asked for, even though the unit uses a wider spacing.
    EXPECT_EQ(slider->value() * SendControls::kmPerStep, 10);
}

TEST(SendControlsPicker, AClickMovesTheDestinationAndTheChosenOneDoesNothing) {
    ToSendWorld w;
    AppModel& model = w.model();
    model.setConnection(Connection::Ready{"eTrex", 0});
    model.setStorages({storageOf(1, "Internal", true, kit::DeviceLayout::handheld),
                       storageOf(2, "Card", false, {})});
    tosend::DestinationPicker picker(model);
    w.settle();
    ASSERT_EQ(picker.choices().size(), 2u);
    EXPECT_EQ(picker.choices()[0]->text(), "INTERNAL");
    EXPECT_TRUE(picker.choices()[0]->chosen());
    // 2'750'000'000 bytes read as 2.75 GB, so free space is counted in thousands.
    EXPECT_EQ(picker.choices()[1]->toolTip(), "2.75 GB free · routes in GPX, maps in Map");
    // The primary storage is already the destination, so this click must leave it there.
    picker.choices()[0]->click();
    w.settle();
    EXPECT_EQ(model.sendList().destinationStorage()->id, 1u);
    picker.choices()[1]->click();
    w.settle();
    EXPECT_EQ(model.sendList().destinationStorage()->id, 2u);
    // Both buttons are checked, because choosing one has to release the other.
    EXPECT_TRUE(picker.choices()[1]->chosen());
    EXPECT_FALSE(picker.choices()[0]->chosen());
}

TEST(SendControlsBar, SaysWhatTheTickedListSends) {
    ToSendWorld w;
    AppModel& model = w.model();
    model.setConnection(Connection::Ready{"DriveSmart", 0});
    model.setStorages({storageOf(1, "Internal", true, kit::DeviceLayout::automotive)});
    SendControls controls(model);
    // Route B is unticked, so the bar counts one route.
    model.sendList().setStages({stageOf("A", 4, 2), stageOf("B", 4, 3, false)});
    // 536870912 bytes are 512 * 1048576, which is the 512 MB on the bar. Map sizes use this larger
    // megabyte.
    model.sendList().setMapStages({mapOf("Alps", 536870912)});
    w.settle();
    EXPECT_EQ(controls.sendBar()->text(), "SEND 1 ROUTE + THE MAP (512 MB) TO THE GPS");
    EXPECT_TRUE(controls.sendBar()->isEnabled());
    // Work in progress replaces the whole caption and disables the bar, even though the ticked
    // entries are still there to send.
    model.setWorking("Sending");
    w.settle();
    EXPECT_EQ(controls.sendBar()->text(), "SENDING…");
    EXPECT_FALSE(controls.sendBar()->isEnabled());
}

}  // namespace
}  // namespace pathwright::app::test
