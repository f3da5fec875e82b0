// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/graph/graph_sources.h"

#include <gtest/gtest.h>

#include "../planner/planner_fixture.h"
#include "graph_reads.h"
#include "look/theme.h"
#include "state/drawn_map.h"
#include "state/history/history_text.h"
#include "state/planner/planner.h"
#include "state/read_snapshot.h"
#include "testkit/unit_builders.h"

namespace pathwright::app::test {
namespace {

using look::Theme;
namespace unit = testkit::gpx;

// Keeps the order of the sources, so comparing the lists also checks which line comes first.
std::vector<std::string> idsOf(const std::vector<GraphSource>& sources) {
    std::vector<std::string> ids;
    for (const auto& s : sources) ids.push_back(s.id);
    return ids;
}

// Gives nullopt when the map cannot be opened, so callers must check the result before drawing it.
std::optional<DrawnGarminMap> townMap(const std::filesystem::path& img) {
    auto opened = kit::GarminMap::open(img.string());
    if (!opened) return std::nullopt;
    // Ownership moves into a shared pointer, so the drawn map state, the test and a waiting read
    // can each keep the same map open.
    std::shared_ptr<const kit::GarminMap> map(std::move(*opened));
    return DrawnGarminMap{map, "town", map->info().name};
}

/// The unit's items of one kind, in the list's order.
std::vector<DeviceItem> itemsOf(const AppModel& model, DeviceItem::Kind kind) {
    std::vector<DeviceItem> out;
    for (const auto& item : model.items())
        if (item.kind == kind) out.push_back(item);
    return out;
}

TEST(GraphSources, FollowTheTabAndTheChosenRows) {
    HistoryWorld history;
    AppModel& model = history.model();
    history.add(
        {history.write("walks/a.gpx", walkGPX("eTrex", "Shore", utc(2026, 5, 1, 6, 0), 40)),
         history.write("walks/b.gpx", walkGPX("eTrex", "Dunes", utc(2026, 5, 2, 6, 0), 30))});
    const kit::HistoryEntry shore = history.entry("Shore");
    const kit::HistoryEntry dunes = history.entry("Dunes");

    std::vector<std::string> routes;
    // Six routes are one more than the five colours used before the first comes round again, which
    // the longest case below needs.
    for (int i = 1; i <= 6; ++i) routes.push_back(unit::route("R" + std::to_string(i), 3));
    model.apply(ReadSnapshot::parse(graphUnit({
        {"Routes.gpx", unit::document("BaseCamp", routes)},
        {"Huts.gpx", unit::document("BaseCamp", {unit::waypoint("Hut")})},
        {"Walk.gpx", unit::document("BaseCamp", {unit::track("Walk", 5)})},
    })));
    const auto routeItems = itemsOf(model, DeviceItem::Kind::route);
    ASSERT_EQ(routeItems.size(), 6u);
    const auto stops = itemsOf(model, DeviceItem::Kind::stops);
    const auto tracks = itemsOf(model, DeviceItem::Kind::track);
    ASSERT_EQ(stops.size(), 1u);
    ASSERT_EQ(tracks.size(), 1u);
    // Checks what a later case relies on: the stop set comes first in the list, so a track chosen
    // with it is second and takes colour 1.
    const auto rows = model.rows(RowList::items);
    ASSERT_LT(std::find(rows.begin(), rows.end(), Selection::item(stops[0].id)),
              std::find(rows.begin(), rows.end(), Selection::item(tracks[0].id)))
        << "the stop set is listed before the track";

    // What a case expects stands in three parallel lists, with one element per source in the same
    // order. Empty lists mean that the choice gives no source at all.
    struct Case {
        const char* name;
        Tab tab;
        std::set<Selection> chosen;
        std::vector<std::string> ids;
        std::vector<QColor> colours;
        std::vector<std::string> names;
    };
    std::set<Selection> threeRoutes, sixRoutes;
    for (std::size_t i = 0; i < 6; ++i) {
        if (i < 3) threeRoutes.insert(Selection::item(routeItems[i].id));
        sixRoutes.insert(Selection::item(routeItems[i].id));
    }
    // No Garmin map is drawn in this test, so each route's id carries the nomap ending.
    std::vector<std::string> sixIds;
    for (const auto& item : routeItems) sixIds.push_back("item:" + item.id + ":nomap");
    // One chosen row is drawn in the signal colour and several take the route colours by position.
    // The position counts chosen rows and not sources: a stop set gives no line but still uses up
    // a colour, so the track beside it gets routeColor(1) although it is the sole source.
    const std::vector<Case> cases{
        {"one history entry",
         Tab::history,
         {Selection::history(shore.id)},
         {"history:" + shore.id + ":" + std::to_string(shore.points)},
         {Theme::signal()},
         {HistoryText::title(shore)}},
        {"two history entries in the panel's order, newest first",
         Tab::history,
         {Selection::history(shore.id), Selection::history(dunes.id)},
         {"history:" + dunes.id + ":" + std::to_string(dunes.points),
          "history:" + shore.id + ":" + std::to_string(shore.points)},
         {Theme::routeColor(0), Theme::routeColor(1)},
         {HistoryText::title(dunes), HistoryText::title(shore)}},
        {"three routes",
         Tab::onGPS,
         threeRoutes,
         {sixIds[0], sixIds[1], sixIds[2]},
         {Theme::routeColor(0), Theme::routeColor(1), Theme::routeColor(2)},
         {"R1", "R2", "R3"}},
        {"six routes: the sixth in the first colour again",
         Tab::onGPS,
         sixRoutes,
         sixIds,
         {Theme::routeColor(0), Theme::routeColor(1), Theme::routeColor(2), Theme::routeColor(3),
          Theme::routeColor(4), Theme::routeColor(0)},
         {"R1", "R2", "R3", "R4", "R5", "R6"}},
        {"a stop set keeps its place",
         Tab::onGPS,
         {Selection::item(stops[0].id), Selection::item(tracks[0].id)},
         {"item:" + tracks[0].id},
         {Theme::routeColor(1)},
         {"Walk"}},
        {"a stop set alone", Tab::onGPS, {Selection::item(stops[0].id)}, {}, {}, {}},
        {"nothing chosen", Tab::history, {}, {}, {}, {}},
        {"TO SEND never", Tab::toSend, {Selection::history(shore.id)}, {}, {}, {}},
        {"a row no longer there", Tab::history, {Selection::history("gone")}, {}, {}, {}},
    };
    // All cases run on one model, so tab and selection are both set each time and nothing of the
    // case before is left to count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.setTab(c.tab);
        model.setSelection(c.chosen);
        const auto sources = graphSources(model);
        EXPECT_EQ(idsOf(sources), c.ids);
        std::vector<QColor> colours;
        std::vector<std::string> names;
        for (const auto& s : sources) {
            // Compares the colour and not the index, so the index of a single line has to be one
            // that routeColor turns into Theme::signal().
            colours.push_back(Theme::routeColor(s.colorIndex));
            names.push_back(s.name);
        }
        EXPECT_EQ(colours, c.colours);
        EXPECT_EQ(names, c.names);
    }
}

TEST(GraphSources, ARouteIsReadFromTheDrawnMapOnceThereIsOne) {
    // Names the path of the town map img and skips the test where there is no such map.
    PW_TOWN_MAP_OR_SKIP(img);
    AppHarness world;
    AppModel& model = world.model(false);
    model.apply(ReadSnapshot::parse(
        graphUnit({{"Route.gpx", unit::document("BaseCamp", {unit::route("Town", 4)})}})));
    const auto route = itemsOf(model, DeviceItem::Kind::route).at(0);
    model.setTab(Tab::onGPS);
    model.select(Selection::item(route.id));
    EXPECT_EQ(idsOf(graphSources(model)), std::vector<std::string>{"item:" + route.id + ":nomap"});
    auto tiles = townMap(img);
    ASSERT_TRUE(tiles);
    model.drawnMap().edit([&](PlacesState& s) { s.garminMap = tiles; });
    const auto sources = graphSources(model);
    // The ending changes from nomap to map once a map is drawn. With a different id, a profile
    // read without heights cannot pass for one read with them.
    ASSERT_EQ(idsOf(sources), std::vector<std::string>{"item:" + route.id + ":map"});
    // The read holds the map: dropping the drawn map while it waits must not close it under it.
    const GraphReadWork work = sources[0].read(model);
    model.drawnMap().edit([](PlacesState& s) { s.garminMap.reset(); });
    // The test's own handle has to go as well. If it stayed it would keep the map open, and the
    // run below would pass even if the work held nothing.
    tiles.reset();
    EXPECT_FALSE(work.onMain);
    const GraphRead read = work.run();
    // The result has two layers: the outer one tells whether the read failed, the inner one
    // whether the source gave a profile. Both must be checked before the profile is used.
    ASSERT_TRUE(read) << read.error();
    ASSERT_TRUE(read->has_value()) << "an mkgmap map gives a line a profile";
    EXPECT_EQ((*read)->name, "Town");
    EXPECT_GE((*read)->samples.size(), 2u);
}

TEST(GraphSourceIds, PlanIdNamesTheTripCountEndsAndTheWholeLine) {
    const Uuid trip = *Uuid::parse("0f6d1c1e-8a4b-4c2e-9e0a-1234567890ab");
    const std::vector<Coordinate> line{{46.1, 7.25}, {46.5, 8.0}, {47.0, 8.123456789012}};
    const std::string id = planSourceId(trip, line);
    // Cuts off the last part, the hash, and compares the rest: the trip id in capitals, the 3
    // points, then the first and last point. 47.0 is written as 47, and the middle point does not
    // show.
    EXPECT_EQ(id.substr(0, id.rfind(':')),
              "plan:0F6D1C1E-8A4B-4C2E-9E0A-1234567890AB:3:46.1,7.25:47,8.123456789012");
    EXPECT_EQ(id.size() - id.rfind(':') - 1, 16u) << "a 64-bit hash in hex";
    // Moves the middle point only, from 46.5 to 46.6. Everything before the hash stays the same,
    // so the ids can differ in nothing but the hash.
    auto moved = line;
    moved[1] = {46.6, 8.0};
    EXPECT_NE(planSourceId(trip, moved), id) << "same count and ends, another road";
    EXPECT_EQ(planSourceId(trip, line), id);
    // The text must give back exactly the same double. If digits were lost, two nearby ends could
    // be written alike. The values cover a very small number, a negative one and one with no
    // finite decimal form.
    for (const double value : {0.1, 1e-7, -33.98201, 8.123456789012, 1.0 / 3})
        EXPECT_EQ(std::stod(shortestText(value)), value) << shortestText(value);
}

class GraphPlanSource : public PlannerTest {};

TEST_F(GraphPlanSource, IsTheOpenDayOnTheDrawnMap) {
    PW_TOWN_MAP_OR_SKIP(img);
    tripThrough({townAt(0, 0), townAt(2, 2)});
    model.setTab(Tab::plan);
    EXPECT_TRUE(graphSources(model).empty()) << "no Garmin map drawn";
    auto tiles = townMap(img);
    ASSERT_TRUE(tiles);
    // With the tab and the trip unchanged, drawing the map is the one thing that turns the empty
    // answer above into a source.
    model.drawnMap().edit([&](PlacesState& s) { s.garminMap = tiles; });
    const auto preview = model.planner().planPreview();
    ASSERT_TRUE(preview);
    ASSERT_GE(preview->line.size(), 2u);
    const auto sources = graphSources(model);
    ASSERT_EQ(sources.size(), 1u);
    // The id is worked out here from the preview's own line, so the graph must use the very points
    // the plan shows; a line of its own would give another hash.
    EXPECT_EQ(sources[0].id, planSourceId(trip().id, preview->line));
    EXPECT_EQ(sources[0].name, preview->title);
    EXPECT_EQ(Theme::routeColor(sources[0].colorIndex), Theme::signal());
    // The map is still drawn and the tab is still the plan, so the missing trip alone has to empty
    // the list.
    model.planner().closeTrip();
    EXPECT_TRUE(graphSources(model).empty()) << "no trip open";
}

}  // namespace
}  // namespace pathwright::app::test
