// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "support/uuid.h"
#include "trip/trip_records.h"

namespace pathwright::app {

class AppModel;

/// What the trips list shows of each trip's days (its note and its distance), worked out off the
/// main thread and kept by what the days are worked out from, so an unchanged trip is never
/// worked out again. One per app state: the list is made anew whenever the plan list switches
/// layouts, and the days of long trips are slow to work out.
class TripDaysCache : public QObject {
    Q_OBJECT
  public:
    /// What a row shows of a trip's days.
    struct Figures {
        QString note;
        QString km;
        friend bool operator==(const Figures&, const Figures&) = default;
    };

    /// What a trip's days are worked out from: the trip less its name, its change time and its
    /// legs' points, which no figure reads (the points are counted).
    struct Key {
        kit::Trip trip;
        std::vector<std::size_t> points;
        friend bool operator==(const Key&, const Key&) = default;
    };
    static Key key(const kit::Trip& trip);
    /// The same as key(trip) == key, without a copy of the trip.
    static bool matches(const Key& key, const kit::Trip& trip);

    /// The figures of a trip worked out on this thread, from the trip's days as the core gives
    /// them for the key; a trip without days gets the figures of one.
    static Figures workOut(const Key& key);

    /// The cache of the app state, made with it on first use.
    static TripDaysCache& of(AppModel& model);

    explicit TripDaysCache(QObject* parent = nullptr);

    /// The figures known for the trip, perhaps of an earlier form of it while the present one is
    /// worked out; none before its first figures arrive. Starts that work when the trip's days
    /// are neither known nor on their way; the work starts after the present turn of the event
    /// loop, or at start().
    std::optional<Figures> figures(const kit::Trip& trip);

    /// The newest figures known for the trip, whatever form of it they were worked out for.
    const Figures* known(const kit::Uuid& trip) const;

    /// Starts the work asked for so far, in the order it was asked for.
    void start();

    /// Forgets every trip not named; what is on its way for one of them is dropped.
    void keepOnly(const std::set<kit::Uuid>& trips);

    /// How many times a trip's days were asked of the worker since the cache was made.
    std::int64_t workedOut() const { return workedOut_; }
    /// True while figures are on their way.
    bool working() const { return inFlight_ > 0 || !queue_.empty(); }

  signals:
    /// New figures of these trips are known.
    void arrived(const std::vector<kit::Uuid>& trips);

  private:
    // Keys are shared with the worker, which only reads them.
    using SharedKey = std::shared_ptr<const Key>;
    struct Entry {
        SharedKey key;  ///< what the figures were worked out from
        std::optional<Figures> figures;
        std::uint64_t shown = 0;  ///< the number of the request the figures answer
        SharedKey asked;
        std::uint64_t askedNumber = 0;
    };
    struct Job {
        kit::Uuid trip;
        std::uint64_t number = 0;
        SharedKey key;
    };
    struct Answer {
        Job job;
        Figures figures;
    };

    void take(std::vector<Answer> answers);

    std::map<kit::Uuid, Entry> entries_;
    std::vector<Job> queue_;
    bool startPending_ = false;
    std::uint64_t lastNumber_ = 0;
    std::int64_t workedOut_ = 0;
    int inFlight_ = 0;
};

}  // namespace pathwright::app
