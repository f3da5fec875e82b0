// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/plan/trip_days_cache.h"

#include <QTimer>
#include <algorithm>
#include <utility>

#include "async/background.h"
#include "bridge/bridge.h"
#include "panels/plan/trip_row.h"
#include "state/app_model.h"

namespace pathwright::app {

namespace {

// Small enough that the first rows' figures come soon, large enough that a long list is a few
// hundred tasks rather than one per trip.
constexpr std::size_t tripsPerTask = 8;

// A kept leg has no points of its own, so their number is passed in beside it. Points are compared
// by number alone: a line of 200 points replaced by another of 200 counts as the same if all the
// other fields agree.
bool sameLeg(const kit::TripLeg& kept, std::size_t points, const kit::TripLeg& leg) {
    return kept.from == leg.from && kept.to == leg.to && kept.fromAt == leg.fromAt &&
           kept.toAt == leg.toAt && kept.metres == leg.metres && kept.seconds == leg.seconds &&
           kept.map == leg.map && kept.route == leg.route && points == leg.line.size();
}

}  // namespace

// Copies field by field instead of copying the trip, so that the legs' points are never
// duplicated. Fields left out stay at their defaults, and renaming a trip therefore does not make
// its figures stale. A field that starts to affect the days has to be added here and in matches,
// and for a leg in sameLeg.
TripDaysCache::Key TripDaysCache::key(const kit::Trip& trip) {
    Key key;
    key.trip.id = trip.id;
    key.trip.firstDay = trip.firstDay;
    key.trip.leaveAt = trip.leaveAt;
    key.trip.stops = trip.stops;
    key.trip.route = trip.route;
    key.trip.legs.reserve(trip.legs.size());
    key.points.reserve(trip.legs.size());
    for (const kit::TripLeg& leg : trip.legs) {
        kit::TripLeg kept;
        kept.from = leg.from;
        kept.to = leg.to;
        kept.fromAt = leg.fromAt;
        kept.toAt = leg.toAt;
        kept.metres = leg.metres;
        kept.seconds = leg.seconds;
        kept.map = leg.map;
        kept.route = leg.route;
        key.trip.legs.push_back(std::move(kept));
        key.points.push_back(leg.line.size());
    }
    return key;
}

// The id is not compared, as figures has already picked the entry by it. The sizes are checked
// before the loop, which indexes all three lists with one counter.
bool TripDaysCache::matches(const Key& key, const kit::Trip& trip) {
    const kit::Trip& kept = key.trip;
    if (kept.leaveAt != trip.leaveAt || kept.firstDay != trip.firstDay ||
        kept.route != trip.route || kept.stops != trip.stops ||
        kept.legs.size() != trip.legs.size() || key.points.size() != trip.legs.size())
        return false;
    for (std::size_t i = 0; i < trip.legs.size(); ++i)
        if (!sameLeg(kept.legs[i], key.points[i], trip.legs[i])) return false;
    return true;
}

// Runs on the worker for queued trips and directly in figures for trips with fewer than two stops,
// so it must use nothing but the key.
TripDaysCache::Figures TripDaysCache::workOut(const Key& key) {
    const kit::Trip& trip = key.trip;
    std::vector<kit::TripDay> days;
    // The days read no leg's points, so the core is given the trip without them: it is the
    // copying and reading of the points that makes the days of a long trip slow.
    if (trip.stops.size() >= 2) {
        auto answer = kit::Bridge::tryCall<std::vector<kit::TripDay>>(
            "trip.days", {{"trip", kit::Bridge::value(trip)}});
        // A failed call leaves the days empty, and the trip gets the same figures as one without
        // days.
        if (answer) days = std::move(*answer);
    }
    return {TripRow::note(days, trip.stops.size(), trip.date(1)), TripRow::figure(days)};
}

// The cache is a direct child of the model, which makes the model both its owner and the place to
// find it again. No separate pointer is kept.
TripDaysCache& TripDaysCache::of(AppModel& model) {
    if (auto* made = model.findChild<TripDaysCache*>(QString(), Qt::FindDirectChildrenOnly))
        return *made;
    return *new TripDaysCache(&model);
}

TripDaysCache::TripDaysCache(QObject* parent) : QObject(parent) {}

std::optional<TripDaysCache::Figures> TripDaysCache::figures(const kit::Trip& trip) {
    // Creates an empty entry for a trip not seen before, so a first request returns no figures.
    Entry& entry = entries_[trip.id];
    if (entry.key && matches(*entry.key, trip)) return entry.figures;
    // The present form has already been asked for. The caller gets the older figures, if any, and
    // no second job is queued.
    if (entry.asked && matches(*entry.asked, trip)) return entry.figures;
    auto made = std::make_shared<const Key>(key(trip));
    // Without two stops there are no days to work out, and the note needs none.
    if (trip.stops.size() < 2) {
        // Answered on the spot, with a number higher than any given out before. If request 5 for
        // this trip is still on its way and this one takes 6, take drops answer 5 when it arrives.
        entry.key = std::move(made);
        entry.figures = workOut(*entry.key);
        entry.shown = ++lastNumber_;
        entry.asked.reset();
        return entry.figures;
    }
    entry.asked = made;
    entry.askedNumber = ++lastNumber_;
    ++workedOut_;
    queue_.push_back({trip.id, entry.askedNumber, std::move(made)});
    // One timer serves all requests of the same turn of the event loop, so a list asking for many
    // trips in a row has them grouped into tasks.
    if (!startPending_) {
        startPending_ = true;
        QTimer::singleShot(0, this, &TripDaysCache::start);
    }
    return entry.figures;
}

// Null both for a trip never asked for and for one whose first figures are still on their way. The
// pointer leads into the map's entry, so it must not be kept past keepOnly, which may erase that
// entry.
const TripDaysCache::Figures* TripDaysCache::known(const kit::Uuid& trip) const {
    const auto found = entries_.find(trip);
    if (found == entries_.end() || !found->second.figures) return nullptr;
    return &*found->second.figures;
}

void TripDaysCache::start() {
    startPending_ = false;
    // Taking the queue out leaves an empty one for new requests. If start is called directly
    // before the timer fires, the timer finds nothing left to do.
    std::vector<Job> queue = std::exchange(queue_, {});
    // Twenty jobs become tasks of 8, 8 and 4.
    for (std::size_t first = 0; first < queue.size(); first += tripsPerTask) {
        const std::size_t end = std::min(queue.size(), first + tripsPerTask);
        std::vector<Job> jobs(std::make_move_iterator(queue.begin() + static_cast<long>(first)),
                              std::make_move_iterator(queue.begin() + static_cast<long>(end)));
        // Counts tasks, not trips.
        ++inFlight_;
        Background::run(
            this, "working out the days of trips",
            [jobs]() {
                // Both callbacks hold their own copy of the jobs, which is cheap because the keys
                // are shared. This one uses nothing of the cache itself.
                std::vector<Answer> answers;
                answers.reserve(jobs.size());
                for (const Job& job : jobs) answers.push_back({job, workOut(*job.key)});
                return answers;
            },
            [this, jobs](Background::Value<std::vector<Answer>> value) {
                // Lowered before take, so that a slot connected to arrived no longer sees this
                // task counted in working().
                --inFlight_;
                if (value) {
                    take(std::move(*value));
                    return;
                }
                // Logged by the task; the rows show what a trip without days shows.
                std::vector<Answer> none;
                // The failed jobs still go through take, which stores their keys. The trips thus
                // count as answered and are not asked for again until they change.
                for (const Job& job : jobs) {
                    const kit::Trip& trip = job.key->trip;
                    none.push_back({job,
                                    {TripRow::note({}, trip.stops.size(), trip.date(1)),
                                     TripRow::figure({})}});
                }
                take(std::move(none));
            });
    }
}

void TripDaysCache::take(std::vector<Answer> answers) {
    std::vector<kit::Uuid> changed;
    changed.reserve(answers.size());
    for (Answer& answer : answers) {
        const auto found = entries_.find(answer.job.trip);
        // keepOnly has removed the trip in the meantime, so its answer is dropped.
        if (found == entries_.end()) continue;
        Entry& entry = found->second;
        // An answer to an earlier request leaves asked alone, since the newer one is still on its
        // way. With requests 3 and 4 for one trip, answer 3 may be shown for a while but the trip
        // still waits for 4; if 4 comes first, 3 is passed over below.
        if (entry.askedNumber == answer.job.number) entry.asked.reset();
        // Answers may come out of order; an older one never replaces a newer.
        if (answer.job.number <= entry.shown) continue;
        // The key is taken over even when the figures turn out equal, or the changed trip would be
        // asked for again. Equal figures are just not announced.
        entry.key = std::move(answer.job.key);
        entry.shown = answer.job.number;
        if (entry.figures == answer.figures) continue;
        entry.figures = std::move(answer.figures);
        changed.push_back(answer.job.trip);
    }
    // Sent once for the whole batch, after all its entries are up to date.
    if (!changed.empty()) emit arrived(changed);
}

void TripDaysCache::keepOnly(const std::set<kit::Uuid>& trips) {
    // erase returns the next entry, so the iterator is advanced by hand only for the trips that
    // stay.
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (trips.contains(it->first))
            ++it;
        else
            it = entries_.erase(it);
    }
    // Takes back jobs not yet handed out. Tasks already running go on, and take drops their
    // answers for trips that have no entry.
    std::erase_if(queue_, [&](const Job& job) { return !trips.contains(job.trip); });
}

}  // namespace pathwright::app
