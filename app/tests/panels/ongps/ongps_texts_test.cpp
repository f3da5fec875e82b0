// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ongps/ongps_texts.h"

#include <gtest/gtest.h>

#include "panels/ongps/delete_bar.h"

namespace pathwright::app::ongps {
namespace {

using Status = DeviceItem::Status;
using Kind = DeviceItem::Kind;
using Verdict = kit::RouteCheck::Verdict;

// A unit that can be listed gives no line, and the other connections give one sentence each. The
// product id is written as four lower-case hex digits filled up with zeros, so 0x7 becomes "0007";
// without an id the text falls back to the maker's alone.
TEST(OnGpsQuietLine, SaysWhyTheUnitCannotBeListed) {
    struct Case {
        Connection connection;
        std::optional<std::string> line;
    };
    const std::string unidentified = "A Garmin is plugged in (";
    const std::string tail =
        "), but the system is not reporting what it is, so Pathwright cannot open it. Unplug it, "
        "wake it so its screen is on, and plug it in again.";
    const Case cases[] = {
        {Connection::Searching{}, "Looking for the GPS\u2026"},
        {Connection::Unplugged{},
         "Plug the GPS into this computer with its USB cable to see what is on it."},
        {Connection::Reading{}, "Reading the GPS\u2026"},
        {Connection::InUse{"Garmin Express", 812},
         "Garmin Express has locked the GPS. Quit it and the list appears here."},
        {Connection::Failed{"The GPS did not answer: timed out."},
         "The GPS did not answer: timed out."},
        {Connection::Ejected{"eTrex 32x"},
         "The GPS is ejected: unplug it now. It reads its GPX folder as it starts, so what was "
         "sent is there once it is on. Plug it in again to see what is on it."},
        {Connection::Unidentified{0x4C3A}, unidentified + "USB 091e:4c3a" + tail},
        {Connection::Unidentified{0x7}, unidentified + "USB 091e:0007" + tail},
        {Connection::Unidentified{std::nullopt},
         unidentified + "USB, Garmin's maker ID 091e" + tail},
        {Connection::Ready{"Zumo XT", 1}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.value_or("ready"));
        EXPECT_EQ(quietLine(c.connection), c.line);
    }
}

TEST(OnGpsHeadings, FollowTheCountsAndTheUnit) {
    // The hint and the button appear from two routes on, as selecting several or showing them
    // together means nothing for fewer.
    EXPECT_EQ(plannerStrip(0), (StripText{"IN ROUTE PLANNER", "", std::nullopt}));
    EXPECT_EQ(plannerStrip(1), (StripText{"IN ROUTE PLANNER", "", std::nullopt}));
    EXPECT_EQ(plannerStrip(2),
              (StripText{"IN ROUTE PLANNER", "Ctrl-click to see several", "SHOW ALL"}));
    // Which count matters depends on the first flag. Off a watch the note gives the saved places,
    // whatever the number of files. On a watch the saved places are ignored and the note is the
    // hint for selecting several, which is there for 2 and not for 0.
    EXPECT_EQ(filesStrip(false, 0, 12).note, "12 saved places");
    EXPECT_EQ(filesStrip(false, 3, 0).note, "0 saved places");
    EXPECT_EQ(filesStrip(true, 0, 5), (StripText{"COURSES ON THE WATCH", "", std::nullopt}));
    EXPECT_EQ(filesStrip(true, 2, 5).note, "Ctrl-click to see several");
    EXPECT_EQ(deletedTripsStrip().note, "the app still has these tracks");

    struct Logs {
        std::size_t selected;
        std::string action;
    };
    // The selection changes the button alone. The note goes on counting the 3 logs, with their
    // length cut to whole kilometres, 412.2 to 412.
    for (const auto& c :
         {Logs{0, "SAVE ALL"}, Logs{1, "SAVE 1 SELECTED"}, Logs{3, "SAVE 3 SELECTED"}}) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(tripLogsStrip(3, 412.2, c.selected),
                  (StripText{"TRIP LOGS", "3 recorded \u00b7 412 km", c.action}));
    }

    struct Maps {
        bool handheld;
        std::size_t maps;
        std::string note;
    };
    // With maps listed the note says where they are; with none it is the bare name of the folder.
    // The remark on Garmin's own maps belongs to units that are not handhelds, and to a list that
    // has something in it.
    const Maps maps[] = {
        {true, 2, "in the Garmin folder"},
        {false, 1, "in the Map folder \u00b7 Garmin's own maps are not listed"},
        {true, 0, "Garmin folder"},
        {false, 0, "Map folder"},
    };
    for (const auto& c : maps) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(mapsStrip(c.handheld, c.maps),
                  (StripText{"MAPS ON THE GPS", c.note, std::nullopt}));
    }
    EXPECT_EQ(noMapsLine("the Map folder"),
              "No map files in the Map folder. Drop a Garmin map (.img) on the app to send one.");
}

TEST(OnGpsMissingMaps, DropTheImgEndingInAnyCase) {
    // Only the .img ending goes, in either case; "topo.gmap" stays whole. The order of the names
    // is kept, and the warning text joins them in that order.
    const auto names = shownMapNames({"Roads.IMG", "Topo", "topo.gmap", "x.img"});
    EXPECT_EQ(names, (std::vector<std::string>{"Roads", "Topo", "topo.gmap", "x"}));
    EXPECT_EQ(missingMapsTitle(1), "A MAP YOUR ROUTES NEED IS NOT ON THE GPS");
    EXPECT_EQ(missingMapsTitle(2), "MAPS YOUR ROUTES NEED ARE NOT ON THE GPS");
    EXPECT_TRUE(missingMapsText({"Roads", "Topo"}).starts_with("Roads, Topo was on the GPS when"));
}

// The numbers here come back rounded in the expected notes: 14 points as "14 pins", 212.4 as "212
// km" and 0.34 as "0.3 km". Without a verdict the route has no check at all, which is a state of
// its own and not a bad result.
PlannerRoute route(std::optional<Verdict> verdict) {
    PlannerRoute r;
    r.id = "r";
    r.route.name = "Dolomites";
    r.route.points.resize(14);
    if (verdict) {
        kit::RouteCheck check;
        check.verdict = *verdict;
        check.lineKm = 212.4;
        check.gapKm = 0.34;
        r.check = check;
    }
    return r;
}

TEST(PlannerRowTexts, NoteTagSymbolAndFixFollowTheRoutesState) {
    const FixState canFix{FixState::CanFix{}};
    const FixState cannot{FixState::CannotFix{}};
    struct Case {
        std::string name;
        PlannerRoute route;
        FixState fix;
        bool detours;
        std::string note;
        std::optional<std::string> tag;
        bool signal;
        std::string symbol;
        std::optional<std::string> standing;
        bool fixButton;
    };
    auto alps = route(Verdict::close);
    alps.missingMaps = {"Alps.img"};
    auto worst = route(Verdict::off);
    // The first number of the leg is the pin that the note names, "worst at pin 7". The route
    // after this one is off as well but has no worst leg; with detours set its note says "no road
    // on the GPS" instead.
    worst.check->worstLeg = kit::RouteCheck::Leg{7, 1, 2, 1};
    auto noRoad = route(Verdict::off);
    auto old = route(Verdict::off);
    // Being replaced outranks the verdict. The route is still off its line, but its tag is "OLD",
    // the signal colour is gone and the note says which trip took over.
    old.supersededBy = "Dolomites v2";
    auto twice = route(Verdict::follows);
    // Two corrections are written "twice", while three are written as a number. The entry in
    // mapAdvice needs no content: that there is one adds the remark about the specialised map.
    twice.fixes = 2;
    twice.mapAdvice = {kit::MapCatalog::Map{}};
    auto thrice = twice;
    thrice.fixes = 3;
    auto europe = route(Verdict::close);
    // Both names pass through the same trimming as in the maps warning: the .IMG ending is
    // dropped, .gmap is kept, and a comma joins them.
    europe.missingMaps = {"EUROPE.IMG", "topo.gmap"};
    // A fix that is staged or already sent takes over the note, because the old trip now has to be
    // deleted on the GPS first. The tag, the symbol and the signal still tell how the route lies,
    // so they stay as they were for the same route without that fix.
    const Case cases[] = {
        {"close, a map missing", alps, cannot, false,
         "within 0.3 km of your line \u00b7 planned 212 km \u00b7 calculated without Alps", "CLOSE",
         false, "checkmark", std::nullopt, false},
        {"off, worst leg", worst, canFix, false, "planned 212 km \u00b7 worst at pin 7",
         "OFF YOUR LINE", true, "exclamationmark.triangle", std::nullopt, true},
        {"off, no road", noRoad, cannot, true, "planned 212 km \u00b7 no road on the GPS",
         "OFF YOUR LINE", true, "exclamationmark.triangle", std::nullopt, false},
        {"superseded", old, canFix, false,
         "replaced by Dolomites v2 \u00b7 delete this trip on the GPS screen", "OLD", false,
         "clock.arrow.circlepath", std::nullopt, true},
        {"no check", route(std::nullopt), cannot, false, "14 pins \u00b7 calculated by the GPS",
         std::nullopt, false, "checkmark", std::nullopt, false},
        {"follows, corrected twice", twice, cannot, false,
         "matches your line, 212 km \u00b7 corrected twice \u00b7 no specialised map on the GPS",
         "ON YOUR LINE", false, "checkmark", std::nullopt, false},
        {"corrected 3 times", thrice, cannot, false,
         "matches your line, 212 km \u00b7 corrected 3 times \u00b7 no specialised map on the GPS",
         "ON YOUR LINE", false, "checkmark", std::nullopt, false},
        {"EUROPE.IMG and topo.gmap", europe, cannot, false,
         "within 0.3 km of your line \u00b7 planned 212 km \u00b7 calculated without EUROPE, "
         "topo.gmap",
         "CLOSE", false, "checkmark", std::nullopt, false},
        {"queued", worst, FixState{FixState::Staged{"Dolomites v2"}}, false,
         "Dolomites v2 is ready \u00b7 this trip has to go first, and only the GPS screen can "
         "delete it",
         "OFF YOUR LINE", true, "exclamationmark.triangle", "DELETE ON THE GPS SCREEN", false},
        {"sent", worst, FixState{FixState::WaitingOnGPS{"Dolomites v2"}}, false,
         "Dolomites v2 is on the GPS as a file \u00b7 delete this trip on the GPS screen, then "
         "re-send",
         "OFF YOUR LINE", true, "exclamationmark.triangle", "SENT \u00b7 DELETE ON THE GPS SCREEN",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The note alone draws on the route, the fix and the detours together. Tag, signal and
        // symbol follow from the route, and the standing and the fix button from the fix state,
        // which is why a replaced route can still offer the button.
        EXPECT_EQ(plannerNote(c.route, c.fix, c.detours), c.note);
        EXPECT_EQ(plannerTag(c.route), c.tag);
        EXPECT_EQ(plannerTagIsSignal(c.route), c.signal);
        EXPECT_EQ(plannerSymbol(c.route), c.symbol);
        EXPECT_EQ(plannerStanding(c.fix), c.standing);
        EXPECT_EQ(plannerCanFix(c.fix), c.fixButton);
    }
    EXPECT_EQ(plannerLockedHelp(true),
              "The GPS keeps this route in its own memory. Delete or rename it on the GPS, in its "
              "list of saved routes.");
    EXPECT_EQ(plannerLockedHelp(false),
              "The GPS keeps this route in its own memory. Delete or rename it on the GPS, in "
              "Apps \u2192 Route Planner.");
}

// Nine points give the "9 pins" and the file's name the "Loop.gpx" that end up in the notes. Facts
// about the unit are not part of the item; they are passed beside it.
DeviceItem item(Status status, Kind kind = Kind::route) {
    DeviceItem i;
    i.id = "i";
    i.name = "Loop";
    i.kind = kind;
    i.status = status;
    i.file.name = "Loop.gpx";
    i.points.resize(9);
    return i;
}

TEST(DeviceItemRowTexts, EveryStatusHasItsTagSymbolAndNote) {
    struct Case {
        std::string name;
        DeviceItem item;
        ItemFacts facts;
        ItemStatus status;
    };
    // Three ways of being skipped, told apart by what the item carries. The name of a blocking
    // trip asks for that trip to be deleted, held pins announce that the re-send drops them, here
    // 4, and with neither the advice is a fresh name.
    auto blocked = item(Status::skipped);
    blocked.blockedBy = "Alps";
    auto held = item(Status::skipped);
    held.holdPins.resize(4);
    auto deletedTrip = item(Status::imported);
    deletedTrip.tripDeleted = true;
    // The default facts describe a car unit with the file on its main storage. The flags that
    // follow are given by position: handheld, watch, waiting in NewFiles, and track to follow,
    // with the name of another storage last.
    const ItemFacts car{};
    const ItemFacts handheld{true, false, false, false, std::nullopt};
    const ItemFacts watch{false, true, false, false, std::nullopt};
    const ItemFacts waiting{false, true, true, false, std::nullopt};
    const ItemFacts follow{false, false, false, true, std::nullopt};
    const ItemFacts onCard{false, false, false, false, "SD Card"};
    // The same status can read quite differently. A file that is on the GPS is a course, a waiting
    // course, a track or a route depending on its kind and on the facts, and stops wait for the
    // import on a car while a handheld simply holds them. The name of a card is added at the end
    // and changes nothing before it.
    const Case cases[] = {
        {"waiting",
         item(Status::waiting),
         car,
         {"WAITING", "hourglass", "9 pins \u00b7 unplug the GPS to import"}},
        {"skipped, blocked",
         blocked,
         car,
         {"SKIPPED", "exclamationmark.triangle",
          "the GPS skipped it: delete the trip Alps on the GPS screen, then re-send"}},
        {"skipped",
         item(Status::skipped),
         car,
         {"SKIPPED", "exclamationmark.triangle",
          "the GPS skipped it \u00b7 re-send under a fresh name"}},
        {"rejected",
         held,
         car,
         {"SKIPPED", "exclamationmark.triangle",
          "the GPS rejected it \u00b7 re-send drops its 4 extra pins"}},
        {"leftover of a deleted trip",
         deletedTrip,
         car,
         {"LEFTOVER", "checkmark",
          "imported, then its trip was deleted on the GPS \u00b7 leftover, safe to delete"}},
        {"leftover",
         item(Status::imported),
         car,
         {"LEFTOVER", "checkmark", "already imported \u00b7 safe to delete"}},
        {"track",
         item(Status::track, Kind::track),
         car,
         {"TRACK", "scribble.variable", "the GPS ignores tracks \u00b7 Loop.gpx"}},
        {"basecamp",
         item(Status::basecamp),
         car,
         {"BASECAMP", "doc", "9 pins \u00b7 BaseCamp's file \u00b7 safe to delete"}},
        {"stops, handheld",
         item(Status::stops, Kind::stops),
         handheld,
         {"STOPS", "mappin", "saved places \u00b7 Loop.gpx"}},
        {"stops, car",
         item(Status::stops, Kind::stops),
         car,
         {"WAITING", "mappin", "saved places \u00b7 unplug the GPS to import"}},
        {"course waiting",
         item(Status::onGPS),
         waiting,
         {"WAITING", "hourglass",
          "waiting in NewFiles: the watch takes it in when unplugged \u00b7 Loop.gpx"}},
        {"course",
         item(Status::onGPS),
         watch,
         {"COURSE", "flag.checkered",
          "a course on the watch (Navigation \u2192 Courses) \u00b7 Loop.gpx"}},
        {"track to follow",
         item(Status::onGPS, Kind::track),
         follow,
         {"TRACK", "scribble.variable",
          "the track to follow, sent with its route \u00b7 Loop.gpx"}},
        {"track on the GPS",
         item(Status::onGPS, Kind::track),
         car,
         {"TRACK", "scribble.variable", "a track on the GPS \u00b7 Loop.gpx"}},
        {"route, handheld",
         item(Status::onGPS),
         handheld,
         {"ON THE GPS", "checkmark", "9 pins \u00b7 on the GPS, in its list of saved routes"}},
        {"route, car",
         item(Status::onGPS),
         car,
         {"ON THE GPS", "checkmark", "9 pins \u00b7 on the GPS, in Apps \u2192 Route Planner"}},
        {"on a card",
         item(Status::waiting),
         onCard,
         {"WAITING", "hourglass", "9 pins \u00b7 unplug the GPS to import \u00b7 on the SD Card"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(itemStatus(c.item, c.facts), c.status);
        // The signal colour is kept for skipped files, the ones the user has to act on.
        EXPECT_EQ(itemTagIsSignal(c.item), c.item.status == Status::skipped);
    }
}

// Beginning with "gmap" is not enough to be Garmin's own, as gmapsupp.img shows, and upper case
// makes no difference. The answer also decides the end of the note, since a map of the user's own
// has to be ticked on the GPS to be used.
TEST(MapRowTexts, GarminsOwnMapsAreToldApart) {
    struct Case {
        std::string name;
        bool garmins;
    };
    for (const auto& c :
         {Case{"gmapbmap.img", true}, Case{"GMAP3D.IMG", true}, Case{"gmapsupp.img", false},
          Case{"gmapsupp1.img", false}, Case{"Alps.img", false}}) {
        SCOPED_TRACE(c.name);
        DeviceFile f;
        f.name = c.name;
        f.size = 3'600'000'000;
        EXPECT_EQ(f.isGarminsMap(), c.garmins);
        EXPECT_EQ(mapNote(f, std::nullopt),
                  std::string("3.6 GB") + (c.garmins ? " \u00b7 Garmin's own map"
                                                     : " \u00b7 tick it in myMaps on the GPS"));
    }
    // Five times 1048576 bytes. The number column counts in that unit and shows 5, while the note
    // counts in millions of bytes and shows 5.2 MB, so the two differ on purpose.
    DeviceFile alps{1, "Alps.img", 5'242'880, 2, 0};
    EXPECT_EQ(mapTitle(alps), "Alps");
    EXPECT_EQ(mapMegabytes(alps.size), "5");
    EXPECT_EQ(mapNote(alps, "SD Card"),
              "5.2 MB \u00b7 tick it in myMaps on the GPS \u00b7 on the SD Card");
    // Four characters, not bytes: a name ending in a long character keeps it whole.
    EXPECT_EQ(mapTitle(DeviceFile{1, "Zü.img", 1, 1, 0}), "Zü");
    // Four characters are taken off the end whatever they are, so a name of just four leaves
    // nothing. Counted in UTF-8 bytes the name has five, and a cut by bytes would leave the "Z".
    EXPECT_EQ(mapTitle(DeviceFile{1, "Züri", 1, 1, 0}), "");
}

TEST(DeleteControlsTexts, SaveButtonProtectedNoteResendAndDeleteNote) {
    EXPECT_EQ(saveButtonTitle(0), "SAVE AS GPX\u2026");
    EXPECT_EQ(saveButtonHelp(0), "Tick files to save them as GPX");
    EXPECT_EQ(saveButtonTitle(3), "SAVE 3 AS GPX\u2026");
    EXPECT_EQ(saveButtonHelp(3),
              "Copies the ticked files to a place you choose. They stay on the GPS.");
    auto current = item(Status::track, Kind::track);
    current.file.name = "Current.gpx";
    // No protected file means no note at all, not an empty one. A single file is named, and from
    // two on they are counted; the list is taken as it comes, so the same file given twice counts
    // as 2.
    EXPECT_EQ(protectedNote({}), std::nullopt);
    EXPECT_EQ(protectedNote({current}),
              "Current.gpx is the GPS's own file: saved as GPX, never deleted.");
    EXPECT_EQ(protectedNote({current, current}),
              "2 ticked are the GPS's own files: saved as GPX, never deleted.");
    // One skipped route is mentioned without a number; from two on the number comes in and the
    // noun turns plural.
    EXPECT_EQ(resendTitle(1), "RE-SEND SKIPPED ROUTE");
    EXPECT_EQ(resendTitle(2), "RE-SEND 2 SKIPPED ROUTES");
    EXPECT_EQ(deleteNote(true),
              "Ticked courses are copied to this computer, then removed from the watch.");
    EXPECT_EQ(deleteNote(false),
              "Ticked files are copied to this computer, then removed from the GPS. Routes already "
              "in Route Planner stay on the GPS.");
}

// The reasons are weighed in a fixed order. Work under way comes first, even with the unit
// unplugged, and its name is shown in capitals. Then comes a unit that is not Ready, even with
// nothing ticked, and last the lack of ticks. A click is possible only when none of the three
// holds.
TEST(DeleteBarTitle, SaysWhatAClickDoesOrWhyItCannot) {
    struct Case {
        Connection connection;
        std::optional<std::string> working;
        std::size_t ticked;
        std::string title;
        bool enabled;
    };
    const Connection ready = Connection::Ready{"eTrex 32x", 1};
    const Case cases[] = {
        {ready, std::nullopt, 3, "DELETE 3 FROM THE GPS", true},
        {Connection::Unplugged{}, std::nullopt, 3, "PLUG IN THE GPS TO DELETE", false},
        {Connection::Reading{}, std::nullopt, 0, "PLUG IN THE GPS TO DELETE", false},
        {ready, std::nullopt, 0, "TICK FILES TO DELETE THEM", false},
        {ready, "Deleting", 2, "DELETING\u2026", false},
        {Connection::Unplugged{}, "Ejecting", 2, "EJECTING\u2026", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(DeleteBar::title(c.connection, c.working, c.ticked), c.title);
        EXPECT_EQ(DeleteBar::enabled(c.connection, c.working, c.ticked), c.enabled);
    }
}

TEST(DeleteBarTitle, TooWideShrinksToSeventyPercentThenIsCut) {
    struct Case {
        double natural, room, scale;
    };
    // The scale is the room divided by the natural width, held between 0.7 and 1. A title 800 wide
    // would need 0.5 to fit in 400; it stops at 0.7, is drawn 560 wide and loses the rest. An
    // empty title of width 0 gives 1, so nothing is divided by zero.
    const Case cases[] = {
        {300, 400, 1.0},                                 // fits
        {400, 400, 1.0},                                 // just fits
        {440, 400, 400.0 / 440}, {400 / 0.7, 400, 0.7},  // exactly the smallest
        {800, 400, 0.7},  // shrunk as far as it goes, the rest is cut
        {0, 400, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.natural);
        EXPECT_NEAR(DeleteBar::titleScale(c.natural, c.room), c.scale, 1e-9);
    }
}

}  // namespace
}  // namespace pathwright::app::ongps
