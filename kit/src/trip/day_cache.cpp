#include "trip/day_cache.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string_view>

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"

namespace pathwright::kit {
namespace {

constexpr std::size_t memoLimit = 64;

class Material {
  public:
    void number(double x) { raw(x); }
    void whole(std::int64_t n) { raw(n); }
    void flag(bool on) { bytes_.push_back(on ? '\1' : '\0'); }
    void text(const std::string& s) {
        whole(static_cast<std::int64_t>(s.size()));
        bytes_.append(s);
    }
    void numbers(const std::vector<double>& list) {
        whole(static_cast<std::int64_t>(list.size()));
        bytes_.append(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(double));
    }
    std::string take() { return std::move(bytes_); }
    void reserve(std::size_t n) { bytes_.reserve(n); }

  private:
    template <class T>
    void raw(T value) {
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

template <class T>
void printField(std::string& out, const char* key, const T& value, bool first = false) {
    if (!first) out += ',';
    out += '"';
    out += key;
    out += "\":";
    out += Codec<T>::encode(value).dump();
}

template <class T>
void printField(std::string& out, const char* key, const std::optional<T>& value) {
    if (value) printField(out, key, *value);
}

// The shortest digits that read back as the same number; what JSON has no number for is
// written as the codec writes it.
void printNumber(std::string& out, double x) {
    if (!std::isfinite(x)) {
        out += Codec<double>::encode(x).dump();
        return;
    }
    const std::size_t start = out.size();
    fmt::format_to(std::back_inserter(out), "{}", x);
    // A whole number keeps the point a tree writes, so it reads as a number with a fraction.
    if (out.find_first_not_of("-0123456789", start) == std::string::npos) out += ".0";
}

void printLine(std::string& out, const std::vector<std::vector<double>>& line) {
    out += "\"line\":[";
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i > 0) out += ',';
        out += '[';
        for (std::size_t k = 0; k < line[i].size(); ++k) {
            if (k > 0) out += ',';
            printNumber(out, line[i][k]);
        }
        out += ']';
    }
    out += ']';
}

}  // namespace

void DayCache::print(const Trip& trip, std::string& out) {
    // The keys in the order a tree of them would dump them.
    out += '{';
    printField(out, "changed", trip.changed, true);
    printField(out, "firstDay", trip.firstDay);
    printField(out, "id", trip.id);
    printField(out, "leaveAt", trip.leaveAt);
    out += ",\"legs\":[";
    for (std::size_t i = 0; i < trip.legs.size(); ++i) {
        const TripLeg& leg = trip.legs[i];
        if (i > 0) out += ',';
        out += '{';
        printField(out, "from", leg.from, true);
        printField(out, "fromAt", leg.fromAt);
        out += ',';
        printLine(out, leg.line);
        printField(out, "map", leg.map);
        printField(out, "metres", leg.metres);
        printField(out, "route", leg.route);
        printField(out, "seconds", leg.seconds);
        printField(out, "to", leg.to);
        printField(out, "toAt", leg.toAt);
        out += '}';
    }
    out += ']';
    printField(out, "name", trip.name);
    printField(out, "route", trip.route);
    printField(out, "stops", trip.stops);
    out += '}';
}

DayCache& DayCache::shared() {
    static DayCache cache;
    return cache;
}

std::string DayCache::material(const Trip& trip) {
    Material m;
    std::size_t size = 64 + trip.stops.size() * 64;
    for (const TripLeg& leg : trip.legs) size += 96 + leg.line.size() * 24;
    m.reserve(size);
    m.whole(trip.leaveAt);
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
        m.whole(static_cast<std::int64_t>(leg.line.size()));
        for (const auto& entry : leg.line) m.numbers(entry);
    }
    return m.take();
}

std::uint64_t DayCache::key(const Trip& trip) {
    return std::hash<std::string_view>{}(material(trip));
}

std::vector<TripDay> DayCache::days(const Trip& trip) {
    std::string bytes = material(trip);
    const std::uint64_t k = std::hash<std::string_view>{}(bytes);
    {
        std::lock_guard hold(lock_);
        const auto found = entries_.find(k);
        if (found != entries_.end() && found->second.material == bytes) return found->second.days;
    }
    std::vector<TripDay> worked;
    try {
        // Printed straight from the trip: a tree of every point first cost more than the days.
        worked = Bridge::call<std::vector<TripDay>>(
            "trip.days",
            {{"trip", Argument::printedBy([&trip](std::string& out) { print(trip, out); })}});
    } catch (const std::exception& e) {
        SharedCodeLog::failed("trip.days", e);
    }
    std::lock_guard hold(lock_);
    if (entries_.size() > memoLimit) entries_.clear();
    entries_.insert_or_assign(k, Entry{std::move(bytes), worked});
    return worked;
}

std::size_t DayCache::size() {
    std::lock_guard hold(lock_);
    return entries_.size();
}

}  // namespace pathwright::kit
