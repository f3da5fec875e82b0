#include "gpx/gpx_answer.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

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
};

// Bits of the keys a record requires, as the tree codecs require them.
constexpr unsigned bit(Key k) { return 1u << static_cast<unsigned>(k); }

class AnswerReader final : public Json::json_sax_t {
  public:
    GPXReadAnswer answer;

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
    bool number_integer(std::int64_t value) override { return number(static_cast<double>(value)); }
    bool number_unsigned(std::uint64_t value) override {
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
                return key_ == Key::points && open(In::trackPoints);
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
                return bit(Key::file) | bit(Key::failure) | bit(Key::message);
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
               in == In::calculated || in == In::tracks || in == In::trackPoints;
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

    std::vector<Level> stack_;
    Key key_ = Key::none;
    int skip_ = 0;
};

}  // namespace

std::optional<GPXReadAnswer> readGPXAnswer(std::string_view text) {
    AnswerReader reader;
    try {
        if (!Json::sax_parse(text, &reader)) return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    return std::move(reader.answer);
}

}  // namespace pathwright::kit
