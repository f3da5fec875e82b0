// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/preview.h"

#include <gtest/gtest.h>

#include "app_harness.h"
#include "route/route_builder.h"
#include "state/drawn_map.h"
#include "state/graph/graph.h"
#include "state/history/history_keeper.h"
#include "state/history/history_text.h"
#include "state/planner/planner.h"
#include "state/send_list.h"

namespace pathwright::app {

// Puts read records in place, as a read of the unit would.
struct PreviewTestAccess {
    // Without volumes the unit counts as not mounted as a drive, which changes the wording of some
    // captions.
    static void unit(AppModel& m, std::vector<DeviceStorage> storages,
                     std::vector<std::filesystem::path> volumes = {}) {
        m.read_.storages = std::move(storages);
        m.read_.driveVolumes = std::move(volumes);
    }
    // The waiting set holds file ids, not item ids; it tells courses still to be taken in from
    // those already on the watch.
    static void items(AppModel& m, std::vector<DeviceItem> items,
                      std::set<std::uint32_t> waiting = {}) {
        m.read_.items = std::move(items);
        m.read_.waitingCourses = std::move(waiting);
    }
    static void planner(AppModel& m, std::vector<PlannerRoute> routes) {
        m.read_.plannerRoutes = std::move(routes);
    }
    static void logs(AppModel& m, std::vector<TripLog> logs) { m.read_.logs = std::move(logs); }
};

namespace test {
namespace {

using Access = PreviewTestAccess;

// The layout is what sets the units below apart: it decides whether captions speak of Route
// Planner, of saved routes or of courses.
DeviceStorage primaryStorage(std::optional<kit::DeviceLayout> layout) {
    DeviceStorage s;
    s.id = 1;
    s.name = "Internal Storage";
    s.primary = true;
    s.layout = layout;
    return s;
}

const DeviceStorage carUnit = primaryStorage(kit::DeviceLayout::automotive);
const DeviceStorage handheldUnit = primaryStorage(kit::DeviceLayout::handheld);
const DeviceStorage watchUnit = primaryStorage(kit::DeviceLayout::watch);

// Point i lies 0.01 degrees of latitude and 0.005 of longitude beyond the one before it, so point
// 2 is at 46.92, 7.41. The other two values of each point are left empty.
Track straightTrack(const std::string& name, int points) {
    Track t;
    t.name = name;
    for (int i = 0; i < points; ++i)
        t.points.push_back({{46.9 + i * 0.01, 7.4 + i * 0.005}, std::nullopt, std::nullopt});
    return t;
}

// A stage made from a track: the line has all 20 points, while the route has pins at its two ends
// only. The length is a fixed 12, not measured from the line. The id is random, so a test has to
// keep the stage to be able to select it.
Stage trackStage(const std::string& name) {
    Stage s;
    s.id = Uuid::random();
    s.name = name;
    const Track t = straightTrack(name, 20);
    s.origin = Stage::FromTrack{t, {}};
    s.line = t.path();
    s.route.name = name;
    s.route.points = {{t.points.front().coordinate, "Start", kit::RoutePointKind::via, {}},
                      {t.points.back().coordinate, "End", kit::RoutePointKind::via, {}}};
    s.lengthKm = 12;
    return s;
}

// A stage made from a route, with as many pins as asked for. The origin holds a copy of the route,
// so it is set last, after the pins are in place. The line is still that of the track stage.
Stage routeStage(const std::string& name, int points) {
    Stage s = trackStage(name);
    s.route.points.clear();
    for (int i = 0; i < points; ++i)
        s.route.points.push_back(
            {{46.9 + i * 0.001, 7.4}, "P" + std::to_string(i), kit::RoutePointKind::via, {}});
    s.origin = Stage::FromRoute{s.route};
    return s;
}

struct Model {
    AppHarness world;
    // A reference into the harness, so world has to be declared first and both live equally long.
    AppModel& m = world.model(false);
    // Selects the one row and leaves it selected, which some tests rely on to look at more of the
    // same preview. A row without a preview gives "(none)", so a missing preview shows up as a
    // difference in text.
    std::string captionOf(const Selection& row) {
        m.setSelection({row});
        const auto p = m.previews().preview();
        return p ? p->caption : "(none)";
    }
};

TEST(Preview, StageCaptions) {
    Model w;
    const Stage cape = trackStage("Cape");
    Stage held1 = trackStage("Held one");
    // The count of pins placed where the GPS strayed last time: one and two are both tried because
    // the sentence changes between singular and plural.
    held1.held = 1;
    Stage held2 = trackStage("Held two");
    held2.held = 2;
    Stage next = trackStage("Cape v2");
    next.replaces = "Cape";
    const Stage fromRoute = routeStage("Ridge", 3);
    // Sixty pins are more than the route rules in force allow without a warning, which the assert
    // below makes sure of.
    const Stage many = routeStage("Many", 60);
    w.m.sendList().setStages({cape, held1, held2, next, fromRoute, many});

    const std::string planned =
        "The line is the one you planned. The pins are what the GPS is "
        "given; it works out the roads between them itself.";
    Access::unit(w.m, {carUnit});
    // The warning is asked of the route builder under the same options as the list uses, so the
    // test does not repeat its words and follows them if they change.
    const auto warning = kit::RouteBuilder::pinWarning(many.route, w.m.sendList().routeOptions());
    ASSERT_TRUE(warning);
    // Holds a reference, so the stages must outlive the loop; they are locals of the test.
    struct Case {
        const Stage& stage;
        std::string caption;
    };
    for (const Case& c : {
             Case{cape, planned},
             Case{held1, planned + " One pin sits where the GPS strayed from this line last time, "
                                   "to hold it to the road you planned."},
             Case{held2, planned + " 2 pins sit where the GPS strayed from this line last time, to "
                                   "hold it to the roads you planned."},
             Case{next, planned + " It goes up as Cape v2 because the GPS will not import a second "
                                  "Cape, and that trip has to be deleted on the GPS's own screen "
                                  "(Apps \u2192 Route Planner) before this one is sent."},
             Case{fromRoute,
                  "The pins are what the GPS is given. It works out the roads between "
                  "them itself."},
             Case{many,
                  "The pins are what the GPS is given. It works out the roads between them "
                  "itself. " +
                      *warning},
         }) {
        EXPECT_EQ(w.captionOf(Selection::stage(c.stage.id)), c.caption) << c.stage.name;
    }
    // The core's answers are kept per stage and route rules: new rules or a new route ask again.
    const std::string plain =
        "The pins are what the GPS is given. It works out the roads between them itself.";
    auto rules = w.m.sendList().options();
    // With room for 100 pins the 60 fit, so the warning has to go. An answer kept from the old
    // rules would still show it.
    rules.maxPoints = 100;
    w.m.sendList().setOptions(rules);
    EXPECT_EQ(w.captionOf(Selection::stage(many.id)), plain);
    rules.maxPoints = 50;
    w.m.sendList().setOptions(rules);
    // The copy keeps the id but has only three pins. Under a limit of 50 the old route of 60 would
    // be too long, so the plain caption can come only from the new route, not from an answer kept
    // for that id.
    Stage shorter = many;
    shorter.route.points.resize(3);
    // An unticked stage still has its caption when it is selected.
    shorter.include = false;
    w.m.sendList().setStages({cape, held1, held2, next, fromRoute, shorter});
    EXPECT_EQ(w.captionOf(Selection::stage(many.id)), plain);

    w.m.setSelection({Selection::stage(cape.id)});
    const auto p = w.m.previews().preview();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->title, "Cape");
    EXPECT_EQ(p->pins, cape.route.points);
    EXPECT_EQ(p->line, cape.line);

    // On a handheld the track to follow goes too, and the caption says so alone.
    Access::unit(w.m, {handheldUnit});
    // Only the beginning and the end are compared, since the part between them depends on the
    // route rules. The pins' usual separate sentence must not follow as well.
    const std::string caption = w.captionOf(Selection::stage(cape.id));
    EXPECT_TRUE(caption.starts_with("The line is the one you planned. The GPS gets ")) << caption;
    EXPECT_TRUE(caption.ends_with(", and the track to follow, which is this line exactly."))
        << caption;
    EXPECT_EQ(caption.find(" It gets "), std::string::npos);

    // A watch gets one course of each: no pins, no routes, no track beside them.
    Access::unit(w.m, {watchUnit});
    // A stage with pins from earlier straying is among them: its extra sentence must vanish too,
    // because a watch is given no pins.
    for (const auto& [stage, watchCaption] :
         {std::pair{cape,
                    "The line is the one you planned. The watch gets it as a course: the "
                    "line itself, to follow."},
          std::pair{held1,
                    "The line is the one you planned. The watch gets it as a course: the "
                    "line itself, to follow."},
          std::pair{fromRoute, "The watch gets this route as a course: its line, to follow."}})
        EXPECT_EQ(w.captionOf(Selection::stage(stage.id)), watchCaption) << stage.name;
    Access::unit(w.m, {handheldUnit});
    // Comparing "not found" with false demands that the words are there: on a handheld the older
    // trip is deleted from the list of saved routes, not in Route Planner.
    EXPECT_EQ(w.captionOf(Selection::stage(next.id)).find("(its list of saved routes)") ==
                  std::string::npos,
              false);

    // A stage that left the list shows nothing.
    EXPECT_EQ(w.captionOf(Selection::stage(Uuid::random())), "(none)");
}

// The name serves as the id, so a test can select the route by it. A planned line is given in each
// case; whether the preview shows it depends on the check.
PlannerRoute plannerRoute(const std::string& name, std::optional<kit::RouteCheck> check) {
    PlannerRoute r;
    r.id = name;
    r.route.name = name;
    r.route.points = {{{46.9, 7.4}, "A", kit::RoutePointKind::via, {}},
                      {{46.95, 7.45}, "B", kit::RoutePointKind::via, {}}};
    r.reference = {{46.9, 7.4}, {46.95, 7.45}};
    r.check = std::move(check);
    r.lengthKm = 8.26;
    return r;
}

kit::RouteCheck checked(kit::RouteCheck::Verdict verdict) {
    kit::RouteCheck c;
    c.verdict = verdict;
    c.routeKm = 8.26;
    c.lineKm = 8.04;
    c.gapKm = 0.44;
    return c;
}

TEST(Preview, RoutePlannerCaptions) {
    Model w;
    Access::unit(w.m, {carUnit});
    using V = kit::RouteCheck::Verdict;
    auto offWorst = checked(V::off);
    // Read in the caption as pin 4, with 2.0 km planned and 5.56 km driven, shown as 5.6.
    offWorst.worstLeg = kit::RouteCheck::Leg{4, 2.0, 5.56, 3.5};
    // With two long legs the caption adds the advice on avoidances; with one, as in the copy
    // below, it names the worst stretch and stops there.
    offWorst.longLegs = 2;
    auto offOneLeg = offWorst;
    offOneLeg.longLegs = 1;
    auto rejected = offOneLeg;
    // A place where the GPS strayed, with no usable ones beside it, means that pinning has been
    // tried and rejected, so the caption says that the map has no road there.
    rejected.strays = {{46.92, 7.41}};
    const std::string off = "The GPS drives 8.3 km where your planned line (dashed) is 8.0 km.";
    const std::string worst = " The worst stretch starts at pin 4: 5.6 km for a planned 2.0 km.";
    const std::string missing =
        " Kenya, Tanzania was not on the GPS when it imported this route, so it was worked out on "
        "other roads and says nothing about the pins. Send the map, then delete this trip on the "
        "GPS's screen and send the route again for a real check.";

    PlannerRoute follows = plannerRoute("Follows", checked(V::follows));
    PlannerRoute close = plannerRoute("Close", checked(V::close));
    PlannerRoute offLegs = plannerRoute("Off", offWorst);
    PlannerRoute offLeg = plannerRoute("Off one", offOneLeg);
    PlannerRoute noRoad = plannerRoute("No road", rejected);
    PlannerRoute cannotFix = plannerRoute("Day 9", rejected);
    // Usable strays win over the rejected one that this route also carries: the caption offers a
    // new version with 2 pins, one for each, and leaves out the sentence about the missing road.
    cannotFix.usableStrays = {{46.92, 7.41}, {46.93, 7.42}};
    PlannerRoute old = plannerRoute("Old", offWorst);
    // Being replaced comes before the verdict: the check still says that the route is off, yet
    // none of its figures appear.
    old.supersededBy = "Old v2";
    // One name has the map file's ending and one has not; the caption shows both without it,
    // joined by a comma.
    old.missingMaps = {"Kenya.IMG", "Tanzania"};
    PlannerRoute calculated = plannerRoute("Calculated", std::nullopt);
    // There is no check, but the first pin carries a calculated road, which is enough to tell this
    // route from one that the GPS has not worked out yet.
    calculated.route.points.front().calculated = {{46.92, 7.42}};
    PlannerRoute bare = plannerRoute("Bare", std::nullopt);
    Access::planner(w.m,
                    {follows, close, offLegs, offLeg, noRoad, cannotFix, old, calculated, bare});

    struct Case {
        const PlannerRoute& route;
        std::string caption;
    };
    for (const Case& c : {
             Case{follows, "The GPS drives your planned line: 8.3 km on the GPS, 8.0 km planned."},
             Case{close,
                  "The GPS takes a slightly different road in places, never more than 0.4 km "
                  "from your planned line (dashed). 8.3 km on the GPS, 8.0 km planned."},
             Case{offLegs, off + worst +
                               " 2 stretches go wrong: one refusal repeats at the pins after it. "
                               "That usually means the GPS is set to avoid something your line "
                               "uses: on the GPS, open Settings \u2192 Navigation \u2192 "
                               "Avoidances and untick Unpaved Roads and U-Turns."},
             Case{offLeg, off + worst},
             Case{noRoad, off + worst +
                              " The GPS rejected a route pinned to the stretch it skips after pin "
                              "4, so its map has no road there. It will detour; follow your "
                              "planned line yourself on that stretch."},
             Case{cannotFix, off + worst +
                                 " Drop the GPX file you planned it in on the app and send this "
                                 "trip again: it goes up as Day 9 v2 with 2 pins where the GPS "
                                 "strayed, once Day 9 has been deleted on the GPS's own screen "
                                 "(Apps \u2192 Route Planner)."},
             Case{old,
                  "An older version. Old v2 replaces it; delete this one on the GPS's own "
                  "screen (Apps \u2192 Route Planner) when you like." +
                      missing},
             Case{calculated,
                  "Roads as the GPS calculated them. Open the GPX file you planned "
                  "this trip in and the app will compare the two."},
             Case{bare, "The GPS has not calculated this route yet."},
         }) {
        EXPECT_EQ(w.captionOf(Selection::planner(c.route.id)), c.caption) << c.route.id;
    }
    w.m.setSelection({Selection::planner("Close")});
    // The planned line is drawn beside the driven one only when the two differ. For a route that
    // follows its plan the reference stays empty, although the record holds one.
    EXPECT_EQ(w.m.previews().preview()->reference, close.reference);
    w.m.setSelection({Selection::planner("Follows")});
    EXPECT_TRUE(w.m.previews().preview()->reference.empty());
    EXPECT_EQ(w.m.previews().preview()->line, follows.route.path());
}

// The file id is the low 16 bits of a hash of the name, so two items built with the same name get
// the same file id within a run. The table of captions uses that to mark one course as waiting.
DeviceItem fileItem(const std::string& id, DeviceItem::Status status,
                    DeviceItem::Kind kind = DeviceItem::Kind::route) {
    DeviceItem i;
    i.id = id;
    i.name = id;
    i.status = status;
    i.kind = kind;
    i.file.id = static_cast<std::uint32_t>(std::hash<std::string>{}(id)&0xffff);
    i.file.name = id + ".gpx";
    return i;
}

// Ticked routes that also lie on the storage not sent to: one warning each, in the list's order,
// the storage that holds the first of its name.
TEST(Preview, RoutesAlsoElsewhereFollowTheListOnce) {
    using S = DeviceItem::Status;
    Model w;
    // The card is neither primary nor given a layout; only its id and name matter here.
    DeviceStorage card;
    card.id = 2;
    card.name = "Card";
    Access::unit(w.m, {handheldUnit, card});
    std::vector<DeviceItem> items;
    for (const char* name : {"Alps", "Jura", "Alps", "Unticked", "Elsewhere"}) {
        // Adding the position to the name keeps the ids apart, as Alps0 and Alps2, while both
        // items are then given the same name on purpose.
        DeviceItem i = fileItem(std::string(name) + std::to_string(items.size()), S::basecamp);
        i.name = name;
        // Only Elsewhere lies on the card, which has id 2; all the others are on the unit's own
        // storage.
        i.file.storageID = std::string(name) == "Elsewhere" ? 2 : 1;
        items.push_back(i);
    }
    Access::items(w.m, items);
    Stage unticked = routeStage("Unticked", 3);
    unticked.include = false;
    // Jura stands before Alps here but after it on the unit, which shows whose order the answer
    // follows. Nowhere has no file on either storage.
    w.m.sendList().setStages({routeStage("Jura", 3), routeStage("Alps", 3), unticked,
                              routeStage("Elsewhere", 3), routeStage("Nowhere", 3)});
    // With the card as destination, Elsewhere is already where it is being sent and Unticked is
    // not sent, so only Jura and Alps remain, and Alps once in spite of its two files.
    w.m.sendList().setDestination(card);
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(w.m.sendList().routesAlsoElsewhere(),
              (Pairs{{"Jura", "Internal Storage"}, {"Alps", "Internal Storage"}}));
    // Sent to the unit's own storage, only the card's route lies elsewhere.
    w.m.sendList().setDestination(handheldUnit);
    EXPECT_EQ(w.m.sendList().routesAlsoElsewhere(), (Pairs{{"Elsewhere", "Card"}}));
}

TEST(Preview, FileCaptionsByStatus) {
    using S = DeviceItem::Status;
    using K = DeviceItem::Kind;
    // The name of the blocking route turns a plain skip into advice to delete that route first.
    DeviceItem blocked = fileItem("Blocked", S::skipped);
    blocked.blockedBy = "Day 9";
    DeviceItem onePin = fileItem("One pin", S::skipped);
    // One pin and three are both tried, because the caption speaks of "its extra pin" in one case
    // and of "one of its 3 extra pins" in the other.
    onePin.holdPins = {{46.9, 7.4}};
    DeviceItem threePins = fileItem("Three pins", S::skipped);
    threePins.holdPins = {{46.9, 7.4}, {46.91, 7.4}, {46.92, 7.4}};
    const std::string rejected = "The GPS restarted with this file and rejected it: ";
    const std::string onRoad =
        " on a road the GPS does not have. Re-send skipped sends it again "
        "without those pins; the GPS will detour on that stretch.";
    struct Case {
        DeviceItem item;
        DeviceStorage storage;
        // Whether the unit is mounted as a drive: a handheld then has to be unplugged before it
        // reads its folder, and the caption says so.
        bool drive;
        std::string caption;
    };
    // The same item can appear more than once with another unit or connection, since the caption
    // depends on all three. Strings of expected text are whole, so a changed word in a caption has
    // to be changed here too.
    const std::vector<Case> cases = {
        {fileItem("Waiting", S::waiting), carUnit, false,
         "Waiting on the GPS. Unplug it and it imports this route into Route Planner."},
        {blocked, carUnit, false,
         "The GPS restarted with this file and skipped it: Day 9 is in Route Planner, and the GPS "
         "will not import a second route with the same start and end. Delete Day 9 on the GPS "
         "(Apps \u2192 Route Planner), plug in again and click Re-send skipped, then unplug."},
        {onePin, carUnit, false, rejected + "its extra pin sits" + onRoad},
        {threePins, carUnit, false, rejected + "one of its 3 extra pins sits" + onRoad},
        {fileItem("Skipped", S::skipped), carUnit, false,
         "The GPS restarted with this file and did not import it. It never looks at a file name "
         "twice, so it needs a fresh name: click Re-send skipped, then unplug."},
        {fileItem("Imported", S::imported), carUnit, false,
         "The GPS has already imported this route. This file is a leftover and can be deleted."},
        {fileItem("Track", S::track, K::track), carUnit, false,
         "A track. The DriveSmart 66 does not show tracks; convert the original file to a route "
         "instead."},
        {fileItem("BaseCamp", S::basecamp), carUnit, false,
         "BaseCamp's file. The GPS has read it; a route of it that is not in Route Planner was "
         "deleted there or skipped. Safe to delete."},
        {fileItem("Stops", S::stops, K::stops), handheldUnit, false,
         "Stops in a file on the GPS; it shows them with its saved places."},
        {fileItem("Stops", S::stops, K::stops), carUnit, false,
         "Stops waiting to become saved places on the GPS."},
        {fileItem("Waiting course", S::onGPS, K::track), watchUnit, true,
         "A course waiting in the watch's NewFiles folder. Unplug the watch and it takes it in: "
         "then it is under Navigation \u2192 Courses."},
        {fileItem("Course", S::onGPS, K::track), watchUnit, true,
         "A course on the watch, under Navigation \u2192 Courses (on some watches, start an "
         "activity first, then Navigation). The watch follows the line."},
        {fileItem("Walk", S::onGPS, K::track), handheldUnit, true,
         "A track in a file on the GPS. It reads its GPX folder when it starts: eject and unplug "
         "it, and it shows the track with its saved tracks for as long as the file is there."},
        {fileItem("Walk", S::onGPS, K::track), handheldUnit, false,
         "A track in a file on the GPS. A handheld shows it with its saved tracks for as long as "
         "the file is there."},
        {fileItem("Route", S::onGPS), handheldUnit, true,
         "A route in a file on the GPS. It reads its GPX folder when it starts: eject and unplug "
         "it, and the route is in its list of saved routes for as long as the file is there."},
        {fileItem("Route", S::onGPS), handheldUnit, false,
         "A route in a file on the GPS. A handheld reads its GPX folder as it is: the route is in "
         "its list of saved routes for as long as the file is there."},
    };
    Model w;
    for (const Case& c : cases) {
        Access::unit(w.m, {c.storage},
                     c.drive ? std::vector<std::filesystem::path>{"/media/u/GARMIN"}
                             : std::vector<std::filesystem::path>{});
        // The waiting set is the same for all cases and holds just the file id made from "Waiting
        // course". The item called "Course" is therefore taken as already on the watch, though the
        // two have the same status and kind.
        Access::items(w.m, {c.item}, {fileItem("Waiting course", S::onGPS).file.id});
        EXPECT_EQ(w.captionOf(Selection::item(c.item.id)), c.caption) << c.item.id;
    }
}

// The length is fixed at 1.5 km whatever the number of points; one point is allowed and makes a
// line without two ends.
TripLog tripLog(const std::string& id, int points) {
    TripLog l;
    l.id = id;
    l.name = id;
    l.track = straightTrack(id, points);
    l.lengthKm = 1.5;
    return l;
}

TEST(Preview, TripLogsPinTheirEndsFromTwoPoints) {
    Model w;
    // One point is the case just below the limit and two the case on it: a log of a single point
    // gets no pins, since its start and end would be the same place.
    Access::logs(w.m, {tripLog("One", 1), tripLog("Two", 2)});
    w.m.setSelection({Selection::log("One")});
    auto p = w.m.previews().preview();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->pins.empty());
    EXPECT_EQ(p->caption,
              "Recorded by the GPS while it was on (1 points). The arrow on its row "
              "saves it as a GPX file with every point's time, height and speed; Save "
              "all keeps every log.");
    w.m.setSelection({Selection::log("Two")});
    p = w.m.previews().preview();
    ASSERT_EQ(p->pins.size(), 2u);
    EXPECT_EQ(p->pins[0].name, "Start");
    EXPECT_EQ(p->pins[1].name, "End");
    // The end pin must sit on the last point of the line that is drawn, not merely near it.
    EXPECT_EQ(p->pins[1].coordinate, p->line.back());
    EXPECT_EQ(p->title, "Two");
}

// Entry n starts n hours after a fixed moment, so a higher number is newer. Each lasts 30 minutes
// and is 10 km long, which keeps the totals of several entries easy to work out.
kit::HistoryEntry historyEntry(int n) {
    kit::HistoryEntry e;
    e.id = "h" + std::to_string(n);
    e.name = e.id;
    e.start = kit::SystemTime(std::chrono::hours(24 * 20000 + n));
    e.end = e.start + std::chrono::minutes(30);
    e.lengthKm = 10;
    e.line = {{46.9, 7.4}, {46.91, 7.41}};
    return e;
}

TEST(Preview, HistoryEntriesAndSeveralRowsTogether) {
    Model w;
    std::vector<kit::HistoryEntry> entries;
    for (int i = 0; i < 9; ++i) entries.push_back(historyEntry(i));
    // Two sources make this a joined entry, which adds a sentence with their number to the usual
    // caption.
    entries[1].madeFrom = std::vector<std::string>{"x1", "x2"};
    w.m.historyKeeper().edit([&](HistoryState& h) { h.history = entries; });
    const auto folder = w.m.historyKeeper().historyFolder();
    EXPECT_EQ(w.captionOf(Selection::history("h0")), HistoryText::caption(entries[0], folder));
    EXPECT_EQ(w.captionOf(Selection::history("h1")),
              HistoryText::caption(entries[1], folder) + " Joined from 2 tracks.");
    // Still about h1, which the caption check above has left selected.
    EXPECT_EQ(w.m.previews().preview()->title, HistoryText::title(entries[1]));
    EXPECT_TRUE(w.m.previews().preview()->pins.empty());

    const std::string tail =
        " Each has its own colour, as on its row. Ctrl-click a row to add it or take it away, "
        "Shift-click for a run of rows.";
    std::set<Selection> rows;
    // Eight of the nine entries, one short of the whole history. Their time adds up to 8 times 30
    // minutes, the 4 h 00 min in the caption.
    for (int i = 0; i < 8; ++i) rows.insert(Selection::history(entries[i].id));
    w.m.setSelection(rows);
    auto p = w.m.previews().preview();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->title, "8 tracks together");
    EXPECT_FALSE(p->quiet);
    EXPECT_EQ(p->caption, "8 tracks, 4 h 00 min on the move." + tail);
    EXPECT_EQ(p->members.size(), 8u);
    // Newest first, as the list shows them.
    EXPECT_EQ(p->members.front().name, HistoryText::shortDay(entries[7].start));
    // The ninth row completes the history, which changes the title and makes the preview quiet.
    // The length is the sum, 9 times 10 km.
    rows.insert(Selection::history("h8"));
    w.m.setSelection(rows);
    p = w.m.previews().preview();
    EXPECT_EQ(p->title, "The whole history");
    EXPECT_TRUE(p->quiet);
    EXPECT_EQ(p->lengthKm, 90);

    // Stages: two of five, then all, with a gone row skipped.
    std::vector<Stage> stages;
    for (int i = 0; i < 5; ++i) stages.push_back(trackStage("S" + std::to_string(i)));
    w.m.sendList().setStages(stages);
    // The ids are random, so the set may hold these two in either order; the members must still
    // come in the order of the list, S1 first.
    w.m.setSelection({Selection::stage(stages[1].id), Selection::stage(stages[3].id)});
    p = w.m.previews().preview();
    EXPECT_EQ(p->title, "2 routes together");
    EXPECT_EQ(p->caption,
              "Shown together, in list order. Ctrl-click a row to add it or take it "
              "away, Shift-click for a run of rows, a plain click for one route on "
              "its own.");
    ASSERT_EQ(p->members.size(), 2u);
    EXPECT_EQ(p->members[0].name, "S1");
    EXPECT_EQ(p->members[0].id, stages[1].id.text());
    // Each line belongs to its own member when several rows are shown, so the preview has no
    // single line.
    EXPECT_TRUE(p->line.empty());
    std::set<Selection> all;
    for (const auto& s : stages) all.insert(Selection::stage(s.id));
    // With all five stages selected the title no longer counts them, just as with the whole
    // history.
    w.m.setSelection(all);
    EXPECT_EQ(w.m.previews().preview()->title, "Everything to send");
}

TEST(Preview, AnOpenChangeThenPlacesThenThePlanComeBeforeTheSelection) {
    // The plan: an open trip of one stop, its line being dragged once the strip is asked for.
    kit::Trip trip;
    trip.id = Uuid::random();
    trip.name = "Plan";
    trip.stops.emplace_back(Uuid::random(), "Start", Coordinate{-33.9, 18.4});
    // Stays empty until the drag begins, then holds the strip expected for it.
    std::optional<Preview::Strip> drag;
    Model w;
    // The state is set directly, without the planner's own calls, so the trip is open before any
    // tab is chosen.
    w.m.planner().edit([&](PlanState& s) {
        s.trips = {trip};
        s.openTripID = trip.id;
    });
    const Stage cape = trackStage("Cape");
    w.m.sendList().setStages({cape});
    // Away from the plan tab the open trip does not count, and the selected stage is shown.
    w.m.setSelection({Selection::stage(cape.id)});
    EXPECT_EQ(w.m.previews().preview()->title, "Cape");

    w.m.setTab(Tab::plan);
    // Selected again after the change of tab, so that there is a selection for the plan to take
    // precedence over.
    w.m.setSelection({Selection::stage(cape.id)});
    ASSERT_TRUE(w.m.previews().preview());
    EXPECT_EQ(w.m.previews().preview()->title, "Plan");
    EXPECT_EQ(w.m.previews().preview()->strip, std::nullopt);
    drag = Preview::Strip{"MOVING THE LINE", "let go on a road \u00b7 Esc puts it back", false};
    w.m.planner().edit([](PlanState& s) { s.lineDrag = LineDrag{0, {}, {}, {}, {}, true}; });
    EXPECT_EQ(w.m.previews().preview()->strip, drag);
    // On the plan tab with no open trip the preview is empty; it does not fall back to the
    // selected stage.
    w.m.planner().edit([](PlanState& s) { s.openTripID.reset(); });
    EXPECT_EQ(w.m.previews().preview(), std::nullopt);

    kit::UserPlace place;
    place.id = "p1";
    place.name = "Places";
    w.m.drawnMap().edit([&](PlacesState& s) {
        s.places = {place};
        // The place has to be open and the plan set to show places; the trip is closed by now, so
        // the title can come only from the place.
        s.openPlaceID = place.id;
        s.planShowsPlaces = true;
    });
    EXPECT_EQ(w.m.previews().preview()->title, "Places");

    // An open trim shows its own preview, even when that is nothing.
    w.m.graph().edit([](EditingState& e) { e.trackChange = "trim"; });
    EXPECT_EQ(w.m.previews().preview(), std::nullopt);
}

}  // namespace
}  // namespace test
}  // namespace pathwright::app
