// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/places/place_search.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTextDocument>

#include "look/controls.h"
#include "places_world.h"
#include "state/drawn_map.h"

namespace pathwright::app::test {
namespace {

// Tests the place search panel in both directions: results are written into the drawn map's state
// and the widgets inspected, or the widgets are clicked and typed into and the state read back.
// SearchWorld holds the panel and the model it shows, and its searched call sets query, results
// and tile counts by hand, so no map has to be read for rows to appear. foundPlace builds those
// results at one fixed position, with category 2, the one SearchWorld names, unless told
// otherwise. Input is followed by a settle before its effect is checked.
kit::FoundPlace foundPlace(const std::string& name, std::uint8_t category = 2,
                           std::optional<std::string> town = {}, std::optional<double> km = {}) {
    kit::FoundPlace p;
    p.name = name;
    p.category = category;
    p.lat = 45.1;
    p.lon = 7.2;
    p.nearTown = std::move(town);
    p.km = km;
    return p;
}

TEST(FoundPlaceDetail, CategoryTownAndDistance) {
    const std::vector<kit::PlaceCategory> categories = {{2, "Fuel and car", true},
                                                        {0, "Towns and places", true}};
    // The distances sit on the rounding edges. 9.94 gives 9.9, 9.96 keeps its decimal although it
    // rounds up to 10.0, and 12.5 becomes 13, where rounding halves to even would give 12. A
    // missing town or distance takes its separator with it, and category 7, which the table lacks,
    // reads as plain "place".
    const struct {
        kit::FoundPlace place;
        const char* detail;
    } cases[] = {
        {foundPlace("Agip", 2, "Aosta", 9.94), "fuel and car · near Aosta · 9.9 km"},
        {foundPlace("Agip", 2, {}, 9.96), "fuel and car · 10.0 km"},
        {foundPlace("Agip", 2, {}, 12.5), "fuel and car · 13 km"},
        {foundPlace("Agip", 2), "fuel and car"},
        {foundPlace("Agip", 7, "Aosta"), "place · near Aosta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        EXPECT_EQ(PlaceRow::detail(c.place, categories), QString::fromUtf8(c.detail));
    }
}

// The panel is a member built on the base's model, so it already exists when the constructor body
// edits the categories and shows it, and it is destroyed before that model is.
struct SearchWorld : PlacesViewWorld {
    SearchWorld() {
        model.drawnMap().edit([](PlacesState& s) {
            s.placeCategories = {{2, "Fuel and car", true}};
        });
        PlacesViewWorld::show(search);
    }
    /// The query, results and index progress as the Garmin map's search would leave them.
    void searched(const std::string& query, std::vector<kit::FoundPlace> results, int read,
                  int total) {
        // All four fields change in one edit, so there is no state between edits with the new
        // query beside the old results.
        model.drawnMap().edit([&](PlacesState& s) {
            s.placeQuery = query;
            s.placeResults = std::move(results);
            s.placeTilesRead = read;
            s.placeTilesTotal = total;
        });
        settle();
    }
    PlaceSearch search{model};
};

TEST(PlaceSearchPanel, ShowsRowsOrWhyThereAreNone) {
    SearchWorld w;
    EXPECT_EQ(w.search.field()->placeholderText(), "FIND A PLACE ON THE MAP");
    EXPECT_FALSE(w.search.clearButton()->isVisible());

    // A result is supplied on purpose: with only blanks as the query neither the row nor the
    // reading message may show, even though the index is unfinished.
    w.searched("   ", {foundPlace("Agip")}, 3, 12);
    EXPECT_TRUE(w.search.clearButton()->isVisible()) << "blanks count for the clear button";
    EXPECT_FALSE(w.search.results()->isVisible());
    EXPECT_FALSE(w.search.message()->isVisible());

    // No hits after 3 of 12 parts proves nothing yet, so the text reports progress. Only with all
    // 12 read may it say that the name is not there.
    w.searched("zz", {}, 3, 12);
    ASSERT_TRUE(w.search.message()->isVisible());
    EXPECT_EQ(w.search.message()->text(), "Reading the map's places… 3 of 12 parts");
    w.searched("zz", {}, 12, 12);
    EXPECT_EQ(w.search.message()->text(), "Nothing of that name on the map.");

    std::vector<kit::FoundPlace> twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back(foundPlace("Agip " + std::to_string(i)));
    // Hits with the index unfinished: the rows replace the message, and the progress moves to a
    // separate note below them. Twenty rows are more than the height cap can hold, so the content
    // is taller than its box.
    w.searched("agip", twenty, 5, 12);
    EXPECT_FALSE(w.search.message()->isVisible());
    ASSERT_TRUE(w.search.results()->isVisible());
    ASSERT_EQ(w.search.rows().size(), 20u);
    EXPECT_LE(w.search.results()->height(), PlaceSearch::mostResultsHeight);
    EXPECT_GT(w.search.results()->widget()->height(), w.search.results()->height())
        << "the rest scroll";
    ASSERT_TRUE(w.search.stillReading()->isVisible());
    EXPECT_EQ(w.search.stillReading()->text(), "Still reading the map's places: 5 of 12 parts");
    EXPECT_GT(w.search.stillReading()->y(), w.search.rows().back()->y()) << "the note comes last";
    EXPECT_FALSE(w.search.rows()[0]->addButton()->isVisible()) << "no trip open: no + ADD";

    // Narrowed to one or two, the box holds just them: no tall box pushing the rest away.
    for (std::size_t n : {2u, 1u}) {
        SCOPED_TRACE(n);
        // Read and total are equal here, so no progress note adds to the height being measured.
        w.searched("agip " + std::to_string(n), {twenty.begin(), twenty.begin() + n}, 12, 12);
        ASSERT_EQ(w.search.rows().size(), n);
        // QRect's bottom is top + height - 1, hence the + 1 to get the content's full height. The
        // check against n times one row's height then rules out gaps and margins.
        const int rows = w.search.rows().back()->geometry().bottom() + 1;
        EXPECT_EQ(w.search.results()->height(), rows);
        EXPECT_EQ(rows, static_cast<int>(n) * w.search.rows().front()->height());
    }
}

TEST(PlaceSearchPanel, EscapeEmptiesTheQueryClearAlsoTheFocus) {
    SearchWorld w;
    w.searched("agip", {foundPlace("Agip")}, 12, 12);
    ASSERT_EQ(w.search.rows().size(), 1u);
    // The point has to hit the row itself and not one of its buttons; the place gaining the focus
    // shows that it did.
    QTest::mouseClick(w.search.rows()[0], Qt::LeftButton, {}, QPoint(30, 10));
    w.settle();
    ASSERT_TRUE(w.model.drawnMap().state().placeFocus);
    EXPECT_TRUE(w.search.rows()[0]->focused());

    w.search.field()->setFocus();
    QTest::keyClick(w.search.field(), Qt::Key_Escape);
    w.settle();
    EXPECT_EQ(w.model.drawnMap().state().placeQuery, "");
    EXPECT_TRUE(w.model.drawnMap().state().placeFocus) << "Esc keeps the map's place";
    EXPECT_TRUE(w.search.field()->text().isEmpty());

    // Esc emptied the query but left the focus from the earlier click, so with the query put back
    // the clear button has both to remove.
    w.searched("agip", {foundPlace("Agip")}, 12, 12);
    QTest::mouseClick(w.search.clearButton(), Qt::LeftButton);
    w.settle();
    EXPECT_EQ(w.model.drawnMap().state().placeQuery, "");
    EXPECT_FALSE(w.model.drawnMap().state().placeFocus);

    // Typing goes to the query.
    w.search.field()->setFocus();
    // The exact match with "Ag" also needs the clear button to have left the field empty.
    QTest::keyClicks(w.search.field(), "Ag");
    w.settle();
    EXPECT_EQ(w.model.drawnMap().state().placeQuery, "Ag");
}

TEST(PlaceSearchPanel, SaveKeepsThePlaceOnceAndHelpIsPlainText) {
    SearchWorld w;
    w.searched("agip", {foundPlace("<i>Agip</i> & Co")}, 12, 12);
    ASSERT_EQ(w.search.rows().size(), 1u);
    PlaceRow* row = w.search.rows()[0];
    EXPECT_EQ(row->nameLabel()->textFormat(), Qt::PlainText);
    // Qt renders a tooltip as rich text when it looks like markup, so the name must be escaped
    // inside it. Reading it through a document gives the words a user would see, with the <i> as
    // literal text.
    QTextDocument help;
    help.setHtml(row->saveButton()->toolTip());
    EXPECT_EQ(help.toPlainText(), "Keep <i>Agip</i> & Co in PLACES");
    ASSERT_TRUE(row->saveButton()->isVisible());
    QTest::mouseClick(row->saveButton(), Qt::LeftButton);
    w.settle();
    ASSERT_EQ(w.model.drawnMap().state().places.size(), 1u);
    EXPECT_EQ(w.model.drawnMap().state().places[0].name, "<i>Agip</i> & Co");
    EXPECT_EQ(w.kept().size(), 1u);
    // The row pointer was taken before the click, so saving has to update this row in place; a
    // rebuilt list would leave the pointer dangling.
    EXPECT_FALSE(row->saveButton()->isVisible());
    EXPECT_TRUE(row->savedLabel()->isVisible());
    EXPECT_EQ(row->savedLabel()->text(), "SAVED ✓");
}

}  // namespace
}  // namespace pathwright::app::test
