// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/day_cache.h"

#include <cstring>
#include <functional>
#include <span>
#include <string_view>

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"

namespace pathwright::kit {
namespace {

// Remembers the days worked out for recent trips. A trip is flattened to bytes, the bytes are
// hashed to find an entry, and the stored bytes are compared before its days are used. A miss in
// sharedDays() asks the core and stores the result, while put() takes days worked out elsewhere.
// The lock covers the map but not the core call, so two threads that miss together may both ask,
// and the later store replaces the earlier one.
constexpr std::size_t memoLimit = 64;
// Points of a long leg line that go into the material.
constexpr std::size_t lineSample = 16;

// Builds the bytes by appending. Texts and lists are preceded by their length, so "ab" then "c"
// cannot give the same bytes as "a" then "bc".
class Material {
  public:
    void number(double x) { raw(x); }
    void whole(std::int64_t n) { raw(n); }
    void flag(bool on) { bytes_.push_back(on ? '\1' : '\0'); }
    void text(const std::string& s) {
        whole(static_cast<std::int64_t>(s.size()));
        bytes_.append(s);
    }
    void numbers(std::span<const double> list) {
        whole(static_cast<std::int64_t>(list.size()));
        bytes_.append(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(double));
    }
    std::string take() { return std::move(bytes_); }
    void reserve(std::size_t n) { bytes_.reserve(n); }

  private:
    template <class T>
    void raw(T value) {
        // Copies the value's memory as it is, so numbers compare by bit pattern: 0.0 and -0.0
        // count as different, which costs a miss and not a wrong hit.
        char out[sizeof(T)];
        std::memcpy(out, &value, sizeof(T));
        bytes_.append(out, sizeof(T));
    }
    std::string bytes_;
};

void route(Material& m, const std::optional<RouteChoice>& choice) {
    // None counts as faster in every rule of the days.
    m.flag(choice == RouteChoice::shorter);
}

}  // namespace

void DayCache::print(const Trip& trip, std::string& out) { Codec<Trip>::print(trip, out); }

DayCache& DayCache::shared() {
    static DayCache cache;
    return cache;
}

std::string DayCache::material(const Trip& trip) {
    Material m;
    // An estimate that spares regrowth, not a limit: two stops and one leg reserve 96 + 192 + 456
    // = 744 bytes.
    m.reserve(96 + trip.stops.size() * 96 + trip.legs.size() * (200 + lineSample * 16));
    m.whole(static_cast<std::int64_t>(trip.revision.value));
    m.whole(trip.leaveAt);
    // The flag before an optional value keeps an absent one from being mistaken for whatever
    // follows it.
    m.flag(trip.firstDay.has_value());
    if (trip.firstDay) m.text(*trip.firstDay);
    route(m, trip.route);
    m.whole(static_cast<std::int64_t>(trip.stops.size()));
    for (const TripStop& s : trip.stops) {
        m.text(s.id.text());
        m.text(s.name);
        m.number(s.lat);
        m.number(s.lon);
        m.flag(s.through);
        m.whole(s.stayMinutes);
        m.flag(s.night);
        m.flag(s.leaveAt.has_value());
        if (s.leaveAt) m.whole(*s.leaveAt);
    }
    m.whole(static_cast<std::int64_t>(trip.legs.size()));
    for (const TripLeg& leg : trip.legs) {
        m.text(leg.from.text());
        m.text(leg.to.text());
        m.numbers(leg.fromAt);
        m.numbers(leg.toAt);
        m.number(leg.metres);
        m.flag(leg.seconds.has_value());
        if (leg.seconds) m.number(*leg.seconds);
        route(m, leg.route);
        const std::size_t n = leg.line.size();
        m.whole(static_cast<std::int64_t>(n));
        // A short line whole; of a long one its ends and points spread between them: the
        // revision stands for the rest.
        if (n <= lineSample) {
            for (const auto& entry : leg.line) m.numbers(entry);
        } else {
            // Multiplying before dividing spreads the picks and hits both ends. With n = 31 they
            // are 0, 2, 4 up to 30; with n = 17 they run 0 to 14 and then 16.
            for (std::size_t k = 0; k < lineSample; ++k)
                m.numbers(leg.line[k * (n - 1) / (lineSample - 1)]);
        }
    }
    return m.take();
}

std::uint64_t DayCache::key(const Trip& trip) {
    return std::hash<std::string_view>{}(material(trip));
}

std::shared_ptr<const std::vector<TripDay>> DayCache::peek(const Trip& trip) {
    const std::string bytes = material(trip);
    const std::uint64_t k = std::hash<std::string_view>{}(bytes);
    std::lock_guard hold(lock_);
    const auto found = entries_.find(k);
    if (found != entries_.end() && found->second.material == bytes) return found->second.days;
    return nullptr;
}

void DayCache::put(const Trip& trip, std::shared_ptr<const std::vector<TripDay>> days) {
    std::string bytes = material(trip);
    const std::uint64_t k = std::hash<std::string_view>{}(bytes);
    std::lock_guard hold(lock_);
    // The check runs before the insert, so the map can reach 65 entries before the next store
    // empties it. Lists already handed out live on through their shared pointers.
    if (entries_.size() > memoLimit) entries_.clear();
    entries_.insert_or_assign(k, Entry{std::move(bytes), std::move(days)});
}

std::vector<TripDay> DayCache::days(const Trip& trip) { return *sharedDays(trip); }

std::shared_ptr<const std::vector<TripDay>> DayCache::sharedDays(const Trip& trip) {
    std::string bytes = material(trip);
    const std::uint64_t k = std::hash<std::string_view>{}(bytes);
    {
        std::lock_guard hold(lock_);
        const auto found = entries_.find(k);
        if (found != entries_.end() && found->second.material == bytes) return found->second.days;
    }
    // The lock is released by now. If the call or the decoding throws, this list stays empty and
    // is stored like any other.
    auto worked = std::make_shared<std::vector<TripDay>>();
    try {
        // The lines stay here; the core names each day's legs and the day's line is put
        // together from them.
        const Json answer = Bridge::call<Json>(
            "trip.days",
            {{"trip", printedWithoutLines(trip)}, {"withoutLines", Bridge::value(true)}});
        *worked = daysWithoutLines(answer, trip.legs);
    } catch (const std::exception& e) {
        SharedCodeLog::failed("trip.days", e);
    }
    std::lock_guard hold(lock_);
    if (entries_.size() > memoLimit) entries_.clear();
    // The list is shared from here on and must not be changed.
    entries_.insert_or_assign(k, Entry{std::move(bytes), worked});
    return worked;
}

std::size_t DayCache::size() {
    std::lock_guard hold(lock_);
    return entries_.size();
}

}  // namespace pathwright::kit
