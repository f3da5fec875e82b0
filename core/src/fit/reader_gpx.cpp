// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/reader_gpx.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "fit/decode.h"
#include "fit/fit_epoch.h"
#include "fit/messages.h"
#include "gpx/civil.h"
#include "logging/logging.h"
#include "text/xml_safe.h"

namespace pathwright::core::fit {

namespace {

constexpr std::uint16_t kFileId = 0;
constexpr std::uint16_t kDeviceSettings = 2;
constexpr std::uint16_t kSport = 12;
constexpr std::uint16_t kSession = 18;
constexpr std::uint16_t kRecord = 20;
constexpr std::uint16_t kCourse = 31;
constexpr std::uint16_t kTimestampCorrelation = 162;
constexpr std::int64_t kCourseType = 6;
constexpr std::int64_t kActivityType = 4;
// FIT times below this count seconds from when the unit was switched on, not from 1989.
constexpr std::int64_t kFirstAbsoluteTime = 0x10000000;
constexpr double kDegreesPerSemicircle = 180.0 / 2147483648.0;
constexpr std::string_view kGpxNamespace = "http://www.topografix.com/GPX/1/1";

// One record's position in semicircles, within 90 and 180 degrees.
struct Position {
    std::int64_t lat;
    std::int64_t lon;
};

// A record's point; kept small, as a long activity holds hundreds of thousands.
struct RawPoint {
    Position position;
    std::int64_t altitude = 0;  // FIT's scaled form: metres * 5 + 2500
    std::int64_t time = 0;      // FIT seconds, then Unix seconds
    bool hasAltitude = false;
    bool hasTime = false;
};

std::optional<Position> positionOf(const DataRecord& record) {
    const auto lat = wholeField(record, 0);
    if (!lat) return std::nullopt;
    const auto lon = wholeField(record, 1);
    if (!lon) return std::nullopt;
    // 2^30 semicircles are 90 degrees, 2^31 are 180.
    constexpr std::int64_t kQuarter = std::int64_t{1} << 30, kHalf = std::int64_t{1} << 31;
    if (*lat < -kQuarter || *lat > kQuarter || *lon < -kHalf || *lon > kHalf) return std::nullopt;
    return Position{*lat, *lon};
}

// What the GPX of a course or an activity needs from the file, gathered in one pass over its
// messages without decoding those it does not look at.
class Scan final : public RecordVisitor {
  public:
    // A record holds a position in at least 9 bytes, so the file's size bounds the points.
    Scan(bool activity, std::size_t fileBytes) : activity_(activity) {
        points.reserve(fileBytes / 9);
    }

    void data(const DataRecord& record) override {
        switch (record.definition.global) {
            case kRecord:
                return addRecord(record);
            case kFileId:
                if (!seenFileId_) {
                    seenFileId_ = true;
                    fileType = wholeField(record, 0);
                    created = wholeField(record, 4);
                }
                return;
            case kCourse:
                return keepFirst(course, record);
            case kSession:
                return keepFirst(session, record);
            case kSport:
                return keepFirst(sport, record);
            case kTimestampCorrelation:
                return keepFirst(correlation, record);
            case kDeviceSettings:
                return keepFirst(settings, record);
            default:
                return;
        }
    }

    std::optional<std::int64_t> fileType;
    std::optional<std::int64_t> created;  // the file_id's time_created, FIT seconds
    std::optional<Message> course, session, sport, correlation, settings;
    std::vector<RawPoint> points;

  private:
    void addRecord(const DataRecord& record) {
        const auto p = positionOf(record);
        if (!p) return;
        if (!activity_) {
            points.push_back({*p});
            return;
        }
        if (p->lat == 0 && p->lon == 0) return;
        auto altitude = wholeField(record, 78);
        if (!altitude) altitude = wholeField(record, 2);
        const auto time = wholeField(record, 253);
        points.push_back(
            {*p, altitude.value_or(0), time.value_or(0), altitude.has_value(), time.has_value()});
    }
    static void keepFirst(std::optional<Message>& slot, const DataRecord& record) {
        if (!slot) slot = message(record);
    }

    bool activity_;
    bool seenFileId_ = false;
};

const std::string* textField(const std::optional<Message>& m, std::uint8_t number) {
    const Value* v = m ? m->field(number) : nullptr;
    return v ? std::get_if<std::string>(v) : nullptr;
}

double degrees(std::int64_t semicircles) {
    return static_cast<double>(semicircles) * kDegreesPerSemicircle;
}

double metres(std::int64_t altitude) { return static_cast<double>(altitude) / 5.0 - 500.0; }

// What to add to a time counted from switching on to make it a FIT time: the file's
// timestamp_correlation (a real time and the device time of the same moment), else the UTC
// offset of its device settings.
std::optional<std::int64_t> switchOnOffset(const Scan& scan) {
    if (scan.correlation) {
        const auto real = wholeNumber(*scan.correlation, 253);
        const auto device = wholeNumber(*scan.correlation, 1);
        std::int64_t offset = 0;
        // The numbers come from the file and may be of any 64-bit size.
        if (real && device && *real >= kFirstAbsoluteTime &&
            !__builtin_sub_overflow(*real, *device, &offset))
            return offset;
    }
    if (scan.settings) {
        const auto offset = wholeNumber(*scan.settings, 1);
        if (offset && *offset != 0) return offset;
    }
    return std::nullopt;
}

// A FIT time as Unix seconds, when it falls within the years 1 to 9999.
std::optional<std::int64_t> unixTime(std::int64_t fitSeconds) {
    constexpr std::int64_t kFirst = -62135596800;  // 0001-01-01T00:00:00Z
    constexpr std::int64_t kLast = 253402300799;   // 9999-12-31T23:59:59Z
    if (fitSeconds < kFirst - kFitEpoch || fitSeconds > kLast - kFitEpoch) return std::nullopt;
    return fitSeconds + kFitEpoch;
}

// Unix seconds within the years 1 to 9999 as "%Y-%m-%dT%H:%M:%SZ".
void appendUtc(std::string& out, std::int64_t unixSeconds) {
    const std::int64_t days = gpx_civil::floorDiv(unixSeconds, 86400);
    const std::int64_t second = unixSeconds - days * 86400;
    const auto date = gpx_civil::civilFromDays(days);
    char buf[20] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0',
                    'T', '0', '0', ':', '0', '0', ':', '0', '0', 'Z'};
    const auto put = [&](int at, std::uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i, v /= 10) buf[at + i] = static_cast<char>('0' + v % 10);
    };
    put(0, static_cast<std::uint64_t>(date.year), 4);
    put(5, date.month, 2);
    put(8, date.day, 2);
    put(11, static_cast<std::uint64_t>(second / 3600), 2);
    put(14, static_cast<std::uint64_t>(second / 60 % 60), 2);
    put(17, static_cast<std::uint64_t>(second % 60), 2);
    out.append(buf, sizeof buf);
}

// A unit's clock that goes wrong can date a record decades ahead, which would make the activity
// last that long. A record time more than a year past both the middle of the file's times and
// the file's own creation time is one the file cannot have: the point keeps its place, untimed.
void leaveOutImpossibleTimes(std::vector<RawPoint>& points, std::optional<std::int64_t> created) {
    constexpr std::int64_t kYearSeconds = 366 * 86400;
    std::vector<std::int64_t> times;
    for (const RawPoint& p : points) {
        if (p.hasTime) times.push_back(p.time);
    }
    if (times.empty()) return;
    const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    // Unix seconds within the years 1 to 9999, so a year more cannot overflow.
    const std::int64_t latest = std::max(*middle, created.value_or(*middle)) + kYearSeconds;
    std::size_t count = 0;
    std::string first;
    for (RawPoint& p : points) {
        if (!p.hasTime || p.time <= latest) continue;
        if (count++ == 0) appendUtc(first, p.time);
        p.hasTime = false;
    }
    if (count == 1) {
        logging::error("the FIT file has a record dated " + first +
                       ", years after its other times and its creation: left out as a time "
                       "the file cannot have");
    } else if (count > 1) {
        logging::error("the FIT file has " + std::to_string(count) + " records dated from " +
                       first +
                       ", years after its other times and its creation: left out as times the "
                       "file cannot have");
    }
}

// The points and start of an activity with its times as Unix seconds, relative times moved
// onto the real clock when the file says how.
struct Timed {
    std::vector<RawPoint> points;  // times in Unix seconds
    std::optional<std::int64_t> start;
    std::optional<std::int64_t> sport;
    std::string name;
};

Timed timed(Scan& scan) {
    Timed t;
    const auto offset = switchOnOffset(scan);
    const auto fromFit = [&](std::int64_t fitSeconds) {
        if (offset && fitSeconds >= 0 && fitSeconds < kFirstAbsoluteTime &&
            __builtin_add_overflow(fitSeconds, *offset, &fitSeconds))
            return std::optional<std::int64_t>();  // beyond any time
        return unixTime(fitSeconds);
    };
    t.points = std::move(scan.points);
    for (RawPoint& p : t.points) {
        if (!p.hasTime) continue;
        const auto real = fromFit(p.time);
        p.hasTime = real.has_value();
        p.time = real.value_or(0);
    }
    std::optional<std::int64_t> created;
    if (scan.created) created = fromFit(*scan.created);
    leaveOutImpossibleTimes(t.points, created);
    if (scan.session) t.sport = wholeNumber(*scan.session, 5);
    if (!t.sport && scan.sport) t.sport = wholeNumber(*scan.sport, 0);
    const std::string* sportText = textField(scan.sport, 3);
    t.name = sportText ? *sportText : sportName(t.sport);
    if (scan.session) {
        if (auto start = wholeNumber(*scan.session, 2)) t.start = fromFit(*start);
    }
    if (!t.start) {
        for (const auto& p : t.points) {
            if (p.hasTime) {
                t.start = p.time;
                break;
            }
        }
    }
    return t;
}

// The activity's scan, or nothing when the file is no activity with 2 positions.
Result<std::optional<Timed>> scanActivity(std::span<const std::uint8_t> bytes) {
    Scan scan(true, bytes.size());
    auto decoded = decode(bytes, scan);
    if (!decoded) return decoded.error();
    if (scan.fileType != kActivityType || scan.points.size() < 2) return std::optional<Timed>();
    return std::optional<Timed>(timed(scan));
}

// Digits of a non-negative number, at least `width` of them.
void appendDigits(std::string& out, std::uint64_t v, int width) {
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
        --width;
    } while (v != 0 || width > 0);
    out.append(p, end);
}

// A number of units of 10^-decimals, written with that many decimals.
void appendScaled(std::string& out, std::int64_t units, int decimals, std::uint64_t scale) {
    const bool negative = units < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(units) : std::uint64_t(units);
    if (negative) out += '-';
    appendDigits(out, magnitude / scale, 1);
    out += '.';
    appendDigits(out, magnitude % scale, decimals);
}

// Semicircles in degrees to 7 decimals. A semicircle is 45 / 2^29 degrees, so the degrees are
// s * 45 * 10^7 / 2^29 tenth-millionths, rounded halves to even: the same digits as the
// correctly rounded double, in whole numbers (|s| <= 2^31 keeps s * 45 * 10^7 within 63 bits).
void appendDegrees(std::string& out, std::int64_t semicircles) {
    const std::int64_t scaled = semicircles * 450000000;
    const bool negative = scaled < 0;
    const std::uint64_t m =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(scaled) : std::uint64_t(scaled);
    std::uint64_t q = m >> 29;
    const std::uint64_t rest = m & ((std::uint64_t{1} << 29) - 1);
    const std::uint64_t half = std::uint64_t{1} << 28;
    if (rest > half || (rest == half && (q & 1))) ++q;
    appendScaled(out, negative && q != 0 ? -static_cast<std::int64_t>(q) : std::int64_t(q), 7,
                 10000000);
}

void appendFixed(std::string& out, double v, int decimals) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec == std::errc()) out.append(buf, r.ptr);
}

// The height to one decimal. (a - 2500) / 5 metres has one decimal exactly, which is what the
// double rounds to while it holds the number to far better than a twentieth.
void appendHeight(std::string& out, std::int64_t altitude) {
    constexpr std::int64_t kExact = std::int64_t{1} << 40;
    if (altitude > -kExact && altitude < kExact) {
        appendScaled(out, (altitude - 2500) * 2, 1, 10);
    } else {
        appendFixed(out, metres(altitude), 1);
    }
}

// Text from a FIT file or a caller, made safe to stand in GPX.
std::string gpxText(std::string_view text) { return escape(text::xmlSafe(text)); }

void appendRoot(std::string& out, std::string_view creator) {
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx xmlns=\"";
    out += kGpxNamespace;
    out += "\" creator=\"";
    out += creator;
    out += "\" version=\"1.1\">\n";
}

void appendPointStart(std::string& out, const Position& p) {
    out += "<trkpt lat=\"";
    appendDegrees(out, p.lat);
    out += "\" lon=\"";
    appendDegrees(out, p.lon);
    out += '"';
}

// The GPX text as it grows: handed to a sink in pieces, or kept whole in a string.
class GpxOut {
  public:
    GpxOut(TextSink* sink, std::string* whole, std::size_t expected)
        : sink_(sink), text_(sink ? piece_ : *whole) {
        if (sink_) sink_->expect(expected);
        text_.reserve(sink_ ? kPiece + 4096 : expected);
    }
    std::string& text() { return text_; }
    /// Called between points: a full piece goes to the sink.
    void step() {
        if (sink_ && text_.size() >= kPiece) flush();
    }
    void finish() {
        if (sink_) flush();
    }

  private:
    static constexpr std::size_t kPiece = 64 * 1024;
    void flush() {
        sink_->append(text_);
        text_.clear();
    }
    TextSink* sink_;
    std::string piece_;
    std::string& text_;
};

Result<bool> writeCourse(std::span<const std::uint8_t> bytes, TextSink* sink, std::string* whole) {
    Scan scan(false, bytes.size());
    auto decoded = decode(bytes, scan);
    if (!decoded) return decoded.error();
    if (scan.fileType != kCourseType || scan.points.size() < 2) return false;
    const std::string* courseName = textField(scan.course, 5);
    const std::string name = gpxText(courseName ? *courseName : "Course");
    // Each point's line is at most 51 bytes.
    GpxOut gpx(sink, whole, 256 + name.size() + scan.points.size() * 51);
    std::string& out = gpx.text();
    appendRoot(out, "Garmin watch course");
    out += "<trk><name>" + name + "</name>\n<trkseg>\n";
    for (const RawPoint& p : scan.points) {
        appendPointStart(out, p.position);
        out += "/>\n";
        gpx.step();
    }
    out += "</trkseg>\n</trk>\n</gpx>\n";
    gpx.finish();
    return true;
}

Result<bool> writeActivity(std::span<const std::uint8_t> bytes, std::string_view creator,
                           TextSink* sink, std::string* whole) {
    auto got = scanActivity(bytes);
    if (!got) return got.error();
    if (!got.value()) return false;
    const Timed& t = *got.value();
    const std::string name = gpxText(t.name);
    const std::string creatorText = gpxText(creator);
    // Each point's line is at most 110 bytes.
    GpxOut gpx(sink, whole, 256 + creatorText.size() + 2 * name.size() + t.points.size() * 110);
    std::string& out = gpx.text();
    appendRoot(out, creatorText);
    if (t.start) {
        out += "<metadata><time>";
        appendUtc(out, *t.start);
        out += "</time></metadata>\n";
    }
    out += "<trk><name>" + name + "</name><type>" + name + "</type>\n<trkseg>\n";
    for (const RawPoint& p : t.points) {
        appendPointStart(out, p.position);
        out += '>';
        if (p.hasAltitude) {
            out += "<ele>";
            appendHeight(out, p.altitude);
            out += "</ele>";
        }
        if (p.hasTime) {
            out += "<time>";
            appendUtc(out, p.time);
            out += "</time>";
        }
        out += "</trkpt>\n";
        gpx.step();
    }
    out += "</trkseg>\n</trk>\n</gpx>\n";
    gpx.finish();
    return true;
}

}  // namespace

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string sportName(std::optional<std::int64_t> sport) {
    if (!sport) return "Activity";
    switch (*sport) {
        case 1:
            return "Running";
        case 2:
            return "Cycling";
        case 3:
            return "Transition";
        case 4:
            return "Fitness equipment";
        case 5:
            return "Swimming";
        case 10:
            return "Training";
        case 11:
            return "Walking";
        case 13:
            return "Skiing";
        case 15:
            return "Rowing";
        case 16:
            return "Mountaineering";
        case 17:
            return "Hiking";
        case 19:
            return "Paddling";
        case 30:
            return "Inline skating";
        case 37:
            return "Stand up paddle";
        case 38:
            return "Surfing";
        case 41:
            return "Kayaking";
        case 43:
            return "Windsurfing";
        default:
            return "Activity";
    }
}

Result<std::optional<std::string>> courseGpx(std::span<const std::uint8_t> bytes) {
    std::string text;
    auto got = writeCourse(bytes, nullptr, &text);
    if (!got) return got.error();
    return got.value() ? std::optional<std::string>(std::move(text)) : std::nullopt;
}

Result<bool> courseGpx(std::span<const std::uint8_t> bytes, TextSink& sink) {
    return writeCourse(bytes, &sink, nullptr);
}

Result<std::optional<Activity>> activity(std::span<const std::uint8_t> bytes) {
    auto got = scanActivity(bytes);
    if (!got) return got.error();
    if (!got.value()) return std::optional<Activity>();
    Timed& t = *got.value();
    Activity a;
    a.sport = t.sport;
    a.name = std::move(t.name);
    const auto utc = [](std::int64_t unixSeconds) {
        return UtcSeconds(std::chrono::seconds(unixSeconds));
    };
    if (t.start) a.start = utc(*t.start);
    a.points.reserve(t.points.size());
    for (const RawPoint& p : t.points) {
        Activity::Point point{degrees(p.position.lat), degrees(p.position.lon), std::nullopt,
                              std::nullopt};
        if (p.hasAltitude) point.heightMetres = metres(p.altitude);
        if (p.hasTime) point.time = utc(p.time);
        a.points.push_back(point);
    }
    return std::optional<Activity>(std::move(a));
}

Result<std::optional<std::string>> activityGpx(std::span<const std::uint8_t> bytes,
                                               std::string_view creator) {
    std::string text;
    auto got = writeActivity(bytes, creator, nullptr, &text);
    if (!got) return got.error();
    return got.value() ? std::optional<std::string>(std::move(text)) : std::nullopt;
}

Result<bool> activityGpx(std::span<const std::uint8_t> bytes, std::string_view creator,
                         TextSink& sink) {
    return writeActivity(bytes, creator, &sink, nullptr);
}

}  // namespace pathwright::core::fit
