// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>

#include "app_harness.h"
#include "gpx/gpx_reader.h"
#include "lines/line_store.h"
#include "mtp/fake/fake_mtp.h"
#include "open_and_settle.h"
#include "service/watch_files.h"
#include "state/send_list.h"
#include "state/send_report.h"
#include "testkit/peers.h"
#include "testkit/temp_folder.h"
#include "testkit/unit_builders.h"

namespace pathwright::app::test {
namespace {

namespace gpx = testkit::gpx;
using namespace std::chrono_literals;

// Follows sends from the list to a unit and checks what arrives: a car behind a fake MTP device,
// and a handheld and a watch as drives in a folder tree. A test plugs in its unit, opens files
// into stages, calls send, settles the harness, and then reads the notice, the list and the files
// on the unit. Refused sends are the exception, as their notice is there at once. Sent files carry
// the harness clock in their names, so the time zone is fixed before the world is built. Other
// tests cover version names and fixes, and the last one feeds plain facts to the report text with
// no unit at all.
fs::path writeSendFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// File names carry the local time: the tests fix the zone.
struct UtcZone {
    // The 1 overwrites a zone already set, and tzset makes the C library take it up. The setting
    // belongs to the process and outlives this object.
    UtcZone() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

// A set, so comparisons before and after a send do not depend on the order the unit lists its
// files. Without a GPX folder it is empty.
std::set<std::string> unitGPXNames(kit::FakeMtp& fake) {
    const auto storage = fake.storages().front().id;
    std::set<std::string> names;
    if (auto folder = fake.find(storage, "GPX"))
        for (const auto& o : fake.children(storage, folder->id)) names.insert(o.name);
    return names;
}

// A missing file gives an empty string, the same as an empty file. Callers that write the result
// out and run it through xmllint still fail, since an empty document is not XML.
std::string unitFile(kit::FakeMtp& fake, const std::string& path) {
    auto found = fake.find(fake.storages().front().id, path);
    return found ? found->data : std::string();
}

std::vector<std::string> backupNames(const AppHarness& world) {
    std::vector<std::string> names;
    // The recursive iterator throws on a folder that is not there, and before the first backup
    // there may be none. The names come without their folders and in no fixed order.
    if (fs::exists(world.backups()))
        for (const auto& e : fs::recursive_directory_iterator(world.backups()))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
    return names;
}

// A car whose Route Planner holds Cape v4, Bay v2 and Lake, with Pathwright's own Alps waiting
// in a file and the saved place Home.
struct CarSendWorld {
    // Members are built in the order they are declared, so the zone is set before the harness
    // exists.
    UtcZone zone;
    AppHarness world;
    testkit::TempFolder files{"pw-send"};
    // The unit is plugged in before any model is asked for. Current.gpx stands for what the car
    // holds itself, while Ours.gpx, with Pathwright as its creator, is the file a later send may
    // replace.
    CarSendWorld() {
        world.plugMtpCar({
            {"Current.gpx", gpxDocument("Garmin DriveSmart 66",
                                        {gpx::route("Cape v4", 3), gpx::route("Bay v2", 3),
                                         gpx::route("Lake", 3), gpx::waypoint("Home")},
                                        "2026-06-01T10:00:00Z")},
            {"Ours.gpx", gpxDocument("Pathwright", {gpx::route("Alps", 3)})},
        });
    }
    // Settles before returning, so a test can read the connection and the planner's routes
    // straight away.
    AppModel& model() {
        AppModel& m = world.model();
        world.settle();
        return m;
    }
    fs::path gpxFile(const std::string& name, const std::vector<std::string>& parts) {
        return writeSendFile(files / name, gpxDocument("Test", parts));
    }
};

TEST(SendNames, FreeVersionNamesFollowTheRoutePlanner) {
    CarSendWorld car;
    AppModel& model = car.model();
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    // The names below depend on these three routes. The place Home and the waiting Alps are not
    // counted among them.
    ASSERT_EQ(model.plannerRoutes().size(), 3u);
    const struct {
        // opened is used both as the route's name and as the file's; an empty renamed leaves the
        // stage as it was opened.
        std::string opened, renamed, name;
        // The name exactly as the planner has it, version included, or nothing when no trip there
        // shares the base name.
        std::optional<std::string> replaces;
    } cases[] = {
        {"Cape", "Cape v2", "Cape v5", "Cape v4"},  // at or below the newest: the next version
        {"Bay v3", "", "Bay v3", "Bay v2"},         // above it: the name stays
        {"Lake", "", "Lake v2", "Lake"},
        {"Moor", "", "Moor", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        // Stages left from the case before could take up names of their own, so each case starts
        // with an empty list.
        model.sendList().clearOutbox();
        openAndSettle(model, {car.gpxFile(c.opened + ".gpx", {gpx::route(c.opened, 3)})});
        ASSERT_EQ(model.sendList().stages().size(), 1u);
        // In the first case the user asks for Cape v2 while the planner holds v4. As 2 is not
        // above 4, the stage gets v5.
        if (!c.renamed.empty()) model.sendList().rename(model.sendList().stages()[0].id, c.renamed);
        EXPECT_EQ(model.sendList().stages()[0].name, c.name);
        EXPECT_EQ(model.sendList().stages()[0].route.name, c.name);
        EXPECT_EQ(model.sendList().stages()[0].replaces, c.replaces);
    }
}

TEST(SendNames, APlannedDayReplacesItsEarlierVersionOnlyOnceBuilt) {
    CarSendWorld car;
    AppModel& model = car.model();
    kit::Track line{"Day", {}};
    // Eight points going straight north, from 46.900 to 46.907 in steps of 0.001 degrees: enough
    // for a route.
    for (int i = 0; i < 8; ++i) line.points.push_back({{46.9 + i * 0.001, 7.4}, {}, {}});
    const auto first = model.sendList().stagePlannedDay(line, {}, "Day 1", "Trip");
    ASSERT_TRUE(first);
    const auto second = model.sendList().stagePlannedDay(line, {}, "Day 1", "Trip");
    ASSERT_TRUE(second);
    ASSERT_EQ(model.sendList().stages().size(), 1u);
    // The same day of the same trip is replaced, not added: one stage remains and it has the
    // second id.
    EXPECT_EQ(model.sendList().stages()[0].id, *second);
    EXPECT_EQ(model.sendList().stages()[0].name, "Day 1");
    // Another trip may have a day of the same name. It must not replace the first, so it is added
    // and numbered to keep the names apart.
    EXPECT_TRUE(model.sendList().stagePlannedDay(line, {}, "Day 1", "Other"));
    EXPECT_EQ(model.sendList().stages()[1].name, "Day 1 2");
    // A line no route can be made of leaves the earlier day on the list.
    EXPECT_FALSE(model.sendList().stagePlannedDay(kit::Track{"Empty", {}}, {}, "Day 1", "Trip"));
    EXPECT_EQ(model.sendList().stages().size(), 2u);
    EXPECT_EQ(model.sendList().stages()[0].id, *second);
}

TEST(SendNames, ATripSentAgainTakesTheNextVersionOfItsRememberedLine) {
    CarSendWorld car;
    AppModel& model = car.model();
    // Nothing was ever remembered under this name, so the call can only explain what to do and
    // must leave the list empty.
    model.sendList().sendAgain("Gone");
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text,
              "The app no longer has the track for Gone. Drop the GPX file "
              "you planned it in on the app.");
    EXPECT_TRUE(model.sendList().stages().empty());
    kit::Track line{"Cape", {}};
    for (int i = 0; i < 6; ++i) line.points.push_back({{46.9 + i * 0.001, 7.4}, {}, {}});
    // Remembered under the name without a version, which is the name sendAgain is then asked for.
    kit::LineStore::remember("Cape", line, {});
    model.sendList().sendAgain("Cape");
    ASSERT_EQ(model.sendList().stages().size(), 1u);
    EXPECT_EQ(model.sendList().stages()[0].name, "Cape v5");  // Cape v4 is in the Route Planner
    EXPECT_EQ(model.sendList().stages()[0].source, "sent again");
    // Unlike a route opened from a file, a trip sent again names nothing to replace, although Cape
    // v4 is still in the planner.
    EXPECT_EQ(model.sendList().stages()[0].replaces, std::nullopt);
    EXPECT_EQ(model.notice()->text,
              "Cape v5 is on the list to send again. Send it, then unplug "
              "the GPS so it imports.");
    EXPECT_EQ(model.selection(), (std::set{Selection::stage(model.sendList().stages()[0].id)}));
}

TEST(SendNames, AFixHoldsTheStraysOnItsPlannedLine) {
    AppHarness world;
    AppModel& model = world.model(false);
    kit::Track line{"Cape", {}};
    // Ten points 0.0009 degrees apart, from 46.948 to 46.9561, with the two stops below placed
    // exactly on the ends.
    for (int i = 0; i < 10; ++i) line.points.push_back({{46.948 + i * 0.0009, 7.447}, {}, {}});
    kit::LineStore::remember("Cape", line,
                             {Waypoint{{46.948, 7.447}, "Start", {}, {}},
                              Waypoint{{46.948 + 9 * 0.0009, 7.447}, "End", {}, {}}});
    // The point at index 4, at 46.9516. It is worked out with the same expression as the line, so
    // the two compare equal without rounding trouble.
    const Coordinate stray{46.948 + 4 * 0.0009, 7.447};
    kit::LineStore::store().rememberStrays("Cape", {stray});
    // Filled in by hand because no unit is connected. The stray is given here as well as in the
    // line store above.
    PlannerRoute planner;
    planner.id = "p1";
    planner.route.name = "Cape";
    planner.check = kit::RouteCheck{};
    planner.usableStrays = {stray};
    // Makes sure the planner route counts as fixable before the fix is staged.
    ASSERT_TRUE(std::holds_alternative<FixState::CanFix>(model.sendList().fixState(planner).state));
    model.sendList().stageFix(planner);
    ASSERT_EQ(model.sendList().stages().size(), 1u);
    const auto& stage = model.sendList().stages()[0];
    // A trip without a version counts as the first, so its correction is v2 and names Cape as the
    // trip to replace.
    EXPECT_EQ(stage.name, "Cape v2");
    EXPECT_EQ(stage.replaces, "Cape");
    EXPECT_EQ(stage.source, "corrected Cape");
    // The one stray is held as an extra pin, which is what the notice means by one extra pin.
    EXPECT_EQ(stage.held, 1);
    ASSERT_TRUE(model.notice());
    EXPECT_TRUE(model.notice()->text.starts_with(
        "Cape v2 is ready, with one extra pin where the GPS strayed. The GPS will not take it "
        "while the trip Cape is in its Route Planner"))
        << model.notice()->text;
    // Counted under the base name, not under Cape v2.
    EXPECT_EQ(kit::LineStore::store().fixCount("Cape"), 1);
    // A second Fix finds the staged version and only selects it.
    model.setTab(Tab::history);
    model.sendList().stageFix(planner);
    EXPECT_EQ(model.sendList().stages().size(), 1u);
    EXPECT_EQ(model.tab(), Tab::toSend);
}

TEST(Send, BlockedAndEmptySendsChangeNothing) {
    CarSendWorld car;
    AppModel& model = car.model();
    openAndSettle(model, {car.gpxFile("Cape.gpx", {gpx::route("Cape", 3)})});
    // The block tested next hangs on this: the stage replaces a trip that is still in the car's
    // Route Planner.
    ASSERT_EQ(model.sendList().stages()[0].replaces, "Cape v4");
    const auto before = unitGPXNames(car.world.fake());
    // The refusal comes before any work starts, so the notice can be read without settling, and
    // neither the stage nor the busy text may change.
    model.sendList().send();
    ASSERT_TRUE(model.notice());
    EXPECT_TRUE(model.notice()->isError);
    EXPECT_TRUE(model.notice()->text.starts_with(
        "The GPS skips a route whose start and end it already has. First delete the trip Cape "
        "v4 on the GPS screen (unplug it, Apps \u2192 Route Planner)"))
        << model.notice()->text;
    EXPECT_EQ(model.sendList().stages().size(), 1u);
    EXPECT_EQ(model.working(), std::nullopt);

    model.sendList().clearOutbox();
    // Home is already a saved place on the car, so this stop set holds nothing new and there is no
    // route beside it.
    openAndSettle(model, {car.gpxFile("Known.gpx", {gpx::waypoint("Home")})});
    model.sendList().send();
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text,
              "Nothing to send. The GPS already has these stops, and no route is ticked.");
    EXPECT_EQ(model.sendList().stopSets().size(), 1u);
    // Settling gives an upload started by mistake time to show before the file names are compared.
    car.world.settle();
    EXPECT_EQ(unitGPXNames(car.world.fake()), before);
}

TEST(Send, CarGetsRoutesAndNewStopsInOneUploadWithCopiesOfWhatTheyReplace) {
    CarSendWorld car;
    AppModel& model = car.model();
    // Alps shares its name with the route waiting in Ours.gpx, so that file has to give way. Of
    // the two stops the car already has Home, which leaves Inn as the new one.
    openAndSettle(model, {car.gpxFile("Trip.gpx", {gpx::route("Alps", 4), gpx::route("Jura", 3),
                                                   gpx::waypoint("Home"), gpx::waypoint("Inn")})});
    ASSERT_EQ(model.sendList().stages().size(), 2u);
    car.world.takeLog();
    model.sendList().send();
    // The busy text is up as soon as send returns, while the files go out during settle.
    EXPECT_EQ(model.working(), "Sending");
    car.world.settle();
    EXPECT_EQ(model.working(), std::nullopt);
    ASSERT_TRUE(model.notice());
    EXPECT_FALSE(model.notice()->isError) << model.notice()->text;
    EXPECT_EQ(model.notice()->text,
              "Sent 2 routes and 1 stop. Unplug the GPS and let it restart. The routes then "
              "appear in Apps \u2192 Route Planner.");
    EXPECT_TRUE(model.sendList().stages().empty());
    // The whole stop set leaves the list, although Home was not sent, because the unit already has
    // it.
    EXPECT_TRUE(model.sendList().stopSets().empty());
    EXPECT_EQ(model.tab(), Tab::onGPS);

    // The clock stands at 2026-05-28 20:26:40 UTC.
    const auto names = unitGPXNames(car.world.fake());
    // Replaced by the new Alps file; leaving it would offer the car two routes of the same name.
    EXPECT_FALSE(names.contains("Ours.gpx"));
    for (const char* name :
         {"Alps 0528-202640.gpx", "Jura 0528-202640.gpx", "Trip stops 0528-202640.gpx"})
        EXPECT_TRUE(names.contains(name)) << name;
    const auto backups = backupNames(car.world);
    ASSERT_EQ(backups.size(), 1u);
    // The copy keeps the old file name behind a date and time. regex_match must fit the whole
    // name, and the single entry shows that Current.gpx was not copied, as nothing in it was
    // replaced.
    EXPECT_TRUE(std::regex_match(backups[0], std::regex(R"(\d{8}-\d{6} Ours\.gpx)"))) << backups[0];

    const testkit::TempFolder out("pw-sent");
    for (const char* name : {"Alps 0528-202640.gpx", "Trip stops 0528-202640.gpx"}) {
        // The fake holds its files in memory, so they are written to disk for xmllint, gpsbabel
        // and the reader.
        const auto path =
            writeSendFile(out / name, unitFile(car.world.fake(), std::string("GPX/") + name));
        EXPECT_TRUE(testkit::xmllint(path).ok()) << name;
    }
    auto stops = kit::GPXReader::read(out / "Trip stops 0528-202640.gpx");
    ASSERT_TRUE(stops);
    // One stop, not two: the place the car already knew must be left out of the upload.
    ASSERT_EQ(stops->waypoints.size(), 1u);
    EXPECT_EQ(stops->waypoints[0].name, "Inn");
    EXPECT_TRUE(stops->routes.empty());
    // gpsbabel is an outside check that runs only where it is installed; the rest of the test does
    // not need it.
    if (testkit::onPath("gpsbabel")) {
        const auto run =
            testkit::gpsbabel({"-r", "-i", "gpx", "-f", (out / "Alps 0528-202640.gpx").string(),
                               "-o", "unicsv", "-F", "-"});
        ASSERT_TRUE(run.ok()) << run.output();
        // One header line and one line for each of the four points of Alps, so five line ends.
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1 + 4) << run.out;
    }
}

TEST(Send, AFailedSecondMapLeavesItAndTheRestTicked) {
    CarSendWorld car;
    AppModel& model = car.model();
    const fs::path grid = fs::path(PW_SOURCE_DIR) / "roads/tests/fixtures/grid.img";
    for (const char* name : {"one.img", "two.img", "three.img"}) {
        // The same map under three names, opened one at a time so the order on the list is
        // certain. That order decides which map fails below.
        fs::copy_file(grid, car.files / name);
        model.sendList().open({car.files / name});
        car.world.settle();
    }
    ASSERT_EQ(model.sendList().mapStages().size(), 3u);
    openAndSettle(model, {car.gpxFile("Trip.gpx", {gpx::route("Jura", 3)})});
    // The route file is the first file sent, the first map the second.
    kit::FakeFault fault;
    fault.call = kit::FakeCall::sendFile;
    fault.errors = {"PTP Layer error 02ff: the unit went away"};
    // Lets two uploads through and fails the third: Jura goes, one.img goes, two.img breaks off.
    fault.skip = 2;
    car.world.fake().fail(fault);
    model.sendList().send();
    car.world.settle();
    ASSERT_TRUE(model.notice());
    EXPECT_TRUE(model.notice()->isError);
    // Stops short of the map's title, which comes from the image and not from this test.
    EXPECT_TRUE(model.notice()->text.starts_with("Sent 1 route and the map "))
        << model.notice()->text;
    // Joins what did arrive to the reason the rest did not, so a part success is not reported as a
    // plain failure.
    EXPECT_NE(model.notice()->text.find("; then: "), std::string::npos);
    EXPECT_TRUE(model.sendList().stages().empty());
    // What arrived leaves the list; the map that failed and the one never tried stay, still
    // ticked, so pressing Send again carries on from there.
    ASSERT_EQ(model.sendList().mapStages().size(), 2u);
    EXPECT_EQ(model.sendList().mapStages()[0].image.fileName, "two.img");
    EXPECT_TRUE(model.sendList().mapStages()[0].include && model.sendList().mapStages()[1].include);
    EXPECT_EQ(model.working(), std::nullopt);
    // The route is remembered with the maps it went with: the unit's and the one that arrived.
    ASSERT_TRUE(model.gpsUnit());
    EXPECT_EQ(model.sendList().mapsNeeded("Jura"),
              (std::vector<std::string>{"gmapsupp.img", "one.img"}));
}

// The unit pulled part way through a send (its third file) and through a map send: the notice
// says it was unplugged and how far the send got, the unit holds the files that arrived, and
// the list to send keeps everything that did not go.
TEST(Send, AUnitPulledPartWaySaysHowFarItGotAndKeepsTheList) {
    {
        SCOPED_TRACE("routes");
        CarSendWorld car;
        AppModel& model = car.model();
        openAndSettle(model,
                      {car.gpxFile("Four.gpx", {gpx::route("North", 3), gpx::route("East", 3),
                                                gpx::route("South", 3), gpx::route("West", 3)})});
        ASSERT_EQ(model.sendList().stages().size(), 4u);
        const auto before = unitGPXNames(car.world.fake());
        kit::FakeFault fault;
        fault.call = kit::FakeCall::sendFile;
        fault.errors = {"PTP Layer error 02ff: the unit went away"};
        // North and East get through, and the third upload fails.
        fault.skip = 2;
        car.world.fake().fail(fault);
        // The failed upload is one half of the scene; here the unit is also made to vanish at the
        // second probe, so the send can say it was unplugged and not merely that it failed.
        car.world.pullAtServiceProbe(2);
        model.sendList().send();
        car.world.settle();
        ASSERT_TRUE(model.notice());
        EXPECT_TRUE(model.notice()->isError);
        EXPECT_EQ(model.notice()->text,
                  "The GPS was unplugged during the send: 2 of the 4 files were written to it. "
                  "Nothing on this computer was lost; sending again replaces them.");
        // The two files that were written stay on the unit, in step with the count in the notice.
        EXPECT_EQ(unitGPXNames(car.world.fake()).size(), before.size() + 2);
        // All four stay, even the two that arrived: routes are kept as a whole after a broken
        // send, and sending again replaces those files.
        EXPECT_EQ(model.sendList().stages().size(), 4u);
        // The connection is read after the clock has moved on by a second and a half.
        car.world.advance(1500ms);
        EXPECT_TRUE(model.connection().is<Connection::Unplugged>());
    }
    {
        SCOPED_TRACE("a map");
        CarSendWorld car;
        AppModel& model = car.model();
        fs::copy_file(fs::path(PW_SOURCE_DIR) / "roads/tests/fixtures/grid.img",
                      car.files / "one.img");
        model.sendList().open({car.files / "one.img"});
        car.world.settle();
        ASSERT_EQ(model.sendList().mapStages().size(), 1u);
        kit::FakeFault fault;
        fault.call = kit::FakeCall::sendFile;
        fault.errors = {"PTP Layer error 02ff: the unit went away"};
        // No skip is set this time, so the first upload, the map itself, breaks off.
        car.world.fake().fail(fault);
        car.world.pullAtServiceProbe(2);
        model.sendList().send();
        car.world.settle();
        ASSERT_TRUE(model.notice());
        EXPECT_TRUE(model.notice()->isError);
        // An empty list would make indexing undefined, so the name falls back to nothing and the
        // comparison below fails cleanly.
        const std::string name =
            model.sendList().mapStages().empty() ? "" : model.sendList().mapStages()[0].sendName();
        EXPECT_EQ(model.notice()->text,
                  "The GPS was unplugged while the map " + name +
                      " was being sent, so it is not whole there. Nothing on this computer was "
                      "lost; sending the map again replaces it.");
        ASSERT_EQ(model.sendList().mapStages().size(), 1u);
        // The user's own map file must still be there after the failed send.
        EXPECT_TRUE(fs::exists(car.files / "one.img"));
    }
    {
        SCOPED_TRACE("a route, then pulled before its map");
        CarSendWorld car;
        AppModel& model = car.model();
        fs::copy_file(fs::path(PW_SOURCE_DIR) / "roads/tests/fixtures/grid.img",
                      car.files / "one.img");
        model.sendList().open({car.files / "one.img"});
        car.world.settle();
        openAndSettle(model, {car.gpxFile("Trip.gpx", {gpx::route("Jura", 3)})});
        // No upload is made to fail here: the route goes through, and the unit is found missing
        // before the map starts. The notice therefore says the map was not sent, rather than that
        // it is not whole.
        car.world.pullAtServiceProbe(2);
        model.sendList().send();
        car.world.settle();
        ASSERT_TRUE(model.notice());
        // Must hold before the expected text is put together, because that reads the first map's
        // name.
        ASSERT_EQ(model.sendList().mapStages().size(), 1u);
        EXPECT_EQ(model.notice()->text,
                  "Sent 1 route; then: The GPS was unplugged before the map " +
                      model.sendList().mapStages()[0].sendName() +
                      " was sent. Nothing on this computer was lost; sending "
                      "the map again sends it.");
        // The route did arrive, so unlike the first scene it leaves the list while the map waits.
        EXPECT_TRUE(model.sendList().stages().empty());
    }
}

TEST(Send, WhereMapsGoAndTheChosenStorage) {
    CarSendWorld car;
    AppModel& model = car.model();
    ASSERT_EQ(model.storages().size(), 1u);
    EXPECT_EQ(model.sendList().mapPlace(), "the Map folder");
    model.sendList().setDestination(model.storages()[0]);
    // With a single storage there is nothing to choose between, so no destination is reported, yet
    // the choice is still written to the settings under the unit's name.
    EXPECT_EQ(model.destination(), std::nullopt);
    EXPECT_EQ(car.world.settingsFile()["sendTo:DriveSmart 66"], model.storages()[0].name);
}

TEST(Send, HandheldGetsPartsAndTheTrackToFollow) {
    // Declared ahead of the harness, for the same reason as in CarSendWorld: the file names
    // checked below contain the time.
    UtcZone zone;
    AppHarness world;
    // Added to the tree before the model is asked for, so the unit is already there when it first
    // looks.
    const auto unit = testkit::addDriveUnit(world.tree(), testkit::DriveKind::handheld);
    AppModel& model = world.model();
    world.settle();
    ASSERT_TRUE(model.connection().is<Connection::Ready>());
    ASSERT_TRUE(model.isHandheld());
    const testkit::TempFolder files("pw-send-hh");
    openAndSettle(
        model,
        {writeSendFile(files / "Long.gpx",
                       gpxDocument("Test", {gpx::route("Road", 120), gpx::track("Walk", 9500)}))});
    ASSERT_EQ(model.sendList().stages().size(), 2u);
    // A file with routes and tracks ticks only its routes, so Walk has to be ticked by hand to be
    // sent.
    model.sendList().setStageIncluded(model.sendList().stages()[1].id, true);
    model.sendList().send();
    world.settle();
    ASSERT_TRUE(model.notice());
    EXPECT_FALSE(model.notice()->isError) << model.notice()->text;
    EXPECT_TRUE(model.notice()->text.starts_with(
        "Sent 2 routes. Click Eject, then unplug the GPS: it loads what was sent as it starts."))
        << model.notice()->text;
    EXPECT_NE(model.notice()->text.find(" Routes from a track have a point at least every 250 km"),
              std::string::npos)
        << model.notice()->text;

    const auto maxPoints = static_cast<std::size_t>(model.sendList().options().maxPoints);
    const fs::path road = unit.gpx / "Road 0528-202640.gpx";
    auto sent = kit::GPXReader::read(road);
    ASSERT_TRUE(sent) << road;
    // 120 points are too many for one route on this unit and must be split into three parts or
    // more, with none above maxPoints.
    ASSERT_GE(sent->routes.size(), 3u);
    // Points where two parts meet are counted twice. If the 120 points were cut into three parts
    // with none added, the total would be 122.
    std::size_t total = 0;
    for (std::size_t i = 0; i < sent->routes.size(); ++i) {
        const auto& part = sent->routes[i].points;
        EXPECT_LE(part.size(), maxPoints);
        total += part.size();
        if (i > 0) {
            // Every part starts at the very point where the one before it ended, so no stretch of
            // road is lost between them.
            EXPECT_EQ(part.front().coordinate, sent->routes[i - 1].points.back().coordinate);
        }
    }
    const auto track = kit::GPXReader::read(unit.gpx / "Walk track 0528-202640.gpx");
    ASSERT_TRUE(track);
    ASSERT_EQ(track->tracks.size(), 1u);
    // The track had 9500 points and must be thinned to fit 9000. It travels in a file of its own,
    // without routes.
    EXPECT_LE(track->tracks[0].points.size(), 9000u);
    EXPECT_TRUE(track->routes.empty());
    if (testkit::onPath("gpsbabel")) {
        const auto run =
            testkit::gpsbabel({"-r", "-i", "gpx", "-f", road.string(), "-o", "unicsv", "-F", "-"});
        ASSERT_TRUE(run.ok()) << run.output();
        // One line for the header and one for each point, with the shared joints counted in each
        // part just as total counts them.
        EXPECT_EQ(static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n')),
                  1 + total);
    }
    // Looks at everything in the unit's folder, including files that were there before the send.
    for (const auto& e : fs::directory_iterator(unit.gpx))
        if (e.is_regular_file()) {
            EXPECT_TRUE(testkit::xmllint(e.path()).ok()) << e.path();
        }
}

TEST(SendCourses, AWatchGetsFITCoursesNamedApartFromItsFiles) {
    AppHarness world;
    const auto unit = testkit::addDriveUnit(world.tree(), testkit::DriveKind::watch);
    // Encoded with the app's own code to learn the file name a course called Loop gets. Putting
    // that file on the watch first forces a clash.
    const auto existing = kit::WatchFiles::course("Loop", {{46.9, 7.4}, {46.91, 7.41}});
    ASSERT_TRUE(existing);
    testkit::FixtureTree::write(unit.gpx / existing->fileName,
                                std::string(existing->data.begin(), existing->data.end()));
    AppModel& model = world.model();
    world.settle();
    ASSERT_TRUE(model.isWatch());

    // The list is still empty, so the refusal is immediate and nothing needs settling.
    model.sendList().send();
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text, "Nothing to send: tick a route to send it as a course.");

    const testkit::TempFolder files("pw-watch");
    openAndSettle(model,
                  {writeSendFile(files / "Loop.gpx", gpxDocument("Test", {gpx::track("Loop", 4000),
                                                                          gpx::waypoint("Inn")}))});
    ASSERT_EQ(model.sendList().stages().size(), 1u);
    model.sendList().send();
    world.settle();
    ASSERT_TRUE(model.notice());
    EXPECT_EQ(model.notice()->text,
              "Sent 1 course to the watch. Unplug it: it takes them in, and they are under "
              "Navigation \u2192 Courses (on some watches, start an activity first, then "
              "Navigation). Maps and stops are not sent to a watch.");
    EXPECT_TRUE(model.sendList().stages().empty());
    // Stops do not go to a watch, so the set with Inn stays on the list while the sent course
    // leaves it.
    EXPECT_EQ(model.sendList().stopSets().size(), 1u);

    // Cuts off the last four characters, the .fit ending, to work out the numbered name the second
    // Loop must get.
    const std::string stem = existing->fileName.substr(0, existing->fileName.size() - 4);
    const fs::path sent = unit.gpx / (stem + " 2.fit");
    ASSERT_TRUE(fs::exists(sent)) << sent;
    std::ifstream in(sent, std::ios::binary);
    const std::vector<std::uint8_t> fit{std::istreambuf_iterator<char>(in), {}};
    auto back = kit::WatchFiles::courseGPX(fit);
    // Two layers have to hold: the call must succeed, and it must have found a course in the file.
    // Only then is the double dereference below allowed.
    ASSERT_TRUE(back && *back);
    auto read = kit::GPXReader::read(**back);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->tracks.size(), 1u);
    EXPECT_EQ(read->tracks[0].name, "Loop");
    const auto& points = read->tracks[0].points;
    // The 4000 points of the track have to be thinned to 3000 or fewer for the course.
    EXPECT_LE(points.size(), 3000u);
    ASSERT_FALSE(points.empty());
    // FIT stores positions as whole numbers in its own angular unit, so a small rounding
    // difference is allowed: 0.00001 degrees, about a metre.
    EXPECT_NEAR(points.front().coordinate.lat, 46.948, 1e-5);
    EXPECT_NEAR(points.front().coordinate.lon, 7.447, 1e-5);
    // Reading the course back with the app's own decoder could hide a mistake shared with the
    // encoder; gpsbabel, where installed, reads it independently.
    if (testkit::onPath("gpsbabel")) {
        const auto run =
            testkit::gpsbabel({"-i", "garmin_fit", "-f", sent.string(), "-o", "unicsv", "-F", "-"});
        EXPECT_TRUE(run.ok()) << run.output();
    }
}

TEST(SendReport, SentencesInTheirOrder) {
    using Stage = SendFacts::StageSent;
    // Shared by the cases for units that are not ejected first. The opening full stop closes the
    // sentence about what was sent.
    const std::string restart = ". Unplug the GPS and let it restart.";
    const std::string noRoads =
        " If the GPS says there are no roads: it needs a map it can route on that covers the "
        "route and where you are now, or set its routing to Off Road to go straight from point "
        "to point.";
    // Names both maps, so it fits only the case with Alps and Jura; the case with one map spells
    // the sentence out for itself.
    const std::string myMaps =
        " Then, in Settings \u2192 Map & Vehicle \u2192 myMaps, tick the one map your trip was "
        "planned on (Alps, Jura) and untick any other map of the same area, Garmin's own "
        "included: the GPS cannot route on two at once.";
    // Starts from default facts and changes only what a case is about, so everything a case does
    // not set has its default value.
    auto facts = [](auto change) {
        SendFacts f;
        change(f);
        return f;
    };
    const struct {
        std::string what;
        SendFacts facts;
        std::string text;
    } cases[] = {
        {"one map only", facts([](SendFacts& f) { f.mapTitles = {"Alps"}; }),
         "Sent the map Alps" + restart +
             " Then, in Settings \u2192 Map & Vehicle \u2192 myMaps, tick the one map your trip "
             "was planned on (Alps) and untick any other map of the same area, Garmin's own "
             "included: the GPS cannot route on two at once."},
        {"routes, stops and maps on a car", facts([](SendFacts& f) {
             f.uploaded = true;
             f.stages = {Stage{"A", "", 1}, Stage{"B", "", 1}};
             f.newStops = 1;
             f.mapTitles = {"Alps", "Jura"};
             // Pin warnings are passed on whole, one after the other, after the Route Planner
             // sentence and before the advice about maps.
             f.pinWarnings = {"A has 80 points.", "B has 60 points."};
         }),
         "Sent 2 routes and 1 stop and 2 maps" + restart +
             " The routes then appear in Apps \u2192 Route Planner. A has 80 points. B has 60 "
             "points." +
             myMaps},
        {"one route with its track to follow on a handheld drive", facts([](SendFacts& f) {
             f.uploaded = true;
             f.stages = {Stage{"Walk", "a route with 9 points", 1}};
             f.tracksToFollow = 1;
             // Being on a drive is what brings in the Eject sentence; the next handheld case
             // leaves onDrive unset and gets the plain restart advice.
             f.handheld = f.onDrive = f.readsAsIs = true;
             f.spacingKm = 250;
         }),
         "Sent 1 route. Click Eject, then unplug the GPS: it loads what was sent as it starts. "
         "The routes are then in its list of saved routes. Walk went as a route with 9 points, "
         "and the track to follow, the exact line (Track Manager \u2192 Navigate)." +
             noRoads},
        {"two routes, one in parts, on a handheld", facts([](SendFacts& f) {
             f.uploaded = true;
             // Road went in three parts and is described; Walk went in one, and its text x does
             // not appear in the report.
             f.stages = {Stage{"Road", "120 pins, in parts", 3}, Stage{"Walk", "x", 1}};
             f.tracksToFollow = 1;
             f.handheld = f.readsAsIs = true;
             // Cut down to whole kilometres, not rounded: 250.7 is shown as 250. The sentence
             // appears with two routes, while the single route above has a spacing too but does
             // not mention it.
             f.spacingKm = 250.7;
         }),
         "Sent 2 routes" + restart +
             " The routes then appear in its list of saved routes. Road: 120 pins, in parts. "
             "Routes from a track have a point at least every 250 km on this GPS, and each went "
             "with the track to follow, the exact line (Track Manager \u2192 Navigate)." +
             noRoads},
        {"a map failing after the routes went", facts([](SendFacts& f) {
             f.uploaded = true;
             f.stages = {Stage{"A", "", 1}, Stage{"B", "", 1}};
             f.newStops = 1;
             // With something already sent, the failure follows what went, and the advice on
             // restarting and finding the routes is left out.
             f.failure = "The GPS is not connected.";
         }),
         "Sent 2 routes and 1 stop; then: The GPS is not connected."},
        {"a failure before anything went", facts([](SendFacts& f) {
             // uploaded is not set, so the stage does not count as sent and the report is the
             // failure alone.
             f.stages = {Stage{"A", "", 1}};
             f.failure = "The GPS is not connected.";
         }),
         "The GPS is not connected."},
    };
    // Whole texts are compared, so the order of the sentences and the spaces between them are
    // fixed as well as the wording.
    for (const auto& c : cases) EXPECT_EQ(sendReport(c.facts), c.text) << c.what;
}

}  // namespace
}  // namespace pathwright::app::test
