// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_records.h"

#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"
#include "trip/day_cache.h"

namespace pathwright::kit {
namespace {

// Halves away from zero, as the core rounds leg lines, so both layers store the same numbers.
double round5(double degrees) { return std::round(degrees * 100000.0) / 100000.0; }

// The shifted copies of the running seed make the result depend on the order of the calls, so two
// stops whose lat and lon are swapped still tend to hash apart.
void mix(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
}

// 0.0 and -0.0 compare equal, so stops that differ only in that sign are equal and must hash
// alike. Folding both to 0.0 keeps TripStopHash in step with TripStop's ==.
std::size_t hashNumber(double x) { return std::hash<double>{}(x == 0 ? 0.0 : x); }

// The moment when the clock's count holds it: a year past 2262 or before 1677 does not fit in
// nanoseconds, and converting it anyway overflows.
std::optional<SystemTime> held(std::chrono::sys_seconds at) {
    using std::chrono::floor;
    using std::chrono::seconds;
    // The floor of the clock's minimum lies before the minimum itself, so the first whole second
    // that fits is one later. In nanoseconds the minimum is about -9223372036.85 s, its floor is
    // -9223372037, and the earliest second let through is -9223372036. The floor of the maximum
    // already fits and needs no such step.
    if (at < floor<seconds>(SystemTime::min()) + seconds(1) ||
        at > floor<seconds>(SystemTime::max()))
        return std::nullopt;
    return SystemTime(at);
}

// Noon UTC of a "yyyy-MM-dd" text, counted in seconds, which hold any year the text may name.
std::optional<std::chrono::sys_seconds> noonSeconds(std::string_view text) {
    // The text is cut at each dash and the pieces that are plain numbers are collected; other
    // pieces are passed over, not refused at once. "2024-05-01" gives 2024, 5, 1, while
    // "2024-05-xx" gives two numbers and fails the count below.
    std::vector<long> numbers;
    std::size_t start = 0;
    // With start equal to the size, the last pass sees an empty piece and then moves start beyond
    // the end. Substr is therefore never called with a start past the size, and an empty text ends
    // after one pass.
    while (start <= text.size()) {
        const std::size_t dash = std::min(text.find('-', start), text.size());
        std::string_view piece = text.substr(start, dash - start);
        // Advanced before the checks below, since each of them may continue the loop and would
        // otherwise look at the same piece for ever.
        start = dash + 1;
        if (piece.empty()) continue;
        if (piece.front() == '+') piece.remove_prefix(1);
        // Nine digits stay below 1,000,000,000, so the sum fits even where long has 32 bits.
        if (piece.empty() || piece.size() > 9) continue;
        long value = 0;
        bool digits = true;
        for (const char c : piece) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            value = value * 10 + (c - '0');
        }
        if (digits) numbers.push_back(value);
    }
    // The bounds come before the casts because the chrono types store small integers: a month of
    // 257 might otherwise turn into a valid one. A zero month or day passes here and is refused by
    // ok() below.
    if (numbers.size() != 3 || numbers[0] > 32767 || numbers[1] > 12 || numbers[2] > 31)
        return std::nullopt;
    const std::chrono::year_month_day day{std::chrono::year(static_cast<int>(numbers[0])),
                                          std::chrono::month(static_cast<unsigned>(numbers[1])),
                                          std::chrono::day(static_cast<unsigned>(numbers[2]))};
    // Catches what the bounds let through, such as 30 February, or 29 February outside a leap
    // year.
    if (!day.ok()) return std::nullopt;
    return std::chrono::sys_seconds(std::chrono::sys_days(day)) + std::chrono::hours(12);
}

// Shortest text that reads back to the same number, as a tree of it would dump it: what JSON
// has no number for as the codec writes it, and a whole number with its point, so it still
// reads as a number with a fraction.
void printNumber(double x, std::string& out) {
    if (!std::isfinite(x)) {
        out += Codec<double>::encode(x).dump();
        return;
    }
    char text[32];
    // The shortest form of a double takes at most 24 characters, so the buffer is large enough and
    // only the end pointer is needed from the result.
    const auto end = std::to_chars(text, text + sizeof text, x).ptr;
    const std::size_t start = out.size();
    out.append(text, end);
    // The search begins at start because out already holds earlier text. A 51 is written as
    // "51.0", while "51.5" and "1e+20" contain a point or an exponent and stay as they are.
    if (out.find_first_not_of("-0123456789", start) == std::string::npos) out += ".0";
}

// One counter for the whole process, so that revisions made on different threads still differ.
std::atomic<std::uint64_t> lastRevision{0};

}  // namespace

// The old value comes back from fetch_add, so the first revision is 1 and 0 is not the first one
// handed out. Relaxed order is enough: only the number has to be unique, and no other data is
// published through it.
Trip::Revision::Revision() : value(lastRevision.fetch_add(1, std::memory_order_relaxed) + 1) {}

TripStop::TripStop(Uuid id_, std::string name_, Coordinate at, bool through_,
                   std::int64_t stayMinutes_, bool night_, std::optional<std::int64_t> leaveAt_)
    : id(id_),
      name(std::move(name_)),
      lat(at.lat),
      lon(at.lon),
      through(through_),
      stayMinutes(stayMinutes_),
      night(night_),
      leaveAt(leaveAt_) {}

// Covers the same fields that TripStop's defaulted == compares. A field mixed in here but left out
// of the comparison would let equal stops hash differently and break hashed containers.
std::size_t TripStopHash::operator()(const TripStop& s) const noexcept {
    std::size_t seed = std::hash<std::string>{}(s.id.text());
    mix(seed, std::hash<std::string>{}(s.name));
    mix(seed, hashNumber(s.lat));
    mix(seed, hashNumber(s.lon));
    mix(seed, s.through);
    mix(seed, std::hash<std::int64_t>{}(s.stayMinutes));
    mix(seed, s.night);
    // A stop without leaveAt mixes in a fixed value. Should a real leaveAt hash to the same value,
    // the two merely collide, and == still tells them apart.
    mix(seed, s.leaveAt ? std::hash<std::int64_t>{}(*s.leaveAt) : 0x5A5A);
    return seed;
}

// fromAt and toAt keep the stops' places exactly as they are now, so they do not follow a stop
// that is moved later. Only the line is rounded: a latitude of 51.123456 is stored there as
// 51.12346.
TripLeg::TripLeg(const TripStop& from_, const TripStop& to_, double metres_,
                 std::optional<double> seconds_, std::span<const Coordinate> points,
                 std::optional<std::string> map_)
    : from(from_.id),
      to(to_.id),
      fromAt{from_.lat, from_.lon},
      toAt{to_.lat, to_.lon},
      metres(metres_),
      seconds(seconds_),
      map(std::move(map_)) {
    line.reserve(points.size());
    for (const Coordinate& at : points) line.push_back({round5(at.lat), round5(at.lon)});
}

// Entries of another length are dropped, so the result may be shorter than line and an index into
// one need not fit the other.
std::vector<Coordinate> TripLeg::path() const {
    std::vector<Coordinate> points;
    points.reserve(line.size());
    for (const auto& entry : line) {
        if (entry.size() == 2) points.push_back({entry[0], entry[1]});
    }
    return points;
}

std::string TripDay::title() const { return from().name + " → " + to().name; }

// The revision is not in the list below, so its own default constructor runs and each trip built
// this way gets a fresh one.
Trip::Trip(Uuid id_, std::string name_, std::optional<std::string> firstDay_, std::int64_t leaveAt_,
           std::vector<TripStop> stops_, std::vector<TripLeg> legs_, SystemTime changed_)
    : id(id_),
      name(std::move(name_)),
      firstDay(std::move(firstDay_)),
      leaveAt(leaveAt_),
      stops(std::move(stops_)),
      legs(std::move(legs_)),
      // Floor, not truncation: a moment before 1970 keeps its own whole second too.
      changed(std::chrono::floor<std::chrono::seconds>(changed_)) {}

std::vector<TripDay> Trip::days() const { return DayCache::shared().days(*this); }

std::shared_ptr<const std::vector<TripDay>> Trip::sharedDays() const {
    return DayCache::shared().sharedDays(*this);
}

// The core answers with pairs of ids, which stopPairs turns into copies of this trip's stops. An
// empty result can mean that no leg is missing or that the call failed; only the log tells the two
// apart.
std::vector<std::pair<TripStop, TripStop>> Trip::missingLegs() const {
    try {
        return stopPairs(
            *this, Bridge::call<Json>("trip.missingLegs", {{"trip", printedArgument(*this)}}));
    } catch (const std::exception& e) {
        SharedCodeLog::failed("trip.missingLegs", e);
        return {};
    }
}

void Trip::dropStaleLegs() {
    try {
        const Json answer =
            Bridge::call<Json>("trip.dropStaleLegs", {{"trip", printedArgument(*this)}});
        // The legs are decoded into a local list first, so that a bad entry halfway through leaves
        // the trip's own legs untouched.
        std::vector<TripLeg> cleaned;
        try {
            cleaned =
                fields::required<std::vector<TripLeg>>(fields::object(answer, "Trip"), "legs");
        } catch (const Json::exception& e) {
            // An error of the JSON library is turned into a DecodingError here, so the handler
            // below logs an unreadable answer as such.
            throw DecodingError(e.what());
        }
        legs = std::move(cleaned);
    } catch (const std::exception& e) {
        SharedCodeLog::failed("trip.dropStaleLegs", e);
    }
}

double Trip::metres() const {
    double sum = 0;
    for (const TripDay& day : *sharedDays()) sum += day.metres;
    return sum;
}

// The sum starts at 0, so a trip with no days gives 0 and not none.
std::optional<double> Trip::drivingSeconds() const {
    double sum = 0;
    for (const TripDay& day : *sharedDays()) {
        if (!day.drivingSeconds) return std::nullopt;
        sum += *day.drivingSeconds;
    }
    return sum;
}

std::optional<SystemTime> Trip::date(std::int64_t ofDay) const {
    if (!firstDay) return std::nullopt;
    const auto first = noonSeconds(*firstDay);
    if (!first) return std::nullopt;
    // Far past any calendar: no day number may overflow the count of seconds.
    if (ofDay < -1'000'000 || ofDay > 1'000'000) return std::nullopt;
    // Day 1 is the first day itself, hence the minus one. With firstDay "2024-05-01", day 3 adds 2
    // * 86400 = 172800 seconds and gives noon on 3 May. Zero and negative numbers count back
    // before the first day. In UTC fixed steps of 86400 seconds stay on noon.
    return held(*first + std::chrono::seconds((ofDay - 1) * 86400));
}

std::optional<SystemTime> Trip::noon(std::string_view text) {
    const auto at = noonSeconds(text);
    if (!at) return std::nullopt;
    // A readable date can still give none here: "2300-01-01" is a proper date but lies past what a
    // count of nanoseconds holds.
    return held(*at);
}

std::vector<std::pair<TripStop, TripStop>> stopPairs(const Trip& trip, const Json& entries) {
    std::vector<std::pair<TripStop, TripStop>> pairs;
    // An answer that is not a list counts as having no pairs; nothing is thrown.
    if (!entries.is_array()) return pairs;
    // Scans the stops in trip order, so an id that occurs twice gives the earlier stop. The
    // pointer stays valid because the trip is not changed while the pairs are built.
    const auto find = [&](const Json& id) -> const TripStop* {
        if (!id.is_string()) return nullptr;
        const auto parsed = Uuid::parse(id.get_ref<const std::string&>());
        if (!parsed) return nullptr;
        for (const TripStop& stop : trip.stops) {
            if (stop.id == *parsed) return &stop;
        }
        return nullptr;
    };
    for (const Json& entry : entries) {
        if (!entry.is_array() || entry.size() != 2) continue;
        const TripStop* from = find(entry[0]);
        const TripStop* to = find(entry[1]);
        if (from && to) pairs.emplace_back(*from, *to);
    }
    return pairs;
}

Json Codec<RouteChoice>::encode(RouteChoice choice) {
    return choice == RouteChoice::shorter ? "shorter" : "faster";
}

// A value that is not a string equals neither text, so null or a number also ends in the error
// below.
RouteChoice Codec<RouteChoice>::decode(const Json& value) {
    if (value == "faster") return RouteChoice::faster;
    if (value == "shorter") return RouteChoice::shorter;
    throw DecodingError("unknown variant " + value.dump() + ", expected `faster` or `shorter`");
}

Json Codec<TripStop>::encode(const TripStop& s) {
    Json o = Json::object();
    fields::put(o, "id", s.id);
    fields::put(o, "name", s.name);
    fields::put(o, "lat", s.lat);
    fields::put(o, "lon", s.lon);
    fields::put(o, "through", s.through);
    fields::put(o, "stayMinutes", s.stayMinutes);
    fields::put(o, "night", s.night);
    fields::put(o, "leaveAt", s.leaveAt);
    return o;
}

TripStop Codec<TripStop>::decode(const Json& value) {
    const Json& o = fields::object(value, "TripStop");
    TripStop s;
    s.id = fields::required<Uuid>(o, "id");
    s.name = fields::required<std::string>(o, "name");
    s.lat = fields::required<double>(o, "lat");
    s.lon = fields::required<double>(o, "lon");
    s.through = fields::required<bool>(o, "through");
    s.stayMinutes = fields::required<std::int64_t>(o, "stayMinutes");
    s.night = fields::required<bool>(o, "night");
    // The only field of a stop that may be absent; a stop without it sets no leaving time of its
    // own.
    s.leaveAt = fields::optional<std::int64_t>(o, "leaveAt");
    return s;
}

Json Codec<TripLeg>::encode(const TripLeg& l) {
    Json o = Json::object();
    fields::put(o, "from", l.from);
    fields::put(o, "to", l.to);
    fields::put(o, "fromAt", l.fromAt);
    fields::put(o, "toAt", l.toAt);
    fields::put(o, "metres", l.metres);
    fields::put(o, "seconds", l.seconds);
    fields::put(o, "line", l.line);
    fields::put(o, "map", l.map);
    fields::put(o, "route", l.route);
    return o;
}

TripLeg Codec<TripLeg>::decode(const Json& value) {
    const Json& o = fields::object(value, "TripLeg");
    TripLeg l;
    l.from = fields::required<Uuid>(o, "from");
    l.to = fields::required<Uuid>(o, "to");
    l.fromAt = fields::required<std::vector<double>>(o, "fromAt");
    l.toAt = fields::required<std::vector<double>>(o, "toAt");
    l.metres = fields::required<double>(o, "metres");
    l.seconds = fields::optional<double>(o, "seconds");
    // Entries are kept with whatever length they have; path() and lined() pick out the pairs
    // later.
    l.line = fields::required<std::vector<std::vector<double>>>(o, "line");
    l.map = fields::optional<std::string>(o, "map");
    l.route = fields::optional<RouteChoice>(o, "route");
    return l;
}

Json Codec<Trip>::encode(const Trip& t) {
    Json o = Json::object();
    fields::put(o, "id", t.id);
    fields::put(o, "name", t.name);
    fields::put(o, "firstDay", t.firstDay);
    fields::put(o, "leaveAt", t.leaveAt);
    fields::put(o, "stops", t.stops);
    fields::put(o, "legs", t.legs);
    fields::put(o, "changed", t.changed);
    fields::put(o, "route", t.route);
    return o;
}

Trip Codec<Trip>::decode(const Json& value) {
    const Json& o = fields::object(value, "Trip");
    // Making the trip takes a new revision, so reading the same text twice gives two trips that
    // compare equal but carry different revisions.
    Trip t;
    t.id = fields::required<Uuid>(o, "id");
    t.name = fields::required<std::string>(o, "name");
    t.firstDay = fields::optional<std::string>(o, "firstDay");
    t.leaveAt = fields::required<std::int64_t>(o, "leaveAt");
    t.stops = fields::required<std::vector<TripStop>>(o, "stops");
    t.legs = fields::required<std::vector<TripLeg>>(o, "legs");
    t.changed = fields::required<SystemTime>(o, "changed");
    t.route = fields::optional<RouteChoice>(o, "route");
    return t;
}

namespace {

// The leg without its line, so that its few fields go through a tree and the many points not.
TripLeg bareLeg(const TripLeg& l) {
    // Every field but line has to be copied here. One that is added to TripLeg and its codec but
    // forgotten here would be printed with its default value by both leg printers.
    TripLeg bare;
    bare.from = l.from;
    bare.to = l.to;
    bare.fromAt = l.fromAt;
    bare.toAt = l.toAt;
    bare.metres = l.metres;
    bare.seconds = l.seconds;
    bare.map = l.map;
    bare.route = l.route;
    return bare;
}

// The trip's text with each leg appended by `printOne`, the rest encoded without the legs.
template <typename PrintLeg>
void printTrip(const Trip& t, std::string& out, PrintLeg printOne) {
    std::string text = Codec<Trip>::encode(withoutLegs(t)).dump();
    const std::string empty = "\"legs\":[]";
    // The search relies on dump() writing no spaces. A name that contains this text cannot match,
    // because quotes inside a JSON string are written with a backslash before them.
    const std::size_t at = text.find(empty);
    // Copies up to and including the opening bracket. The pattern has 9 characters, so if it
    // begins at 20 the cut falls at 28, right before the closing bracket. The last append of the
    // function resumes there, and a trip without legs comes out as an empty list again.
    out.append(text, 0, at + empty.size() - 1);
    for (std::size_t i = 0; i < t.legs.size(); ++i) {
        if (i > 0) out += ',';
        printOne(t.legs[i], out);
    }
    out.append(text, at + empty.size() - 1);
}

}  // namespace

// The field list has to follow Trip's, or printTrip loses what is missing here. Copying field by
// field avoids duplicating every leg's line only to throw it away. The head gets a revision of its
// own, which does not matter for printing, as the codec does not write revisions.
Trip withoutLegs(const Trip& t) {
    Trip head;
    head.id = t.id;
    head.name = t.name;
    head.firstDay = t.firstDay;
    head.leaveAt = t.leaveAt;
    head.stops = t.stops;
    head.changed = t.changed;
    head.route = t.route;
    return head;
}

// Works like printTrip one level down: the few plain fields go through a tree, the text is cut
// inside the empty line list, and the points are written straight into the gap. Entries of any
// length are printed as they stand, so nothing stored is lost.
void printLeg(const TripLeg& l, std::string& out) {
    const Json head = Codec<TripLeg>::encode(bareLeg(l));
    std::string text = head.dump();
    const std::string empty = "\"line\":[]";
    const std::size_t at = text.find(empty);
    out.append(text, 0, at + empty.size() - 1);
    for (std::size_t i = 0; i < l.line.size(); ++i) {
        if (i > 0) out += ',';
        out += '[';
        const auto& entry = l.line[i];
        for (std::size_t k = 0; k < entry.size(); ++k) {
            if (k > 0) out += ',';
            printNumber(entry[k], out);
        }
        out += ']';
    }
    out.append(text, at + empty.size() - 1);
}

void Codec<Trip>::print(const Trip& t, std::string& out) { printTrip(t, out, printLeg); }

Argument printedArgument(const Trip& trip) {
    return Argument::printedBy([&trip](std::string& out) { Codec<Trip>::print(trip, out); });
}

std::string lineKey(const TripLeg& leg) {
    // Each number's bits and each entry's length, mixed a word at a time: a long line is hashed
    // on every edit, so this must cost far less than printing it.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ leg.line.size();
    // Each word is folded into the running state, which is then rotated by 29 bits (29 + 35 = 64)
    // and multiplied. The rotation brings high bits down where the multiplication can spread them
    // again, and the carried state makes the order of words count.
    const auto add = [&h](std::uint64_t word) {
        h ^= word * 0xFF51AFD7ED558CCDull;
        h = (h << 29 | h >> 35) * 0xC4CEB9FE1A85EC53ull;
    };
    for (const auto& entry : leg.line) {
        // The length marks where an entry begins. Without it [[1,2],[3]] and [[1],[2,3]] would
        // feed in the same words.
        add(entry.size());
        for (const double x : entry) add(std::bit_cast<std::uint64_t>(x));
    }
    h ^= h >> 33;
    char text[17];
    // Filled from the right with the lowest four bits each time, so leading zeros are kept: a
    // value of 0x1F ends as fourteen zeros and "1F". No terminator is written, which is why the
    // string below is given its length.
    for (int i = 15; i >= 0; --i, h >>= 4) text[i] = "0123456789ABCDEF"[h & 15];
    return std::string(text, 16);
}

namespace {

void printLegWithoutLine(const TripLeg& l, std::string& out) {
    Json head = Codec<TripLeg>::encode(bareLeg(l));
    head.erase("line");
    // The key must come from the full leg; bareLeg has already left the points out, so its line
    // would give the same key for every leg.
    head["lineKey"] = lineKey(l);
    out += head.dump();
}

}  // namespace

Argument printedWithoutLines(const Trip& trip) {
    return Argument::printedBy(
        [&trip](std::string& out) { printTrip(trip, out, printLegWithoutLine); });
}

namespace {

std::vector<std::optional<std::size_t>> stretchesOf(const Json& day, std::size_t visitCount,
                                                    std::size_t legCount) {
    const auto found = day.find("stretches");
    if (found == day.end()) throw DecodingError("missing field `stretches`");
    if (!found->is_array()) throw DecodingError("stretches: expected a list");
    // Three visits have two stretches between them. Adding one on the left avoids subtracting from
    // a count of zero, which would wrap, and so a day without visits is always refused. lined()
    // depends on this check when it reads visits[i + 1].
    if (found->size() + 1 != visitCount)
        throw DecodingError("stretches: not one for each pair of visits");
    std::vector<std::optional<std::size_t>> stretches;
    stretches.reserve(found->size());
    for (const Json& at : *found) {
        // A null stands for a straight stretch with no leg behind it; lined() draws it between the
        // two visits' stops.
        if (at.is_null()) {
            stretches.emplace_back(std::nullopt);
            continue;
        }
        // With three legs, 0 to 2 pass, while 3, -1 and 1.0 are refused. lined() uses these places
        // without checking them again.
        if (!at.is_number_unsigned() || at.get<std::uint64_t>() >= legCount)
            throw DecodingError("stretches: not a leg of the trip: " + at.dump());
        stretches.emplace_back(static_cast<std::size_t>(at.get<std::uint64_t>()));
    }
    return stretches;
}

// The days of an answer, each decoded by `decodeDay` from its object, and the legs that make
// each stretch between its visits.
template <typename DecodeDay>
DaysToLine readDays(const Json& answer, std::size_t legCount, DecodeDay decodeDay) {
    if (!answer.is_array()) throw DecodingError("days: expected a list");
    DaysToLine out;
    out.days.reserve(answer.size());
    out.stretches.reserve(answer.size());
    for (const Json& item : answer) {
        const Json& o = fields::object(item, "TripDay");
        TripDay day = decodeDay(o);
        // Must come before the move below, which would leave day.visits empty. Both lists grow by
        // one per day, so days[d] and stretches[d] belong together.
        out.stretches.push_back(stretchesOf(o, day.visits.size(), legCount));
        out.days.push_back(std::move(day));
    }
    return out;
}

}  // namespace

DaysToLine DaysToLine::readIndexed(const Json& answer, const std::vector<TripStop>& stops,
                                   std::size_t legCount) {
    return readDays(answer, legCount, [&stops](const Json& o) {
        TripDay day;
        day.number = fields::required<std::int64_t>(o, "number");
        const auto visits = o.find("visits");
        if (visits == o.end()) throw DecodingError("missing field `visits`");
        if (!visits->is_array()) throw DecodingError("visits: expected a list");
        day.visits.reserve(visits->size());
        for (const Json& visit : *visits) {
            // The tests run from left to right and each relies on the ones before: the shape is
            // known before an element is read, and the type before the number is taken.
            if (!visit.is_array() || visit.size() != 3 || !visit[0].is_number_unsigned() ||
                visit[0].get<std::uint64_t>() >= stops.size())
                throw DecodingError("visits: not a stop of the trip: " + visit.dump());
            // A visit is the stop's place, the arrival and the departure: [2, 540, 600] means
            // stops[2], reached at 9:00 and left at 10:00. The stop is copied, so the day does not
            // depend on the list afterwards.
            day.visits.push_back({stops[visit[0].get<std::size_t>()],
                                  Codec<std::optional<std::int64_t>>::decode(visit[1]),
                                  Codec<std::optional<std::int64_t>>::decode(visit[2])});
        }
        day.metres = fields::required<double>(o, "metres");
        day.drivingSeconds = fields::optional<double>(o, "drivingSeconds");
        day.alongRoads = fields::required<bool>(o, "alongRoads");
        day.complete = fields::required<bool>(o, "complete");
        return day;
    });
}

DaysToLine DaysToLine::read(const Json& answer, std::size_t legCount) {
    return readDays(answer, legCount, [](const Json& o) {
        // Checked before decoding, so that an answer without stretches is reported for that and
        // not for some later field.
        if (o.find("stretches") == o.end()) throw DecodingError("missing field `stretches`");
        Json head = o;
        head.erase("stretches");
        // Codec<TripDay> insists on a line, so an empty one is put in to satisfy it; lined() fills
        // the real points in afterwards.
        head["line"] = Json::array();
        return Codec<TripDay>::decode(head);
    });
}

// Consumes the object: the days are moved out at the end, so this can be called once. legs must
// have at least as many entries as the legCount given when reading, in the same order, since the
// places are used directly.
std::vector<TripDay> DaysToLine::lined(const std::vector<TripLeg>& legs) && {
    for (std::size_t d = 0; d < days.size(); ++d) {
        TripDay& day = days[d];
        std::vector<Coordinate>& line = day.line;
        std::size_t size = 0;
        // Room for the largest possible line; points left out at the joins and entries that are
        // not pairs only make it shorter.
        for (const auto& at : stretches[d]) size += at ? legs[*at].line.size() : 2;
        line.reserve(size);
        // Drops a point only where a stretch begins on the very spot where the last one ended:
        // (1,1),(2,2) followed by (2,2),(3,3) gives three points. The comparison is exact, so ends
        // that differ in a late decimal are both kept, as are repeats within a leg.
        const auto add = [&line](Coordinate point, bool first) {
            if (first && !line.empty() && line.back().lat == point.lat &&
                line.back().lon == point.lon)
                return;
            line.push_back(point);
        };
        for (std::size_t i = 0; i < stretches[d].size(); ++i) {
            if (const auto& at = stretches[d][i]) {
                bool first = true;
                for (const auto& entry : legs[*at].line) {
                    if (entry.size() != 2) continue;
                    add({entry[0], entry[1]}, first);
                    // Reached only after a pair was offered, so a skipped entry at the start does
                    // not use up the check for a repeated point.
                    first = false;
                }
            } else {
                add(day.visits[i].stop.coordinate(), true);
                // Passed as not first, so two visits at the same place still give both points of
                // their stretch.
                add(day.visits[i + 1].stop.coordinate(), false);
            }
        }
    }
    // days is a member and not a local, so without the move the whole list would be copied.
    return std::move(days);
}

std::vector<TripDay> daysWithoutLines(const Json& answer, const std::vector<TripLeg>& legs) {
    // The same legs supply the limit for the check and the points for the lines, so each place
    // accepted by read is valid in lined.
    return DaysToLine::read(answer, legs.size()).lined(legs);
}

TripDay::Visit Codec<TripDay::Visit>::decode(const Json& value) {
    const Json& o = fields::object(value, "Visit");
    return {fields::required<TripStop>(o, "stop"), fields::optional<std::int64_t>(o, "arrive"),
            fields::optional<std::int64_t>(o, "leave")};
}

TripDay Codec<TripDay>::decode(const Json& value) {
    const Json& o = fields::object(value, "TripDay");
    TripDay d;
    d.number = fields::required<std::int64_t>(o, "number");
    d.visits = fields::required<std::vector<TripDay::Visit>>(o, "visits");
    d.metres = fields::required<double>(o, "metres");
    d.drivingSeconds = fields::optional<double>(o, "drivingSeconds");
    const auto found = o.find("line");
    if (found == o.end()) throw DecodingError("missing field `line`");
    if (!found->is_array()) throw DecodingError("line: expected a list");
    d.line.reserve(found->size());
    // Read in place: a day's line may hold many points, and only the pairs are kept.
    for (const Json& entry : *found) {
        // An entry that is no list fails the whole day, while a list of another length is merely
        // passed over.
        if (!entry.is_array()) throw DecodingError("line: expected a list of numbers");
        if (entry.size() != 2) continue;
        d.line.push_back({Codec<double>::decode(entry[0]), Codec<double>::decode(entry[1])});
    }
    d.alongRoads = fields::required<bool>(o, "alongRoads");
    d.complete = fields::required<bool>(o, "complete");
    return d;
}

}  // namespace pathwright::kit
