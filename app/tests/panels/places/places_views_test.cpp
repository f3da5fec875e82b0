// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>
#include <fstream>
#include <sstream>

#include "../../look/look_application.h"
#include "look/controls.h"
#include "look/symbols.h"
#include "map/marks/place_glyph.h"
#include "panels/places/open_place.h"
#include "panels/places/place_list_row.h"
#include "panels/places/places_controls.h"
#include "panels/places/places_list.h"
#include "panels/places/plan_switch_strip.h"
#include "panels/places/symbol_picker.h"
#include "panels/shared/list_notice.h"
#include "places_world.h"
#include "state/drawn_map.h"
#include "state/history/history_keeper.h"
#include "state/planner/planner.h"
#include "testkit/peers.h"

namespace pathwright::app::test {
namespace {

namespace fs = std::filesystem;

// Tests the places side of planning through its widgets: the list with its editor and symbol
// picker, the send button, the strip that switches between trips and places, and the GPX export. A
// test fills a PlacesViewWorld, shows a widget over its model, acts on it and checks widget, state
// and often the kept places together. Most presses go through click, which aims at the centre
// unless given a point and then settles. QPoint(0, 0) is null in Qt and so also means the centre.
// A null widget records a failure but ends only click, not the calling test.
void click(QWidget* widget, QPoint at = {}) {
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    testkit::settle();
}

// One line of unicsv: fields split at commas outside double quotes, the quotes taken off.
std::vector<std::string> csvCells(const std::string& line) {
    // Starting with one empty cell makes the result one longer than the number of separators, so
    // an empty line gives one empty cell and a trailing comma gives an empty last one. For
    // example, a,"b,c" gives a and b,c.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A doubled quote inside quotes stands for one literal quote, so "a""b" gives a"b. This
        // has to be tested before the plain quote below, which would close and reopen the field
        // and lose the character.
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
            cells.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            cells.emplace_back();
        } else if (c != '\r') {
            // Carriage returns are dropped because getline removes only the newline, and one left
            // over would stick to the last cell and spoil comparisons with it.
            cells.back() += c;
        }
    }
    return cells;
}

TEST(PlacesFace, HeaderAndFooterFollowTheCounts) {
    const struct {
        int places, ticked;
        const char* header;
        const char* footer;
    } cases[] = {
        {0, 0, "0 PLACES", "TICK PLACES TO SEND THEM"},
        {1, 0, "1 PLACE", "TICK PLACES TO SEND THEM"},
        {2, 0, "2 PLACES", "TICK PLACES TO SEND THEM"},
        {5, 1, "1 OF 5 TICKED", "PUT 1 PLACE IN TO SEND"},
        {5, 2, "2 OF 5 TICKED", "PUT 2 PLACES IN TO SEND"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // Each case gets its own world, since places and ticks left by the case before would
        // change the counts.
        PlacesViewWorld world;
        for (int i = 0; i < c.places; ++i) world.add("P" + std::to_string(i));
        // The call toggles, so it ticks only because nothing is ticked yet. The table keeps ticked
        // no larger than places, which keeps the index inside the list.
        for (int i = 0; i < c.ticked; ++i)
            SavedPlaces(world.model).togglePlaceTick(world.model.drawnMap().state().places[i].id);
        PlacesList list(world.model);
        // The controls are never shown, so only the button's text and enabled state are checked.
        // isVisible would be false for it whatever the counts.
        PlacesControls controls(world.model);
        PlacesViewWorld::show(list);
        EXPECT_EQ(list.countLabel()->text(), c.header);
        EXPECT_EQ(list.tickAllButton()->isVisible(), c.ticked > 0);
        EXPECT_EQ(list.saveGPXButton()->isVisible(), c.ticked > 0);
        if (c.ticked > 0) {
            EXPECT_EQ(list.saveGPXButton()->text(),
                      QStringLiteral("SAVE %1 AS GPX…").arg(c.ticked));
        }
        // The empty state and the rows exclude each other: exactly one of them shows, whatever the
        // number of places.
        EXPECT_EQ(list.emptyState()->isVisible(), c.places == 0);
        EXPECT_EQ(list.rows()->isVisible(), c.places > 0);
        EXPECT_EQ(controls.sendButton()->text(), c.footer);
        EXPECT_EQ(controls.sendButton()->isEnabled(), c.ticked > 0);
    }
}

TEST(PlacesFace, TheCheckSquareTicksAndTheRestOfTheRowOpens) {
    PlacesViewWorld world;
    world.add("cherry", "by the river");
    world.add("Banana");
    world.add("apple");
    PlacesList list(world.model);
    PlacesViewWorld::show(list);
    PlaceRowsView* rows = list.rows();
    ASSERT_EQ(rows->count(), 3);
    // Added as cherry, Banana, apple, the rows come out sorted without regard to case. A plain
    // byte comparison would put Banana first, as capitals sort before small letters.
    EXPECT_EQ(rows->place(0).name, "apple");
    EXPECT_EQ(rows->place(1).name, "Banana");
    EXPECT_EQ(rows->place(2).name, "cherry");

    const QRect banana = rows->rowRect(1);
    // The rows share one viewport, so the x of the click decides what it does: half of tickColumn
    // lies inside the tick column, while the 200 used further down lies in the part that opens the
    // place.
    click(rows->viewport(), QPoint(PlaceListRow::tickColumn / 2, banana.center().y()));
    EXPECT_EQ(world.model.drawnMap().state().placesTicked,
              std::set<std::string>{rows->place(1).id});
    EXPECT_FALSE(world.model.drawnMap().state().openPlaceID) << "the tick does not open the place";
    click(rows->viewport(), QPoint(PlaceListRow::tickColumn / 2, banana.center().y()));
    EXPECT_TRUE(world.model.drawnMap().state().placesTicked.empty());

    click(rows->viewport(), QPoint(200, rows->rowRect(2).center().y()));
    ASSERT_TRUE(world.model.drawnMap().state().openPlaceID);
    EXPECT_EQ(*world.model.drawnMap().state().openPlaceID, rows->place(2).id);
    ASSERT_TRUE(rows->editor());
    EXPECT_EQ(rows->editor()->nameField()->text(), "cherry");
    EXPECT_EQ(rows->editor()->noteField()->text(), "by the river");
    // Another row's click opens that one instead.
    click(rows->viewport(), QPoint(200, rows->rowRect(0).center().y()));
    EXPECT_EQ(*world.model.drawnMap().state().openPlaceID, rows->place(0).id);
    // apple has no note, so an editor that refilled only the name would still show "by the river"
    // in the note field.
    EXPECT_EQ(rows->editor()->nameField()->text(), "apple");
    EXPECT_TRUE(rows->editor()->noteField()->text().isEmpty());
    EXPECT_EQ(rows->editor()->noteField()->placeholderText(), "A short note, for you");
}

TEST(PlacesFace, TenThousandRowsPaintOnlyWhatIsInView) {
    PlacesViewWorld world;
    std::vector<kit::UserPlace> many;
    for (int i = 0; i < 10000; ++i) {
        kit::UserPlace p;
        p.id = std::to_string(i);
        p.name = "Place " + std::to_string(i);
        p.symbol = "camp";
        many.push_back(p);
    }
    // The whole list goes in by one edit, so the world is filled with a single state change
    // instead of ten thousand.
    world.model.drawnMap().edit([&](PlacesState& s) { s.places = many; });
    PlacesList list(world.model);
    PlacesViewWorld::show(list, 500);
    // repaint draws at once, where update would wait for the event loop, so the count read below
    // belongs to a finished paint.
    list.rows()->viewport()->repaint();
    EXPECT_EQ(list.rows()->count(), 10000);
    EXPECT_LT(list.rows()->paintedRows(), 20);
    // The lower bound is needed as well: a list that painted nothing, or a counter stuck at zero,
    // would pass the upper one.
    EXPECT_GT(list.rows()->paintedRows(), 3);
}

TEST(PlacesFace, ADeletedPlaceCanBePutBack) {
    PlacesViewWorld world;
    // Zeta is added first, so finding Alpha in row 0 after it is put back can come only from
    // sorting, not from the order of adding.
    world.add("Zeta");
    const std::string id = world.add("Alpha").id;
    PlacesList list(world.model);
    PlacesViewWorld::show(list);
    SavedPlaces(world.model).openPlace(id);
    world.settle();
    ASSERT_TRUE(list.rows()->editor());
    EXPECT_FALSE(list.rows()->editor()->addToTripButton()->isVisible()) << "no trips: DELETE alone";
    click(list.rows()->editor()->deleteButton());
    EXPECT_EQ(list.rows()->count(), 1);
    ASSERT_TRUE(list.deletedNotice()->isVisible());
    EXPECT_EQ(list.deletedNotice()->title(), "PLACE DELETED");
    EXPECT_EQ(list.deletedNotice()->text(),
              "Alpha is gone from this computer. A copy on the GPS stays there.");
    click(list.deletedNotice()->actionButton());
    EXPECT_FALSE(list.deletedNotice()->isVisible());
    ASSERT_EQ(list.rows()->count(), 2);
    EXPECT_EQ(list.rows()->place(0).name, "Alpha") << "back in its sorted place";
    EXPECT_EQ(world.kept().size(), 2u);
}

TEST(PlaceEditor, NamesOnReturnNotesAsTypedSymbolsInThePicker) {
    PlacesViewWorld world;
    const std::string id = world.add("Camp").id;
    SavedPlaces(world.model).openPlace(id);
    PlacesList list(world.model);
    PlacesViewWorld::show(list);
    OpenPlace* editor = list.rows()->editor();
    ASSERT_TRUE(editor);

    // A blank name keeps the old one; Return renames, trimmed.
    editor->nameField()->setFocus();
    editor->nameField()->selectAll();
    QTest::keyClicks(editor->nameField(), "   ");
    QTest::keyClick(editor->nameField(), Qt::Key_Return);
    world.settle();
    // A lambda reads the name afresh at each check; a copy taken once would go on showing the old
    // name after the rename.
    const auto name = [&] { return world.model.drawnMap().state().places.at(0).name; };
    EXPECT_EQ(name(), "Camp");
    editor->nameField()->selectAll();
    QTest::keyClicks(editor->nameField(), " Lake ");
    world.settle();
    EXPECT_EQ(name(), "Camp") << "typing alone keeps nothing";
    QTest::keyClick(editor->nameField(), Qt::Key_Return);
    world.settle();
    ASSERT_EQ(world.kept().size(), 1u);
    EXPECT_EQ(world.kept()[0].name, "Lake");
    // The same pointer is used for the rest of the test, so a rename must not replace the editor.
    // Replacing it would also cost the user the focus in the middle of an edit.
    EXPECT_EQ(list.rows()->editor(), editor) << "the editor stays with its place";

    // Five typed letters are five writes, each of the note so far.
    editor->noteField()->setFocus();
    std::string typed;
    for (char letter : std::string("ridge")) {
        QTest::keyClick(editor->noteField(), letter);
        typed += letter;
        // The kept note is read after each key with no settle call in between, so a write put off
        // until typing ends would fail here. After the second letter, for instance, the note must
        // already be "ri".
        ASSERT_EQ(world.kept().size(), 1u);
        EXPECT_EQ(world.kept()[0].note, typed);
    }

    // The picker: the place's symbol is the one dark cell; a click moves it and stays open.
    EXPECT_FALSE(editor->picker()->isVisible());
    click(editor->changeButton());
    ASSERT_TRUE(editor->picker()->isVisible());
    const auto& cells = editor->picker()->cells();
    ASSERT_EQ(cells.size(), kit::Places::symbols().size());
    // The line above ties the picker to the table; this one pins the table's own size, so adding
    // or removing a symbol has to be matched here.
    ASSERT_EQ(cells.size(), 16u);
    // Collects every chosen cell instead of stopping at the first, so two dark cells, or none,
    // fail the comparison just as a wrong one does.
    const auto dark = [&] {
        std::vector<std::string> keys;
        for (auto* cell : cells)
            if (cell->chosen()) keys.push_back(cell->symbol().key);
        return keys;
    };
    EXPECT_EQ(dark(), std::vector<std::string>{"camp"});
    SymbolCell* fuel = *std::find_if(cells.begin(), cells.end(),
                                     [](auto* c) { return c->symbol().key == "fuel"; });
    click(fuel);
    ASSERT_EQ(world.kept().size(), 1u);
    EXPECT_EQ(world.kept()[0].symbol, "fuel");
    EXPECT_EQ(dark(), std::vector<std::string>{"fuel"});
    EXPECT_TRUE(editor->picker()->isVisible());
    EXPECT_EQ(editor->symbolName()->text().toStdString(), kit::Places::symbolName("fuel"));
    // DONE has to clear the flag in the state and not merely hide the widget. pickingSymbol is
    // shared: Esc on the switch strip ends picking through it too.
    click(editor->picker()->doneButton());
    EXPECT_FALSE(editor->picker()->isVisible());
    EXPECT_FALSE(world.model.drawnMap().state().pickingSymbol);

    // Every key of the table has a glyph of its own in the look.
    for (const auto& row : kit::Places::symbols()) {
        SCOPED_TRACE(row.key);
        const QString glyph = places::PlaceGlyph::name(QString::fromStdString(row.key));
        EXPECT_TRUE(look::hasSymbol(glyph)) << glyph.toStdString();
        // flag.fill is right for the flag key alone. Any other key that maps to it has no glyph of
        // its own, which hasSymbol would not notice because flag.fill does exist.
        if (row.key != "flag") {
            EXPECT_NE(glyph, "flag.fill");
        }
    }
}

TEST(PlaceEditor, AddToTheTripNamesTheFirstTripAsPlainText) {
    PlacesViewWorld world;
    const std::string id = world.add("Ford").id;
    world.model.planner().newTrip("Alps <b>east</b>", std::nullopt, 450);
    // A new trip starts out open. Closing it makes the button find the trip by itself, and makes
    // the open trip seen after the click the button's own doing.
    world.model.planner().closeTrip();
    // Set to true first, so that the false checked at the end is a real switch back to the trips.
    SavedPlaces(world.model).showPlaces(true);
    SavedPlaces(world.model).openPlace(id);
    PlacesList list(world.model);
    PlacesViewWorld::show(list);
    OpenPlace* editor = list.rows()->editor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->addToTripButton()->isVisible());
    const QString help = editor->addToTripButton()->toolTip();
    // Qt uses this same test to choose between rich and plain text for a tooltip. If it said no,
    // the escaped name would be shown with its raw entities.
    ASSERT_TRUE(Qt::mightBeRichText(help));
    QTextDocument shown;
    shown.setHtml(help);
    EXPECT_EQ(shown.toPlainText(), "Add it as a stop of Alps <b>east</b>");
    click(editor->addToTripButton());
    ASSERT_TRUE(world.model.planner().openTrip());
    ASSERT_EQ(world.model.planner().openTrip()->stops.size(), 1u);
    EXPECT_EQ(world.model.planner().openTrip()->stops[0].name, "Ford");
    // Adding the stop does three things at once: it opens the trip, appends the place to it and
    // leaves the places view.
    EXPECT_FALSE(world.model.drawnMap().state().planShowsPlaces);
}

TEST(SymbolPickerCells, LongNamesShrinkThenAreCutOnOneLine) {
    look::test::needApplication();  // fonts need the application, also when run alone
    const QString name = QStringLiteral("Wrench and screwdriver workshop");
    const auto natural = SymbolCell::fitted(name, 1000);
    EXPECT_EQ(natural.text, name);
    // The name's natural width sets the two limits tried next, so the test does not depend on the
    // font installed. With a width of 200, the limits would be 180, where shrinking is enough, and
    // 100, where the text must be cut.
    const int full = QFontMetrics(natural.font).horizontalAdvance(name);
    const auto shrunk = SymbolCell::fitted(name, full * 9 / 10);
    EXPECT_EQ(shrunk.text, name) << "shrunk a little, not cut";
    // A QFont has its size in pixels or in points and returns -1 for the other, so the sum orders
    // two fonts of the same kind either way. For example, 11 px gives 11 - 1 = 10 and 10 px gives
    // 9.
    EXPECT_LT(shrunk.font.pixelSize() + shrunk.font.pointSizeF(),
              natural.font.pixelSize() + natural.font.pointSizeF());
    const auto cut = SymbolCell::fitted(name, full / 2);
    EXPECT_NE(cut.text, name);
    // Qt cuts with the single ellipsis character where the font has it and with three dots where
    // it does not, so both endings are accepted.
    EXPECT_TRUE(cut.text.endsWith(QChar(0x2026)) || cut.text.endsWith("..."))
        << cut.text.toStdString();
    // The tracking after the last letter may reach a pixel or two past; the cell clips it.
    EXPECT_LE(QFontMetrics(cut.font).horizontalAdvance(cut.text), full / 2 + 2);
    EXPECT_FALSE(cut.text.contains('\n'));
}

TEST(PlanSwitch, HalvesButtonsAndEscape) {
    PlacesViewWorld world;
    SavedPlaces(world.model).showPlaces(false);
    PlanSwitchStrip strip(world.model);
    PlacesViewWorld::show(strip, 38);
    EXPECT_TRUE(strip.tripsHalf()->on());
    EXPECT_FALSE(strip.newTripButton()->isVisible()) << "no trips: the switch alone";
    EXPECT_FALSE(strip.newPlaceButton()->isVisible());
    world.model.planner().newTrip("Alps", std::nullopt, 450);
    // The trip is closed again so that the strip is checked with a trip in the list but none open.
    world.model.planner().closeTrip();
    world.settle();
    EXPECT_TRUE(strip.newTripButton()->isVisible());
    // The button only asks for the new trip form, through the planner's showNewTrip; no trip is
    // created by the click itself.
    click(strip.newTripButton());
    EXPECT_TRUE(world.model.planner().state().showNewTrip);

    click(strip.placesHalf());
    EXPECT_TRUE(world.model.drawnMap().state().planShowsPlaces);
    EXPECT_TRUE(strip.placesHalf()->on());
    EXPECT_TRUE(strip.newPlaceButton()->isVisible());
    EXPECT_FALSE(strip.stopButton()->isVisible());
    // Esc is pressed first with nothing awaited, to show that it does not start a wait by itself.
    QTest::keyClick(&strip, Qt::Key_Escape);
    world.settle();
    EXPECT_FALSE(world.model.drawnMap().state().newPlaceWaiting) << "Esc with nothing awaited";

    click(strip.newPlaceButton());
    EXPECT_TRUE(world.model.drawnMap().state().newPlaceWaiting);
    EXPECT_TRUE(strip.stopButton()->isVisible());
    EXPECT_TRUE(strip.waitingNewPlaceButton()->isVisible());
    // Picking is switched on beside the waiting new place, so that one press of Esc has to end
    // both.
    SavedPlaces(world.model).setPickingSymbol(true);
    QTest::keyClick(&strip, Qt::Key_Escape);
    world.settle();
    EXPECT_FALSE(world.model.drawnMap().state().newPlaceWaiting);
    EXPECT_FALSE(world.model.drawnMap().state().pickingSymbol);
    // The wait is started anew before each of the other two ways to end it, the stop button and
    // the switch to trips, so that neither passes on a wait that was already over.
    click(strip.newPlaceButton());
    click(strip.stopButton());
    EXPECT_FALSE(world.model.drawnMap().state().newPlaceWaiting);
    click(strip.newPlaceButton());
    click(strip.tripsHalf());
    EXPECT_FALSE(world.model.drawnMap().state().newPlaceWaiting) << "the switch ends the wait";
    EXPECT_FALSE(world.model.drawnMap().state().planShowsPlaces);
}

// What SAVE n AS GPX… writes, read back by gpsbabel: the places' names, positions, notes and
// symbols as the waypoints sent to the unit carry them.
TEST(PlacesGPX, GpsbabelReadsWhatTheWaypointsCarry) {
    PW_NEED_PEER("gpsbabel");
    PlacesViewWorld world;
    // The ampersand has to survive XML escaping and the note has blanks around it. The expected
    // text is taken from the waypoints further down and not written out here, so any trimming done
    // there applies to both sides.
    world.add("Col & Pass", "  high  ", {45.5, 7.25});
    world.add("Spring", "", {46.125, 8.5});
    for (const auto& p : world.model.drawnMap().state().places)
        SavedPlaces(world.model).togglePlaceTick(p.id);
    PlacesList list(world.model);
    PlacesViewWorld::show(list);
    click(list.saveGPXButton());
    // The button only raises the question of how to save. The file is written by the later saveGPX
    // call, after one file for all has been chosen.
    ASSERT_TRUE(world.model.historyKeeper().state().gpxSaveAsk);
    world.model.historyKeeper().setGPXOneFile(true);
    const fs::path file = world.folder.path() / "places.gpx";
    world.model.historyKeeper().saveGPX(file);
    world.settle();
    ASSERT_TRUE(fs::exists(file));
    // The dash after -F sends the CSV to standard output, so it can be parsed from run.out without
    // a second file.
    const auto run =
        testkit::gpsbabel({"-i", "gpx", "-f", file.string(), "-o", "unicsv", "-F", "-"});
    ASSERT_TRUE(run.ok()) << run.output();

    std::istringstream lines(run.out);
    std::string line;
    std::getline(lines, line);
    const std::vector<std::string> head = csvCells(line);
    // Columns are found by their heading, so their order does not matter. A heading that is absent
    // gives the index just past the last one, and at() then throws for a row of the same length
    // instead of a wrong cell being compared.
    const auto column = [&](const std::string& name) {
        return std::find(head.begin(), head.end(), name) - head.begin();
    };
    // Every place was ticked, so the waypoints of the whole list are what the file should hold.
    // Rows are paired with them by position, which makes the order part of the check.
    const auto waypoints = kit::Places::waypoints(world.model.drawnMap().state().places);
    std::size_t row = 0;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        // Guards the index below: one row more than there are waypoints stops the test and prints
        // the extra line.
        ASSERT_LT(row, waypoints.size()) << line;
        const std::vector<std::string> cells = csvCells(line);
        const auto& w = waypoints[row];
        SCOPED_TRACE(w.name);
        EXPECT_EQ(cells.at(column("Name")), w.name);
        // The tolerance of a millionth of a degree, about 11 cm of latitude, allows for
        // coordinates having passed through decimal text twice.
        EXPECT_NEAR(std::stod(cells.at(column("Latitude"))), w.coordinate.lat, 1e-6);
        EXPECT_NEAR(std::stod(cells.at(column("Longitude"))), w.coordinate.lon, 1e-6);
        // The description is optional and is compared only where the waypoint has one, while the
        // symbol is required of each.
        if (w.desc) {
            EXPECT_EQ(cells.at(column("Description")), *w.desc);
        }
        ASSERT_TRUE(w.sym);
        EXPECT_EQ(cells.at(column("Symbol")), *w.sym);
        ++row;
    }
    // Without this count an output with a header and no rows, or with one place missing at the
    // end, would pass, since the loop checks only the rows it finds.
    EXPECT_EQ(row, waypoints.size());
}

}  // namespace
}  // namespace pathwright::app::test
