// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/trip_days_cache.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>

#include "../../state/planner/planner_fixture.h"
#include "panels/plan/trip_row.h"
#include "panels/plan/trips_list.h"
#include "state/app_model.h"
#include "state/planner/planner.h"

namespace pathwright::app::test {
namespace {

using kit::Trip;
using kit::TripLeg;
using kit::TripStop;

// Five stops two nights apart, every leg driven along a line of `points` points.
Trip drivenTrip(int points = 50) {
    // The id is random, so two trips made here are different trips to the cache even though their
    // contents are alike.
    Trip trip(Uuid::random(), "Karoo", "2027-06-01", 450, {}, {}, std::chrono::system_clock::now());
    for (int i = 0; i < 5; ++i) {
        TripStop stop(Uuid::random(), "Stop " + std::to_string(i),
                      {-33.0 + 0.1 * i, 19.0 + 0.2 * i});
        // Only the third stop is a night, so the five stops make two days, stops 0 to 2 and stops
        // 2 to 4.
        stop.night = i == 2;
        stop.stayMinutes = 30;
        trip.stops.push_back(stop);
    }
    // Five stops give four legs, of 21, 22, 23 and 24 km, 90 km in all. Each has a driving time
    // too, so the trip starts without a straight leg.
    for (std::size_t i = 0; i + 1 < trip.stops.size(); ++i) {
        const TripStop& a = trip.stops[i];
        const TripStop& b = trip.stops[i + 1];
        std::vector<kit::Coordinate> line;
        for (int k = 0; k < points; ++k) {
            // Runs from 0 at stop a to 1 at stop b, so the line begins and ends on the stops. It
            // needs at least two points, as one would divide by zero.
            const double f = static_cast<double>(k) / (points - 1);
            line.push_back({a.lat + (b.lat - a.lat) * f, a.lon + (b.lon - a.lon) * f});
        }
        trip.legs.emplace_back(a, b, 21000.0 + 1000.0 * static_cast<double>(i), 1500.0 + 60.0 * i,
                               line, std::string("Karoo"));
    }
    return trip;
}

// The reference for the tests below: the figures worked out directly from the whole trip, with its
// points, without key or cache.
TripDaysCache::Figures fromDays(const Trip& trip) {
    const auto days = trip.days();
    return {TripRow::note(days, trip.stops.size(), trip.date(1)), TripRow::figure(days)};
}

// The worker is given the trip without its legs' points: that must never change a figure.
TEST(TripDaysCacheFigures, WithoutThePointsAreThoseOfTheWholeTrip) {
    // Each change is made to a fresh trip, so the cases do not add up. They cover what decides how
    // days and legs come out: dates, absent times, legs that no longer fit their stops or the
    // trip's route choice, a missing leg and the number of days.
    struct Case {
        const char* what;
        std::function<void(Trip&)> change;
    } cases[] = {
        {"every leg driven, dated", [](Trip&) {}},
        {"undated", [](Trip& t) { t.firstDay.reset(); }},
        {"one leg straight", [](Trip& t) { t.legs[1].seconds.reset(); }},
        {"a stop moved after its leg was worked out", [](Trip& t) { t.stops[3].lat += 0.05; }},
        {"legs worked out the faster way, the trip now shorter",
         [](Trip& t) { t.setShorter(true); }},
        {"a leg missing", [](Trip& t) { t.legs.erase(t.legs.begin() + 2); }},
        {"one night more", [](Trip& t) { t.stops[1].night = true; }},
        {"two stops only",
         [](Trip& t) {
             t.stops.resize(2);
             t.legs.resize(1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Trip trip = drivenTrip();
        c.change(trip);
        const auto expected = fromDays(trip);
        // Without this, two empty results would compare equal and the case would prove nothing.
        ASSERT_FALSE(expected.note.isEmpty());
        EXPECT_EQ(TripDaysCache::workOut(TripDaysCache::key(trip)), expected)
            << expected.note.toStdString() << " / " << expected.km.toStdString();
    }
}

// matches() reads the trip in place of a key made of it; a field it forgets would show the
// figures of a trip as it was.
TEST(TripDaysCacheKey, MatchesExactlyWhenTheKeysAreEqual) {
    // `same` is true for changes that need no new figures. How many points a leg has is part of
    // the key, while the place of a point within the line is not: moving one keeps the key equal,
    // adding one does not.
    struct Case {
        const char* what;
        std::function<void(Trip&)> change;
        bool same;
    } cases[] = {
        {"renamed", [](Trip& t) { t.name = "Other"; }, true},
        {"saved again", [](Trip& t) { t.changed += std::chrono::hours(1); }, true},
        {"a leg's points moved", [](Trip& t) { t.legs[0].line[3][0] += 0.01; }, true},
        {"a leg's map renamed", [](Trip& t) { t.legs[0].map = "Other"; }, false},
        {"a point more",
         [](Trip& t) {
             t.legs[0].line.push_back({1, 2});
         },
         false},
        {"leaving later", [](Trip& t) { t.leaveAt += 15; }, false},
        {"another first day", [](Trip& t) { t.firstDay = "2027-06-02"; }, false},
        {"shorter", [](Trip& t) { t.setShorter(true); }, false},
        {"a stay longer", [](Trip& t) { t.stops[1].stayMinutes += 5; }, false},
        {"a stop renamed", [](Trip& t) { t.stops[1].name = "Elsewhere"; }, false},
        {"a leg longer", [](Trip& t) { t.legs[2].metres += 1; }, false},
        {"a leg straight", [](Trip& t) { t.legs[2].seconds.reset(); }, false},
        {"a leg's route", [](Trip& t) { t.legs[2].route = kit::RouteChoice::shorter; }, false},
        {"a leg's end moved", [](Trip& t) { t.legs[2].toAt[0] += 0.1; }, false},
        {"a leg fewer", [](Trip& t) { t.legs.pop_back(); }, false},
    };
    const Trip base = drivenTrip();
    const auto key = TripDaysCache::key(base);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Trip changed = base;
        c.change(changed);
        // Both ways of comparing are held to the same answer, so a field added to the key but not
        // to matches(), or the other way round, shows up here once a case changes it.
        EXPECT_EQ(key == TripDaysCache::key(changed), c.same);
        EXPECT_EQ(TripDaysCache::matches(key, changed), c.same);
    }
}

class TripDaysListTest : public PlannerTest {
  protected:
    // Replaces all the planner's trips in one edit, then delivers the events this caused, so that
    // a list made afterwards starts from a quiet state.
    void store(std::vector<Trip> trips) {
        model.planner().edit([&](PlanState& s) { s.trips = std::move(trips); });
        QApplication::processEvents();
    }
    // The harness settles first; events posted meanwhile, such as those that bring the list up to
    // date, are delivered after it.
    void settleList() {
        harness.settle();
        QApplication::processEvents();
    }
};

TEST_F(TripDaysListTest, RowsShowTheirNamesAtOnceAndTheirFiguresWhenTheyArrive) {
    const Trip karoo = drivenTrip();
    store({karoo});
    TripsList list(model);
    ASSERT_EQ(list.rows().size(), 1u);
    // The pointer is used again after settling: the figures must arrive in this same row, not in a
    // new one.
    const TripRow* row = list.rows()[0];
    EXPECT_EQ(row->shownFacts().name, "Karoo");
    EXPECT_TRUE(row->shownFacts().note.isEmpty()) << "nothing is worked out on the main thread";
    EXPECT_TRUE(row->shownFacts().km.isEmpty());

    settleList();
    const auto expected = fromDays(karoo);
    EXPECT_EQ(row->shownFacts().note, expected.note);
    // Six characters are just "2 days", without the driving time and date that follow.
    EXPECT_EQ(row->shownFacts().note.left(6), "2 days");
    EXPECT_EQ(row->shownFacts().km, expected.km);
    EXPECT_EQ(list.daysAsked(), 1);
}

TEST_F(TripDaysListTest, AnUnchangedTripIsNeverWorkedOutAgainNotEvenByANewList) {
    store({drivenTrip(), drivenTrip()});
    auto first = std::make_unique<TripsList>(model);
    settleList();
    // One request for each of the two trips. The same number is expected at the end, after a
    // rename, a new save time and a second list.
    EXPECT_EQ(first->daysAsked(), 2);
    const QString km = first->rows()[0]->shownFacts().km;

    // Renaming and saving again change nothing the days are worked out from.
    model.planner().edit([](PlanState& s) {
        s.trips[0].name = "Renamed";
        s.trips[1].changed += std::chrono::minutes(5);
    });
    settleList();
    EXPECT_EQ(first->rows()[0]->shownFacts().name, "Renamed");
    // The first list is destroyed before the second is made, so the figures shown at once cannot
    // come from its rows. The cache belongs to the model and outlives both lists.
    first.reset();

    TripsList again(model);
    EXPECT_EQ(again.rows()[0]->shownFacts().km, km) << "shown at once, from what is known";
    settleList();
    EXPECT_EQ(again.daysAsked(), 2);
}

TEST_F(TripDaysListTest, AChangedTripKeepsItsFiguresUntilTheNewOnesArrive) {
    store({drivenTrip(), drivenTrip()});
    TripsList list(model);
    settleList();
    const TripRow* changed = list.rows()[0];
    const TripRow* other = list.rows()[1];
    const auto before = changed->shownFacts();
    const QString otherKm = other->shownFacts().km;

    // The longer leg takes the sum from 90 to 140 km and the second night makes three days, so
    // both figure and note have to differ once they arrive.
    model.planner().edit([](PlanState& s) {
        s.trips[0].legs[0].metres += 50000;
        s.trips[0].stops[3].night = true;
    });
    // Called directly, with no events processed since the edit, so the rows are checked before any
    // new answer can have been delivered to them.
    list.rebuild();
    // Built again, the figures on their way: what was known stays, no blank in between.
    EXPECT_EQ(changed->shownFacts().km, before.km);
    EXPECT_EQ(changed->shownFacts().note, before.note);

    settleList();
    EXPECT_EQ(list.daysAsked(), 3) << "only the changed trip";
    EXPECT_NE(changed->shownFacts().km, before.km);
    EXPECT_EQ(changed->shownFacts().note.left(6), "3 days");
    // The expected facts are worked out from the planner's trip as it is now, so figures of the
    // trip before the edit would fail.
    EXPECT_EQ(changed->shownFacts(),
              TripRow::Facts({"Karoo", fromDays(model.planner().state().trips[0]).note,
                              fromDays(model.planner().state().trips[0]).km}));
    EXPECT_EQ(other->shownFacts().km, otherKm);
}

TEST_F(TripDaysListTest, ATripDeletedWhileItsDaysAreOnTheirWayLeavesNoRow) {
    store({drivenTrip(), drivenTrip()});
    TripsList list(model);
    // Taken before the erase, after which index 0 is the other trip.
    const Uuid gone = model.planner().state().trips[0].id;
    // Nothing has been settled since the list asked for both trips, so the answer for this one can
    // arrive after the trip is gone. It must then be dropped: no row, no entry in the cache and no
    // work left pending, while the remaining trip still gets its figures.
    model.planner().edit([](PlanState& s) { s.trips.erase(s.trips.begin()); });
    settleList();
    ASSERT_EQ(list.rows().size(), 1u);
    EXPECT_NE(list.rows()[0]->trip(), gone);
    EXPECT_FALSE(TripDaysCache::of(model).known(gone));
    EXPECT_FALSE(list.rows()[0]->shownFacts().km.isEmpty());
    EXPECT_FALSE(TripDaysCache::of(model).working());
}

}  // namespace
}  // namespace pathwright::app::test
