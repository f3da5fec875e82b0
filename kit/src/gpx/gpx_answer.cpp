// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/gpx_answer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "base/utf8.h"

namespace pathwright::kit {

namespace {

// Where the reader stands: which record's object or list it is in.
enum class In {
    answer,
    file,
    waypoints,
    waypoint,
    routes,
    route,
    routePoints,
    routePoint,
    calculated,
    tracks,
    track,
    trackPoints,
    trackPoint,
    coordinate,
    kept,
};

// Keys of the records whose values are read; anything else is skipped.
enum class Key {
    none,
    file,
    failure,
    message,
    creator,
    waypoints,
    routes,
    tracks,
    coordinate,
    name,
    desc,
    sym,
    points,
    explicitKinds,
    kind,
    calculated,
    time,
    lat,
    lon,
    kept,
};

// Bits of the keys a record requires, as the tree codecs require them.
constexpr unsigned bit(Key k) { return 1u << static_cast<unsigned>(k); }

class AnswerReader final : public Json::json_sax_t {
  public:
    GPXReadAnswer answer;

    AnswerReader() = default;
    // Each track's points taken into a list of their count at once: grown as they came, the
    // list of a long track was copied as it doubled and held twice at the end.
    AnswerReader(std::span<const std::size_t> pointsOfTracks, std::size_t textBytes)
        : reserve_(pointsOfTracks), mostPoints_(textBytes / leastPointBytes) {}

    bool null() override {
        if (stack_.empty()) return false;
        if (skipping()) return skipped();
        switch (key_) {
            case Key::failure:
            case Key::message:
            case Key::creator:
            case Key::desc:
            case Key::sym:
            case Key::time:
                return took();
            case Key::name:
                return top() == In::trackPoint && took();  // a track point's name is optional
            case Key::file:
                return took();
            default:
                return false;
        }
    }
    bool boolean(bool value) override {
        if (stack_.empty()) return false;
        if (skipping()) return skipped();
        if (top() != In::route || key_ != Key::explicitKinds) return false;
        route().explicitKinds = value;
        return took();
    }
    bool number_integer(std::int64_t value) override {
        if (!stack_.empty() && skip_ == 0 && top() == In::kept) {
            if (value < 0) return false;
            return number_unsigned(static_cast<std::uint64_t>(value));
        }
        return number(static_cast<double>(value));
    }
    bool number_unsigned(std::uint64_t value) override {
        if (!stack_.empty() && skip_ == 0 && top() == In::kept) {
            answer.kept.push_back(value);
            return true;
        }
        return number(static_cast<double>(value));
    }
    bool number_float(double value, const std::string&) override { return number(value); }
    bool string(std::string& value) override {
        if (stack_.empty()) return false;
        if (skipping()) return skipped();
        switch (top()) {
            case In::answer:
                if (key_ == Key::failure)
                    answer.failure = std::move(value);
                else if (key_ == Key::message)
                    answer.message = std::move(value);
                else
                    return false;
                return took();
            case In::file:
                if (key_ != Key::creator) return false;
                file().creator = std::move(value);
                return took();
            case In::waypoint: {
                Waypoint& w = file().waypoints.back();
                if (key_ == Key::name)
                    w.name = std::move(value);
                else if (key_ == Key::desc)
                    w.desc = std::move(value);
                else if (key_ == Key::sym)
                    w.sym = std::move(value);
                else
                    return false;
                return took();
            }
            case In::route:
                if (key_ != Key::name) return false;
                route().name = std::move(value);
                return took();
            case In::routePoint: {
                RoutePoint& p = route().points.back();
                if (key_ == Key::name) {
                    p.name = std::move(value);
                } else if (key_ == Key::kind) {
                    const auto kind = routePointKind(value);
                    if (!kind) return false;
                    p.kind = *kind;
                } else {
                    return false;
                }
                return took();
            }
            case In::track:
                if (key_ != Key::name) return false;
                track().name = std::move(value);
                return took();
            case In::trackPoint:
                if (key_ != Key::name) return false;
                track().points.back().name = std::move(value);
                return took();
            case In::coordinate: {
                // The encoder writes the numbers it cannot write as JSON numbers as texts.
                double v;
                if (value == "inf")
                    v = std::numeric_limits<double>::infinity();
                else if (value == "-inf")
                    v = -std::numeric_limits<double>::infinity();
                else if (value == "nan")
                    v = std::numeric_limits<double>::quiet_NaN();
                else
                    return false;
                return number(v);
            }
            default:
                return false;
        }
    }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override {
        if (stack_.empty()) return open(In::answer);
        if (skipping()) return skipped(1);
        switch (top()) {
            case In::answer:
                if (key_ != Key::file) return false;
                answer.file.emplace();
                return open(In::file);
            case In::waypoints:
                file().waypoints.emplace_back();
                return open(In::waypoint);
            case In::routes:
                file().routes.emplace_back();
                return open(In::route);
            case In::routePoints:
                route().points.emplace_back();
                return open(In::routePoint);
            case In::tracks:
                file().tracks.emplace_back();
                return open(In::track);
            case In::trackPoints:
                track().points.emplace_back();
                return open(In::trackPoint);
            case In::calculated:
                route().points.back().calculated.emplace_back();
                return open(In::coordinate);
            case In::waypoint:
            case In::routePoint:
            case In::trackPoint:
                if (key_ != Key::coordinate) return false;
                return open(In::coordinate);
            default:
                return false;
        }
    }
    bool end_object() override {
        if (skip_ > 0) return skipped(-1);
        return close();
    }
    bool start_array(std::size_t) override {
        if (stack_.empty()) return false;
        if (skipping()) return skipped(1);
        switch (top()) {
            case In::answer:
                return key_ == Key::kept && open(In::kept);
            case In::file:
                if (key_ == Key::waypoints) return open(In::waypoints);
                if (key_ == Key::routes) return open(In::routes);
                if (key_ == Key::tracks) return open(In::tracks);
                return false;
            case In::route:
                return key_ == Key::points && open(In::routePoints);
            case In::routePoint:
                return key_ == Key::calculated && open(In::calculated);
            case In::track:
                if (key_ != Key::points) return false;
                if (const std::size_t at = file().tracks.size() - 1; at < reserve_.size())
                    track().points.reserve(std::min(reserve_[at], mostPoints_));
                return open(In::trackPoints);
            default:
                return false;
        }
    }
    bool end_array() override {
        if (skip_ > 0) return skipped(-1);
        return close();
    }
    bool key(std::string& name) override {
        if (skip_ > 0) return true;
        key_ = keyOf(name);
        if (key_ == Key::none) return true;
        // A record's own keys; the same name elsewhere is skipped like any unknown key.
        if ((known(top()) & bit(key_)) == 0) key_ = Key::none;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    /// At the items of a list of track points, outside anything skipped.
    bool inTrackPoints() const { return !stack_.empty() && skip_ == 0 && top() == In::trackPoints; }
    /// A whole point read past the events, as they would have made it.
    void addTrackPoint(TrackPoint&& point) { track().points.push_back(std::move(point)); }

  private:
    struct Level {
        In in;
        unsigned seen = 0;  // bits of the keys read
    };

    static Key keyOf(std::string_view name) {
        static constexpr std::pair<std::string_view, Key> keys[] = {
            {"file", Key::file},
            {"failure", Key::failure},
            {"message", Key::message},
            {"creator", Key::creator},
            {"waypoints", Key::waypoints},
            {"routes", Key::routes},
            {"tracks", Key::tracks},
            {"coordinate", Key::coordinate},
            {"name", Key::name},
            {"desc", Key::desc},
            {"sym", Key::sym},
            {"points", Key::points},
            {"explicitKinds", Key::explicitKinds},
            {"kind", Key::kind},
            {"calculated", Key::calculated},
            {"time", Key::time},
            {"lat", Key::lat},
            {"lon", Key::lon},
            {"kept", Key::kept},
        };
        for (const auto& [text, k] : keys) {
            if (text == name) return k;
        }
        return Key::none;
    }
    // The keys each record reads.
    static unsigned known(In in) {
        switch (in) {
            case In::answer:
                return bit(Key::file) | bit(Key::failure) | bit(Key::message) | bit(Key::kept);
            case In::file:
                return bit(Key::creator) | required(in);
            case In::waypoint:
                return required(in) | bit(Key::desc) | bit(Key::sym);
            case In::trackPoint:
                return required(in) | bit(Key::name) | bit(Key::time);
            default:
                return required(in);
        }
    }
    // The keys a record must hold.
    static unsigned required(In in) {
        switch (in) {
            case In::file:
                return bit(Key::waypoints) | bit(Key::routes) | bit(Key::tracks);
            case In::waypoint:
                return bit(Key::coordinate) | bit(Key::name);
            case In::route:
                return bit(Key::name) | bit(Key::points) | bit(Key::explicitKinds);
            case In::routePoint:
                return bit(Key::coordinate) | bit(Key::name) | bit(Key::kind) |
                       bit(Key::calculated);
            case In::track:
                return bit(Key::name) | bit(Key::points);
            case In::trackPoint:
                return bit(Key::coordinate);
            case In::coordinate:
                return bit(Key::lat) | bit(Key::lon);
            default:
                return 0;
        }
    }

    In top() const { return stack_.back().in; }
    static bool isList(In in) {
        return in == In::waypoints || in == In::routes || in == In::routePoints ||
               in == In::calculated || in == In::tracks || in == In::trackPoints || in == In::kept;
    }
    // Within a value skipped whole, or at the value of a key no record here reads.
    bool skipping() const { return skip_ > 0 || (!isList(top()) && key_ == Key::none); }
    GPXFile& file() { return *answer.file; }
    Route& route() { return file().routes.back(); }
    Track& track() { return file().tracks.back(); }

    bool number(double value) {
        if (stack_.empty()) return false;
        if (skipping()) return skipped();
        if (top() == In::coordinate) {
            Coordinate& c = coordinate();
            if (key_ == Key::lat)
                c.lat = value;
            else if (key_ == Key::lon)
                c.lon = value;
            else
                return false;
            return took();
        }
        if (top() == In::trackPoint && key_ == Key::time) {
            track().points.back().time = instantFromSeconds(value);
            return took();
        }
        return false;
    }
    // The coordinate being read: of the last point or waypoint of the record below.
    Coordinate& coordinate() {
        switch (stack_[stack_.size() - 2].in) {
            case In::waypoint:
                return file().waypoints.back().coordinate;
            case In::routePoint:
                return route().points.back().coordinate;
            case In::trackPoint:
                return track().points.back().coordinate;
            default:
                return route().points.back().calculated.back();
        }
    }

    // A value of a key the record reads was taken.
    // A key given twice is left to the tree, which keeps the last.
    bool took() {
        if (stack_.back().seen & bit(key_)) return false;
        stack_.back().seen |= bit(key_);
        key_ = Key::none;
        return true;
    }
    // A scalar of an unknown key, or a nesting step within a skipped value.
    bool skipped(int depth = 0) {
        skip_ += depth;
        if (skip_ == 0) key_ = Key::none;
        return true;
    }
    bool open(In in) {
        if (!stack_.empty() && key_ != Key::none) {
            if (stack_.back().seen & bit(key_)) return false;
            stack_.back().seen |= bit(key_);
        }
        stack_.push_back({in});
        key_ = Key::none;
        return true;
    }
    bool close() {
        const Level level = stack_.back();
        if ((level.seen & required(level.in)) != required(level.in)) return false;
        stack_.pop_back();
        key_ = Key::none;
        return true;
    }

    // The shortest text of a track point: {"coordinate":{"lat":0,"lon":0}}.
    static constexpr std::size_t leastPointBytes = 32;

    std::vector<Level> stack_;
    Key key_ = Key::none;
    int skip_ = 0;
    std::span<const std::size_t> reserve_;
    std::size_t mostPoints_ = 0;
};

// The core's answer as nlohmann's lexer reads it, with the same events in the same order, at
// several times its pace: most of a file's read through the kit was that lexer. It is unsure at
// anything it does not take for certain the same way (a Unicode escape, bytes that are no
// UTF-8, a number it cannot convert exactly as strtod does, a syntax fault), and the answer is
// then read again by nlohmann's own.
class AnswerLexer {
  public:
    enum class Outcome { read, refused, unsure };  // refused: the reader said no to an event

    AnswerLexer(std::string_view text, AnswerReader& sax) : s_(text), sax_(sax) {}

    Outcome run() {
        space();
        const Outcome got = value(0);
        if (got != Outcome::read) return got;
        space();
        return p_ == s_.size() ? Outcome::read : Outcome::unsure;
    }

  private:
    static constexpr int mostDepth = 256;

    bool at(char c) const { return p_ < s_.size() && s_[p_] == c; }
    void space() {
        while (p_ < s_.size() &&
               (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t'))
            ++p_;
    }
    static Outcome given(bool taken) { return taken ? Outcome::read : Outcome::refused; }

    Outcome value(int depth) {
        if (p_ >= s_.size()) return Outcome::unsure;
        switch (s_[p_]) {
            case '{':
                return object(depth);
            case '[':
                return array(depth);
            case '"':
                if (!string()) return Outcome::unsure;
                return given(sax_.string(text_));
            case 't':
                if (!word("true")) return Outcome::unsure;
                return given(sax_.boolean(true));
            case 'f':
                if (!word("false")) return Outcome::unsure;
                return given(sax_.boolean(false));
            case 'n':
                if (!word("null")) return Outcome::unsure;
                return given(sax_.null());
            default:
                return number();
        }
    }

    Outcome object(int depth) {
        if (depth >= mostDepth) return Outcome::unsure;
        ++p_;
        if (!sax_.start_object(static_cast<std::size_t>(-1))) return Outcome::refused;
        return items(
            '}',
            [&] {
                if (!at('"') || !string()) return Outcome::unsure;
                if (!sax_.key(text_)) return Outcome::refused;
                space();
                if (!at(':')) return Outcome::unsure;
                ++p_;
                space();
                return value(depth + 1);
            },
            [&] { return sax_.end_object(); });
    }

    Outcome array(int depth) {
        if (depth >= mostDepth) return Outcome::unsure;
        ++p_;
        if (!sax_.start_array(static_cast<std::size_t>(-1))) return Outcome::refused;
        // A track log is almost all points: each of the form the core prints is read at once.
        if (sax_.inTrackPoints())
            return items(
                ']', [&] { return trackPoint() ? Outcome::read : value(depth + 1); },
                [&] { return sax_.end_array(); });
        return items(
            ']', [&] { return value(depth + 1); }, [&] { return sax_.end_array(); });
    }

    bool literal(std::string_view text) {
        if (s_.substr(p_, text.size()) != text) return false;
        p_ += text.size();
        return true;
    }

    // A point as the core prints it, {"coordinate":{"lat":..,"lon":..}} with a "name" and a "time"
    // after it or not, into the reader as its events would make it; false with nothing read for
    // any other form, which the events then read.
    bool trackPoint() {
        const std::size_t from = p_;
        if (TrackPoint point; pointAt(point)) {
            sax_.addTrackPoint(std::move(point));
            return true;
        }
        p_ = from;
        return false;
    }

    bool pointAt(TrackPoint& point) {
        if (!literal("{\"coordinate\":{\"lat\":") || !numberValue(point.coordinate.lat) ||
            !literal(",\"lon\":") || !numberValue(point.coordinate.lon) || !literal("}"))
            return false;
        if (literal(",\"name\":")) {
            if (!at('"') || !string()) return false;
            point.name = text_;
        }
        if (literal(",\"time\":")) {
            double seconds = 0;
            if (!numberValue(seconds)) return false;
            point.time = instantFromSeconds(seconds);
        }
        return literal("}");
    }

    // The members of an object or the items of an array after its opening, each read by `one`,
    // up to `close`, whose event `end` gives.
    template <class One, class End>
    Outcome items(char close, const One& one, const End& end) {
        space();
        if (at(close)) {
            ++p_;
            return given(end());
        }
        for (;;) {
            if (const Outcome got = one(); got != Outcome::read) return got;
            space();
            if (at(',')) {
                ++p_;
                space();
                continue;
            }
            if (!at(close)) return Outcome::unsure;
            ++p_;
            return given(end());
        }
    }

    bool word(std::string_view w) {
        if (s_.substr(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }

    // The string at p_ (its opening quote) into text_.
    bool string() {
        ++p_;
        text_.clear();
        bool high = false;
        for (;;) {
            std::size_t run = p_;
            while (run < s_.size()) {
                const auto c = static_cast<unsigned char>(s_[run]);
                if (c == '"' || c == '\\' || c < 0x20) break;
                high = high || c >= 0x80;
                ++run;
            }
            text_.append(s_.data() + p_, run - p_);
            p_ = run;
            if (p_ >= s_.size()) return false;
            const char c = s_[p_];
            if (c == '"') {
                ++p_;
                return !high || !base::utf8::firstFault(text_);
            }
            if (c != '\\' || p_ + 1 >= s_.size()) return false;
            char plain;
            switch (s_[p_ + 1]) {
                case '"':
                    plain = '"';
                    break;
                case '\\':
                    plain = '\\';
                    break;
                case '/':
                    plain = '/';
                    break;
                case 'b':
                    plain = '\b';
                    break;
                case 'f':
                    plain = '\f';
                    break;
                case 'n':
                    plain = '\n';
                    break;
                case 'r':
                    plain = '\r';
                    break;
                case 't':
                    plain = '\t';
                    break;
                default:
                    return false;  // a Unicode escape, and what is no escape
            }
            text_.push_back(plain);
            p_ += 2;
        }
    }

    // A number as number() reads it and the reader takes it, as a double; false where number()
    // would be unsure.
    bool numberValue(double& out) {
        Scanned scanned;
        if (!scan(scanned)) return false;
        if (scanned.kind == Scanned::Kind::negative) {
            out = static_cast<double>(scanned.negative);
            return true;
        }
        if (scanned.kind == Scanned::Kind::positive) {
            out = static_cast<double>(scanned.positive);
            return true;
        }
        out = scanned.real;
        return true;
    }

    // A number token by JSON's grammar, then its value as nlohmann takes it: an integer that
    // fits its 64 bits as that integer, anything else as the double strtod gives.
    Outcome number() {
        const std::size_t from = p_;
        Scanned scanned;
        if (!scan(scanned)) return Outcome::unsure;
        switch (scanned.kind) {
            case Scanned::Kind::negative:
                return given(sax_.number_integer(scanned.negative));
            case Scanned::Kind::positive:
                return given(sax_.number_unsigned(scanned.positive));
            case Scanned::Kind::real:
                break;
        }
        text_.assign(s_.data() + from, s_.data() + p_);
        return given(sax_.number_float(scanned.real, text_));
    }

    struct Scanned {
        enum class Kind { negative, positive, real } kind = Kind::real;
        std::int64_t negative = 0;
        std::uint64_t positive = 0;
        double real = 0;
    };

    // The number token at p_, past it; false where the value is not certain.
    bool scan(Scanned& out) {
        const std::size_t from = p_;
        const auto digit = [this] { return p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9'; };
        const bool negative = at('-');
        if (negative) ++p_;
        if (at('0')) {
            ++p_;
        } else if (digit()) {
            while (digit()) ++p_;
        } else {
            return false;
        }
        bool integer = true;
        if (at('.')) {
            integer = false;
            ++p_;
            if (!digit()) return false;
            while (digit()) ++p_;
        }
        if (at('e') || at('E')) {
            integer = false;
            ++p_;
            if (at('+') || at('-')) ++p_;
            if (!digit()) return false;
            while (digit()) ++p_;
        }
        const char* const first = s_.data() + from;
        const char* const last = s_.data() + p_;
        if (integer) {
            if (negative) {
                if (const auto r = std::from_chars(first, last, out.negative);
                    r.ec == std::errc{}) {
                    out.kind = Scanned::Kind::negative;
                    return true;
                }
            } else {
                if (const auto r = std::from_chars(first, last, out.positive);
                    r.ec == std::errc{}) {
                    out.kind = Scanned::Kind::positive;
                    return true;
                }
            }
        }
        const auto r = std::from_chars(first, last, out.real);
        out.kind = Scanned::Kind::real;
        // Out of range, strtod gives an infinity or a denormal with its own rounding.
        return r.ec == std::errc{} && r.ptr == last && std::isfinite(out.real);
    }

    std::string_view s_;
    AnswerReader& sax_;
    std::size_t p_ = 0;
    std::string text_;
};

}  // namespace

std::optional<GPXReadAnswer> readGPXAnswerByNlohmann(std::string_view text) {
    AnswerReader reader;
    try {
        if (!Json::sax_parse(text, &reader)) return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    return std::move(reader.answer);
}

std::optional<GPXReadAnswer> readGPXAnswer(std::string_view text,
                                           std::span<const std::size_t> pointsOfTracks) {
    AnswerReader reader(pointsOfTracks, text.size());
    switch (AnswerLexer(text, reader).run()) {
        case AnswerLexer::Outcome::read:
            return std::move(reader.answer);
        case AnswerLexer::Outcome::refused:
            return std::nullopt;
        case AnswerLexer::Outcome::unsure:
            break;
    }
    return readGPXAnswerByNlohmann(text);
}

}  // namespace pathwright::kit
