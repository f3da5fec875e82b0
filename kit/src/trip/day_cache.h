// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "trip/trip_records.h"

namespace pathwright::kit {

/// The days of recently seen trips, so views that ask for them on every redraw do not call the
/// core each time. One per process; the lock is never held while the core works.
class DayCache {
  public:
    static DayCache& shared();

    /// The trip's days: from the memo when the same days were asked for before, else from the
    /// core (trip.days), stored; an empty list when the call fails (logged, and stored too).
    std::vector<TripDay> days(const Trip& trip);
    /// As days, the memo's own list, shared rather than copied.
    std::shared_ptr<const std::vector<TripDay>> sharedDays(const Trip& trip);
    /// The memo's days of the trip, none when it holds none; never asks the core.
    std::shared_ptr<const std::vector<TripDay>> peek(const Trip& trip);
    /// Stores days the caller had the core work out for the trip.
    void put(const Trip& trip, std::shared_ptr<const std::vector<TripDay>> days);

    /// The memo key: a 64-bit hash of `material`.
    static std::uint64_t key(const Trip& trip);

    /// Every field the days depend on, as bytes: the leave time, the first day, every stop with
    /// all its fields, the trip's route choice, every leg but its map name with its line's
    /// length, ends and a few points between, and the trip's revision for the rest of the line.
    /// Cheap on a long trip. A stored entry is used only when its material is equal, so two
    /// trips whose hashes collide never share days.
    static std::string material(const Trip& trip);

    /// The trip as JSON text, its numbers read back as the same values as those of its tree's
    /// dump (Codec<Trip>), without the tree.
    static void print(const Trip& trip, std::string& out);

    /// How many trips the memo holds (it is emptied when a store finds more than 64).
    std::size_t size();

  private:
    struct Entry {
        std::string material;
        std::shared_ptr<const std::vector<TripDay>> days;
    };
    std::mutex lock_;
    std::unordered_map<std::uint64_t, Entry> entries_;
};

}  // namespace pathwright::kit
