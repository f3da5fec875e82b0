// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_records.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"
#include "testkit/temp_folder.h"
#include "trip/day_cache.h"
#include "trip/trip_edit.h"
#include "trip/trip_planner.h"
#include "trip/trip_store.h"
#include "trip/trip_words.h"

namespace pathwright::kit {
namespace {

using namespace std::chrono_literals;

// Tests the trip records and what is built on them: the JSON codec, days and legs, the day cache,
// settled edits, the store, the planner and the worded times. Tests on the TripKit fixture talk to
// the real core through CountingCore, which Bridge is given in place of the core's own entries, so
// a test can count calls or make them fail. Logged errors collect in one shared list that take()
// empties. A failure set with failWith lasts until the next SetUp, so the checks that need a
// working core come before it in each test.
Uuid id(const char* text) { return *Uuid::parse(text); }

const Uuid tripId = id("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
const Uuid capeId = id("11111111-1111-4111-8111-111111111111");
const Uuid hermanusId = id("22222222-2222-4222-8222-222222222222");
const Uuid knysnaId = id("33333333-3333-4333-8333-333333333333");

// The text must be a valid ISO time, since the parsed result is used without a check.
SystemTime at(const char* iso) { return *parseIso(iso); }

// Cape Town, Hermanus (a night), Knysna; a road leg for the first pair only.
Trip coast() {
    const TripStop cape(capeId, "Cape Town", {-33.92, 18.42});
    const TripStop hermanus(hermanusId, "Hermanus", {-34.42, 19.23}, false, 30, true);
    const TripStop knysna(knysnaId, "Knysna", {-34.04, 23.05});
    const std::vector<Coordinate> line{{-33.92, 18.42}, {-34.2, 18.9}, {-34.42, 19.23}};
    // The leg takes 5400 seconds, 90 minutes. Leaving at minute 450, 07:30, the trip reaches
    // Hermanus at minute 540, 09:00. Hermanus to Knysna has no leg on purpose, for the tests of
    // missing legs.
    return Trip(tripId, "Coast", std::string("2025-06-30"), Trip::usualLeaveAt,
                {cape, hermanus, knysna}, {TripLeg(cape, hermanus, 120000, 5400, line, "Map")},
                at("2025-06-01T08:30:00Z"));
}

// The log's sink appends and the tests drain, both under the mutex. take() leaves the list empty,
// so each check sees only the lines logged since the one before it.
struct ErrorLines {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<std::string> take() {
        std::lock_guard hold(mutex);
        return std::exchange(lines, {});
    }
};

// The list is made on first use and lives until the program ends, so the log sink can refer to it
// in any test.
ErrorLines& errorLines() {
    static ErrorLines lines;
    return lines;
}

// Passes calls on to the core and counts them, or answers with a fixed failure.
struct CountingCore {
    // The entries handed to Bridge are plain functions with no object behind them, so the state
    // they need is static. It is shared by all tests, which is why SetUp resets it.
    static inline CoreEntries real{};
    static inline int calls = 0;
    static inline std::string failure;
    static char* call(const char* command, const char* arguments, char** error) {
        ++calls;
        // With a failure set, the core is not asked, whatever the command. The caller gets nullptr
        // and a copy of the text in memory that outlives this call. The call has been counted by
        // then.
        if (!failure.empty()) {
            *error = static_cast<char*>(std::malloc(failure.size() + 1));
            // The extra byte takes the terminating zero along.
            std::memcpy(*error, failure.c_str(), failure.size() + 1);
            return nullptr;
        }
        return real.call(command, arguments, error);
    }
    // Calls with bytes go straight to the core: they are not counted, and a set failure does not
    // touch them.
    static char* callBytes(const char* command, const char* arguments, const std::uint8_t* bytes,
                           std::size_t count, char** error) {
        return real.callBytes(command, arguments, bytes, count, error);
    }
    static void free(char* text) { real.free(text); }
};

class TripKit : public ::testing::Test {
  protected:
    // Sets up the log first, then drops lines left by an earlier test, clears the counter and the
    // failure, and only then puts the counting entries in place.
    void SetUp() override {
        SharedCodeLog::start(DeviceLog([](const std::string&) {},
                                       [](const std::string& line) {
                                           std::lock_guard hold(errorLines().mutex);
                                           errorLines().lines.push_back(line);
                                       }));
        errorLines().take();
        CountingCore::calls = 0;
        CountingCore::failure.clear();
        // useEntries gives back the entries it replaces. They are kept both for passing calls on
        // and for TearDown to restore.
        CountingCore::real =
            Bridge::useEntries({CountingCore::call, CountingCore::callBytes, CountingCore::free});
    }
    // Puts the core's own entries back, so tests outside this fixture do not run through the
    // counter or a failure that is still set.
    void TearDown() override {
        Bridge::useEntries(CountingCore::real);
        SharedCodeLog::start(DeviceLog::silent());
    }
    static void failWith(std::string text) { CountingCore::failure = std::move(text); }
};

TEST_F(TripKit, RecordsWriteWhatIsSetAndReadTheCoresDefaults) {
    Trip trip = coast();
    trip.stops[0].leaveAt = 480;
    const Json written = Codec<Trip>::encode(trip);
    EXPECT_EQ(written["id"], "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(written["changed"], "2025-06-01T08:30:00Z");
    // The trip has no route choice and its second stop no leaving time; such values are left out
    // of the JSON, not written as null.
    EXPECT_FALSE(written.contains("route"));
    EXPECT_FALSE(written["stops"][1].contains("leaveAt"));
    EXPECT_EQ(written["stops"][0]["leaveAt"], 480);
    EXPECT_FALSE(written["legs"][0].contains("route"));
    EXPECT_EQ(Codec<Trip>::decode(written), trip);

    // The core leaves out keys at their default and fills them when they are missing; what it
    // answers always reads on this side.
    const Json minimal =
        Json::parse(R"({"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","name":"T","leaveAt":450,)"
                    R"("changed":"2025-06-01T10:30:00.750+02:00","stops":[{"id":")" +
                    capeId.text() + R"(","name":"A","lat":1,"lon":2}],"route":"faster"})");
    // The sparse trip comes back complete. The lower-case id equals tripId, "faster" reads as no
    // route choice, the missing stay and legs become 0 and an empty list, and 10:30:00.750+02:00
    // becomes 08:30:00Z.
    const Trip cleaned =
        Bridge::call<Trip>("trip.dropStaleLegs", {{"trip", Bridge::value(minimal)}});
    EXPECT_EQ(cleaned.id, tripId);
    EXPECT_EQ(cleaned.route, std::nullopt);
    EXPECT_EQ(cleaned.stops[0].stayMinutes, 0);
    EXPECT_TRUE(cleaned.legs.empty());
    EXPECT_EQ(isoSeconds(cleaned.changed), "2025-06-01T08:30:00Z");

    // Each change replaces one key of a trip that is otherwise valid, and the error must name that
    // key and what was found. 30.0 is refused although its value is whole, because it is written
    // as a fraction.
    const struct {
        const char* change;
        const char* error;
    } refused[] = {
        {R"("leaveAt":30.0)", "leaveAt: expected a whole number in range, found 30.0"},
        {R"("route":"fastest")",
         "route: unknown variant \"fastest\", expected `faster` or `shorter`"},
        {R"("id":"trip-1")", "id: expected a UUID, found \"trip-1\""},
        {R"("stops":null)", "stops: expected a list, found null"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.change);
        Json broken = written;
        const Json change = Json::parse(std::string("{") + r.change + "}");
        broken.update(change);
        // The message is part of what is tested, and EXPECT_THROW would check only the type, hence
        // the try block.
        try {
            (void)Codec<Trip>::decode(broken);
            ADD_FAILURE() << "read";
        } catch (const DecodingError& e) {
            EXPECT_STREQ(e.what(), r.error);
        }
    }
    // A null route reads as no choice, unlike the null list of stops refused above.
    Json nullRoute = written;
    nullRoute["route"] = nullptr;
    EXPECT_EQ(Codec<Trip>::decode(nullRoute).route, std::nullopt);
}

TEST_F(TripKit, InitialisersAndDerivedValues) {
    // The time of change is cut to whole seconds towards the past. Half a second before 1970
    // becomes 23:59:59; cutting towards zero would give 1970-01-01T00:00:00 instead.
    EXPECT_EQ(Trip(tripId, "T", {}, 450, {}, {}, at("2025-06-01T08:31:12.9Z")).changed,
              at("2025-06-01T08:31:12Z"));
    EXPECT_EQ(Trip(tripId, "T", {}, 450, {}, {}, at("1969-12-31T23:59:59.5Z")).changed,
              at("1969-12-31T23:59:59Z"));

    // Line points are rounded to five decimals, halves away from zero: 0.000025 becomes 0.00003
    // and -0.000025 becomes -0.00003. fromAt keeps the stop's position unrounded.
    const TripStop a(capeId, "A", {47.123456, 0.000025});
    const TripStop b(hermanusId, "B", {-0.000025, 8});
    TripLeg leg(a, b, 10, std::nullopt, std::vector<Coordinate>{a.coordinate(), b.coordinate()},
                std::nullopt);
    EXPECT_EQ(leg.line, (std::vector<std::vector<double>>{{47.12346, 0.00003}, {-0.00003, 8}}));
    EXPECT_EQ(leg.fromAt, (std::vector<double>{47.123456, 0.000025}));
    EXPECT_FALSE(leg.alongRoads());
    // path() passes over an entry that does not have two numbers, so of the three entries two are
    // left.
    leg.line.push_back({1, 2, 300});
    EXPECT_EQ(leg.path().size(), 2u);

    Trip trip = coast();
    EXPECT_FALSE(trip.shorter());
    trip.setShorter(true);
    EXPECT_EQ(trip.route, RouteChoice::shorter);
    // Switching the shorter way off clears the choice; it does not store RouteChoice::faster.
    trip.setShorter(false);
    EXPECT_EQ(trip.route, std::nullopt);

    // A date needs three numeric parts that name a real day, while an empty part between two
    // dashes is passed over. A signed 64-bit count of nanoseconds from 1970 ends late on
    // 2262-04-11 and begins early on 1677-09-21, so noon on 2262-04-12 and on 1677-09-20 fall
    // outside it.
    const struct {
        const char* text;
        std::optional<const char*> noon;
    } noons[] = {
        {"2025-06-01", "2025-06-01T12:00:00Z"},
        {"2025-06", std::nullopt},
        {"2025-06-01-2", std::nullopt},
        {"2025-x6-01", std::nullopt},
        {"2025--06-01", "2025-06-01T12:00:00Z"},
        {"2025-02-30", std::nullopt},
        {"99999999999-1-1", std::nullopt},
        // The clock counts nanoseconds: days it cannot hold have no noon.
        {"2262-04-11", "2262-04-11T12:00:00Z"},
        {"2262-04-12", std::nullopt},
        {"9999-12-31", std::nullopt},
        {"32767-1-1", std::nullopt},
        {"1677-09-20", std::nullopt},
    };
    for (const auto& n : noons) {
        SCOPED_TRACE(n.text);
        const auto noon = Trip::noon(n.text);
        // Both sides are made optional strings, so the texts are compared and not the addresses of
        // the literals.
        EXPECT_EQ(noon ? std::optional(isoSeconds(*noon)) : std::nullopt,
                  n.noon ? std::optional<std::string>(*n.noon) : std::nullopt);
    }
    // Days count from 1: day 1 is the first day, 30 June, so day 3 is 2 July. The dates are noon
    // in UTC.
    EXPECT_EQ(isoSeconds(*trip.date(3)), "2025-07-02T12:00:00Z");
    // A million days is more than 2700 years, past the clock's range in either direction.
    EXPECT_FALSE(trip.date(1'000'000));
    EXPECT_FALSE(trip.date(-1'000'000));
    // A first day that is not in year-month-day form gives no date at all, not an error.
    trip.firstDay = "28.02.2024";
    EXPECT_FALSE(trip.date(1));
    EXPECT_EQ(TripStopHash{}(trip.stops[0]), TripStopHash{}(coast().stops[0]));
    EXPECT_EQ(*Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"), tripId);
}

TEST_F(TripKit, DaysTotalsAndLegsThroughTheCore) {
    Trip trip = coast();
    const auto days = trip.days();
    // The night at Hermanus ends the first day, so three stops make two days, and the second is
    // known by the id of Hermanus.
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].title(), "Cape Town → Hermanus");
    EXPECT_EQ(days[0].visits[1].arrive, 450 + 90);
    EXPECT_EQ(days[0].drivingSeconds, 5400.0);
    EXPECT_EQ(days[0].line.size(), 3u);
    EXPECT_EQ(days[1].id(), hermanusId);
    EXPECT_FALSE(days[1].complete);
    // One missing leg is enough to leave the trip's driving time unknown. The distance still
    // counts that pair, roughly 350 km in a straight line, on top of the leg's 120 km.
    EXPECT_EQ(trip.drivingSeconds(), std::nullopt);
    EXPECT_GT(trip.metres(), 120000 + 350000);

    const auto missing = trip.missingLegs();
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].first.id, hermanusId);
    EXPECT_EQ(missing[0].second.id, knysnaId);

    // A leg for a stop that moved is dropped; nothing else of the trip changes.
    Trip moved = trip;
    moved.stops[1].lat += 0.001;
    moved.name = "Renamed here";
    moved.dropStaleLegs();
    EXPECT_TRUE(moved.legs.empty());
    EXPECT_EQ(moved.name, "Renamed here");

    // A trip without stops has a driving time of zero, which is different from the unknown time
    // above.
    Trip empty(tripId, "Empty", {}, 450, {}, {}, at("2025-06-01T08:30:00Z"));
    EXPECT_EQ(empty.metres(), 0);
    EXPECT_EQ(empty.drivingSeconds(), 0.0);

    // Failures fall back and are logged, once per message.
    failWith("trip: the core is gone");
    Trip kept = trip;
    // The days of trip are already in the memo. A new stop name makes a different key, so days()
    // has to ask the core and meets the failure.
    kept.stops[0].name = "Not cached";
    EXPECT_TRUE(kept.missingLegs().empty());
    kept.dropStaleLegs();
    // When the core fails, dropStaleLegs keeps the legs it has; the two questions answer with
    // empty lists.
    EXPECT_EQ(kept.legs, trip.legs);
    EXPECT_TRUE(kept.days().empty());
    EXPECT_EQ(
        errorLines().take(),
        (std::vector<std::string>{"shared code: trip.missingLegs failed: trip: the core is gone",
                                  "shared code: trip.dropStaleLegs failed: trip: the core is gone",
                                  "shared code: trip.days failed: trip: the core is gone"}));
}

// Days whose visits name their stops by place: read as the days the stops give; a visit that is
// no stop of the trip, or a count of stretches that does not fit, is refused.
TEST(KitTripDays, VisitsByTheirStopsPlace) {
    const Trip trip = coast();
    // Builds an answer of one day, in which only the visits and the stretches vary. A visit is a
    // list of the stop's place, the arrival and the leaving time in minutes, with null where there
    // is none.
    const auto day = [](const char* visits, const char* stretches) {
        return Json::parse(std::string(R"([{"number":1,"visits":)") + visits +
                           R"(,"metres":120000,"drivingSeconds":5400,"alongRoads":true,)" +
                           R"("complete":true,"date":null,"stretches":)" + stretches + "}]");
    };
    // Place 0 leaves at 480, 08:00, and place 1 is reached at 570, 09:30. The stretch between them
    // is the trip's leg at place 0.
    const auto read = DaysToLine::readIndexed(day("[[0,null,480],[1,570,null]]", "[0]"), trip.stops,
                                              trip.legs.size());
    ASSERT_EQ(read.days.size(), 1u);
    const TripDay& first = read.days[0];
    ASSERT_EQ(first.visits.size(), 2u);
    EXPECT_EQ(first.visits[0].stop, trip.stops[0]);
    EXPECT_EQ(first.visits[1].stop, trip.stops[1]);
    EXPECT_EQ(first.visits[0].leave, 480);
    EXPECT_EQ(first.visits[1].arrive, 570);
    EXPECT_FALSE(first.visits[1].leave);
    EXPECT_EQ(first.drivingSeconds, 5400);

    // coast() has three stops and one leg, so place 3 and stretch 1 are the first values out of
    // range. Two visits have one stretch between them, so a list of two does not fit.
    const struct {
        const char* what;
        const char* visits;
        const char* stretches;
    } refused[] = {
        {"a place past the stops", "[[0,null,480],[3,570,null]]", "[0]"},
        {"a place that is no count", "[[0,null,480],[-1,570,null]]", "[0]"},
        {"a visit of two entries", "[[0,null],[1,570,null]]", "[0]"},
        {"a visit that is no list", R"([{"stop":0},[1,570,null]])", "[0]"},
        {"a stretch too many", "[[0,null,480],[1,570,null]]", "[0,null]"},
        {"a stretch past the legs", "[[0,null,480],[1,570,null]]", "[1]"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(
            DaysToLine::readIndexed(day(c.visits, c.stretches), trip.stops, trip.legs.size()),
            DecodingError);
    }
}

TEST_F(TripKit, DayCacheAsksTheCoreOncePerTrip) {
    Trip trip = coast();
    // The cache is shared by the whole process. A random name, given to the first stop too, makes
    // sure that no earlier test or run of this one has stored the trip, so the first question must
    // reach the core.
    trip.name = "Cache " + Uuid::random().text();
    trip.stops[0].name = trip.name;
    const auto first = DayCache::shared().days(trip);
    const int asked = CountingCore::calls;
    EXPECT_EQ(asked, 1);
    Trip renamed = trip;
    // The trip's id, its time of change and the map name of a leg do not affect the days, so they
    // are no part of the key and the stored answer serves both trips.
    renamed.id = Uuid::random();
    renamed.changed += 5s;
    renamed.legs[0].map = "Another map";
    EXPECT_EQ(DayCache::key(renamed), DayCache::key(trip));
    EXPECT_EQ(DayCache::shared().days(renamed), first);
    EXPECT_EQ(CountingCore::calls, asked);

    // A middle point of a leg line, or a route choice, changes the days, so it changes the key.
    Trip bent = trip;
    bent.legs[0].line[1] = {-34.0, 19.0};
    EXPECT_NE(DayCache::material(bent), DayCache::material(trip));
    EXPECT_NE(DayCache::shared().days(bent)[0].line, first[0].line);
    Trip shorter = trip;
    shorter.setShorter(true);
    EXPECT_NE(DayCache::key(shorter), DayCache::key(trip));
    // The road leg was made without a route choice, so it does not count for a trip that wants the
    // shorter way, and the day has no driving time.
    EXPECT_EQ(DayCache::shared().days(shorter)[0].drivingSeconds, std::nullopt);
}

// Five stops, a night at the third, a road leg of many points for every pair but the last.
Trip longCoast() {
    Trip trip = coast();
    trip.stops.emplace_back(Uuid::random(), "Plett", Coordinate{-34.05, 23.37});
    trip.stops.emplace_back(Uuid::random(), "Storms", Coordinate{-34.02, 23.9});
    trip.legs.clear();
    // With five stops i runs from 0 to 2, which makes three legs and leaves the last pair, Plett
    // to Storms, without one.
    for (std::size_t i = 0; i + 2 < trip.stops.size(); ++i) {
        const TripStop& a = trip.stops[i];
        const TripStop& b = trip.stops[i + 1];
        std::vector<Coordinate> line;
        // Each line has 41 points. Their latitudes are shifted by 0, 0.000013 and 0.000026 degrees
        // in turn, so the points do not lie on one straight line.
        for (int k = 0; k <= 40; ++k)
            line.push_back({a.lat + (b.lat - a.lat) * k / 40 + 0.000013 * (k % 3),
                            a.lon + (b.lon - a.lon) * k / 40});
        // Length and time grow with each leg, 1000, 2000 and 3000 metres, so legs that changed
        // places would show in the results.
        trip.legs.emplace_back(a, b, 1000.0 * (i + 1), 600.0 * (i + 1), line, "Map");
    }
    return trip;
}

TEST_F(TripKit, AnEditSettledInOneCallGivesWhatTheCallsItReplacesGive) {
    const Trip before = longCoast();
    // The edits below are sent as printed trips, so this is checked first: if printing lost
    // something, both ways of working could agree on a wrong trip.
    ASSERT_EQ(Codec<Trip>::decode(
                  Json::parse(Bridge::arguments({{"t", printedArgument(before)}})).at("t")),
              before)
        << "the printed trip reads back as the trip";
    struct Case {
        const char* what;
        // Each edit runs on two copies of the trip and must do the same to both. That is why the
        // stop put in is made once and captured, as its id is random, and the capture is why this
        // is a std::function.
        std::function<void(Trip&)> edit;
    };
    const Case cases[] = {
        {"nothing", [](Trip&) {}},
        {"a stop moved", [](Trip& t) { std::swap(t.stops[3], t.stops[2]); }},
        {"the night cleared", [](Trip& t) { t.stops[1].night = false; }},
        {"a night more", [](Trip& t) { t.stops[3].night = true; }},
        {"another first day", [](Trip& t) { t.firstDay = "2025-07-04"; }},
        {"a later start", [](Trip& t) { t.leaveAt = 600; }},
        {"a stop put in", [bay = TripStop(Uuid::random(), "Bay", {-34.1, 18.8})](
                              Trip& t) { t.stops.insert(t.stops.begin() + 1, bay); }},
        {"a stop removed", [](Trip& t) { t.stops.erase(t.stops.begin() + 2); }},
        {"a leg's line bent where it stands",
         [](Trip& t) {
             t.legs[1].line[7] = {-34.3, 19.5};
         }},
        {"a line with an entry of three numbers first",
         [](Trip& t) {
             auto& line = t.legs[2].line;
             line.insert(line.begin(), {line[0][0], line[0][1], 12.0});
         }},
        {"a leg made by the edit",
         [](Trip& t) {
             // This is the pair longCoast() leaves without a leg. The new leg goes to the front of
             // the list, out of the order of the stops.
             const std::vector<Coordinate> line{t.stops[3].coordinate(), t.stops[4].coordinate()};
             t.legs.insert(t.legs.begin(), TripLeg(t.stops[3], t.stops[4], 9, 60.0, line, "Map"));
         }},
    };
    // Every edit is settled both with the days of the old trip already worked out and without
    // asking for them first.
    for (const bool warm : {true, false}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.what) + (warm ? ", days of the trip before known" : ""));
            Trip old = before;
            old.touch();
            if (warm) (void)old.sharedDays();
            Trip expected = old;
            k.edit(expected);
            expected.dropStaleLegs();
            // The expected days are asked for through Bridge and not through the trip, so this
            // question does not itself fill the memo that is checked below.
            const auto days = Bridge::call<std::vector<TripDay>>(
                "trip.days", {{"trip", printedArgument(expected)}});
            const auto missing = expected.missingLegs();

            Trip edited = old;
            k.edit(edited);
            edited.touch();
            // The separate calls above were counted too, so the counter starts again just before
            // settle.
            CountingCore::calls = 0;
            const auto settled = TripEdit::settle(old, edited);
            ASSERT_TRUE(settled) << settled.error().message;
            EXPECT_EQ(CountingCore::calls, 1);
            EXPECT_EQ(edited.legs, expected.legs);
            EXPECT_EQ(*settled->days, days);
            EXPECT_EQ(settled->missing, missing);
            EXPECT_EQ(edited.sharedDays(), settled->days) << "the days are in the memo";
            // Still one call after the days were read from the edited trip, so they came from what
            // settle had stored.
            EXPECT_EQ(CountingCore::calls, 1);
        }
    }
    Trip edited = before;
    edited.stops[1].night = false;
    failWith("the core is gone");
    EXPECT_FALSE(TripEdit::settle(before, edited));
    EXPECT_EQ(edited.legs, before.legs) << "a failure leaves the trip as it was";
    EXPECT_EQ(errorLines().take(),
              std::vector<std::string>{"shared code: trip.edit failed: the core is gone"});
}

TEST_F(TripKit, DayCacheEmptiesAboveSixtyFourTrips) {
    Trip trip = coast();
    // One stop and no legs are enough here, as only the number of entries matters.
    trip.stops.resize(1);
    trip.legs.clear();
    // Fill it to 65 entries whatever it held, then one more store empties it first.
    for (int i = 0; DayCache::shared().size() < 65; ++i) {
        // Each leaving time makes a new key and so one more entry. The values are far beyond a
        // day's 1440 minutes, so they do not meet trips stored by other tests.
        trip.leaveAt = 100000 + i;
        (void)trip.days();
        // Ends the loop with a failure if the cache never grows to 65 entries.
        ASSERT_LT(i, 200);
    }
    // This time was not used in the loop, so the trip is not found and must be stored. The cache
    // is emptied before storing, which leaves one entry and not none.
    trip.leaveAt = 99999;
    (void)trip.days();
    EXPECT_EQ(DayCache::shared().size(), 1u);
}

TEST_F(TripKit, StoreSavesListsAndRemoves) {
    testkit::TempFolder home("pw-kit-trips");
    const TripStore store(home / "Trips");
    // Before the first save the list is empty, and that is no error.
    EXPECT_TRUE(store.all()->empty());
    Trip older = coast();
    Trip newer = coast();
    newer.id = Uuid::random();
    // One second later is enough to decide the order: the list has the trip changed last in front,
    // although it was saved second.
    newer.changed += 1s;
    ASSERT_TRUE(store.save(older));
    ASSERT_TRUE(store.save(newer));
    // A trip whose id is no UUID is listed by the core but cannot be read here; it is logged and
    // the others stay in the list.
    testkit::writeFile(
        home / "Trips" / "odd.json",
        R"({"id":"odd","name":"Odd","leaveAt":450,"changed":"2025-06-01T08:30:00Z"})");
    const auto listed = store.all().value();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], newer);
    EXPECT_EQ(listed[1], older);
    EXPECT_EQ(errorLines().take(),
              (std::vector<std::string>{"shared code: trips.all failed: the answer did not fit: "
                                        "id: expected a UUID, found \"odd\""}));

    EXPECT_TRUE(store.remove(newer.id));
    // Removing a trip that is already gone succeeds as well.
    EXPECT_TRUE(store.remove(newer.id));
    EXPECT_EQ(store.all()->size(), 1u);
    // Listing again has met odd.json again, so the line it logged is dropped before the checks
    // that follow.
    errorLines().take();
    // The file is named by the id in lower case, while the id inside a record is written in upper
    // case.
    EXPECT_EQ(testkit::namesIn(home / "Trips"),
              (std::vector<std::string>{"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d.json", "odd.json"}));

    testkit::writeFile(home / "file", "");
    // A plain file stands where a folder is needed, so the Trips folder cannot be made and the
    // save must fail.
    const TripStore blocked(home / "file" / "Trips");
    const auto refused = blocked.save(older);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().command, "trips.save");
    EXPECT_NE(refused.error().sentence().find("Not a directory"), std::string::npos)
        << refused.error().sentence();
    EXPECT_EQ(
        errorLines().take(),
        (std::vector<std::string>{"shared code: trips.save failed: could not make the folder " +
                                  (home / "file" / "Trips").string() + ": Not a directory"}));
}

TEST_F(TripKit, PlannerSplitsAndMakesDaysForTheUnit) {
    Trip trip = coast();
    // Passed through and without a night, Hermanus no longer splits the trip. There is one day,
    // named after its first and last stop, and Hermanus appears only as a holding point.
    trip.stops[1].through = true;
    trip.stops[1].night = false;
    const auto one = TripPlanner::forGPS(1, trip);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->name, "Cape Town - Knysna");
    EXPECT_EQ(one->track.name, one->name);
    EXPECT_EQ(one->track.points.front().name, "Cape Town");
    EXPECT_EQ(one->track.points.back().name, "Knysna");
    EXPECT_EQ(one->holding, (std::vector<Coordinate>{{-34.42, 19.23}}));
    // Days are numbered from 1 and this trip has one, so asking for a second is an error from the
    // core that is logged.
    EXPECT_FALSE(TripPlanner::forGPS(2, trip));
    EXPECT_EQ(errorLines().take(),
              (std::vector<std::string>{"shared code: trip.forGPS failed: no such day"}));

    // One leg of 12 hours, limit 5 hours: two night stops are put in.
    const TripStop a(capeId, "A", {0, 0});
    const TripStop b(hermanusId, "B", {0, 1});
    Trip longDrive(
        tripId, "Long", {}, 450, {a, b},
        {TripLeg(a, b, 100000, 43200, std::vector<Coordinate>{a.coordinate(), b.coordinate()}, {})},
        at("2025-06-01T08:30:00Z"));
    TripPlanner::splitIntoDays(longDrive, 18000);
    // 43200 seconds at no more than 18000 a day is 2.4, so three days are needed. Two nights
    // between A and B make four stops and three legs.
    ASSERT_EQ(longDrive.stops.size(), 4u);
    EXPECT_EQ(longDrive.stops[1].name, "Night 1, before B");
    EXPECT_TRUE(longDrive.stops[2].night);
    EXPECT_EQ(longDrive.legs.size(), 3u);

    failWith("maxSeconds: no");
    const Trip before = longDrive;
    TripPlanner::splitIntoDays(longDrive, 600);
    // A failed split must leave stops and legs alone; the log line is the other trace of it
    // checked here.
    EXPECT_EQ(longDrive, before);
    EXPECT_EQ(errorLines().take(),
              (std::vector<std::string>{"shared code: trip.split failed: maxSeconds: no"}));
}

TEST_F(TripKit, WordsAndTheirFallbacks) {
    // 1500 minutes is one day of 1440 and 60 more, so 01:00 on the next day.
    EXPECT_EQ(TripWords::clock(1500), "01:00 +1");
    // 3870 seconds is 64.5 minutes, rounded up to 65, and the minutes get two digits. stay()
    // counts in minutes and does not pad them.
    EXPECT_EQ(TripWords::hours(3870), "1 h 05");
    EXPECT_EQ(TripWords::stay(121), "2 h 1");
    EXPECT_EQ(TripWords::day(at("2026-01-05T12:00:00Z")), "Mon 5 Jan");
    // 22:00 five hours west of UTC is the next day in UTC, and that day is labelled.
    EXPECT_EQ(TripWords::day(at("2026-01-04T22:00:00-05:00")), "Mon 5 Jan");
    // A time that is not finite gives empty text. It logs nothing either, as the check of the log
    // at the end finds only the two later failures.
    EXPECT_EQ(TripWords::hours(std::numeric_limits<double>::infinity()), "");

    failWith("words: gone");
    // Without the core a clock time falls back to empty text, but a day still shows its plain ISO
    // date.
    EXPECT_EQ(TripWords::clock(450), "");
    EXPECT_EQ(TripWords::day(at("1901-03-04T00:00:00Z")), "1901-03-04");
    // Both calls go out under the command "words", so the two failures log the same line twice.
    EXPECT_EQ(errorLines().take(),
              std::vector<std::string>(2, "shared code: words failed: words: gone"));
}

}  // namespace
}  // namespace pathwright::kit
