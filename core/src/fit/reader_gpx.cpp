#include "fit/reader_gpx.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "fit/messages.h"
#include "model/epoch_seconds.h"
#include "text/xml_safe.h"

namespace pathwright::core::fit {

namespace {

constexpr std::uint16_t kFileId = 0;
constexpr std::uint16_t kSport = 12;
constexpr std::uint16_t kSession = 18;
constexpr std::uint16_t kRecord = 20;
constexpr std::uint16_t kCourse = 31;
constexpr std::int64_t kFitEpoch = 631065600;  // 1989-12-31 00:00:00 UTC in seconds since 1970
constexpr double kDegreesPerSemicircle = 180.0 / 2147483648.0;
constexpr std::string_view kGpxNamespace = "http://www.topografix.com/GPX/1/1";

std::optional<std::int64_t> fileType(const std::vector<Message>& all) {
    const Message* id = firstMessage(all, kFileId);
    return id ? wholeNumber(*id, 0) : std::nullopt;
}

struct Position {
    double lat;
    double lon;
};

std::optional<Position> positionOf(const Message& record) {
    auto lat = wholeNumber(record, 0);
    auto lon = wholeNumber(record, 1);
    if (!lat || !lon) return std::nullopt;
    Position p{static_cast<double>(*lat) * kDegreesPerSemicircle,
               static_cast<double>(*lon) * kDegreesPerSemicircle};
    if (!(std::fabs(p.lat) <= 90.0 && std::fabs(p.lon) <= 180.0)) return std::nullopt;
    return p;
}

// A FIT time as a UTC instant, when it falls within the years 1 to 9999.
std::optional<UtcSeconds> fitTime(std::int64_t fitSeconds) {
    constexpr std::int64_t kFirst = -62135596800;  // 0001-01-01T00:00:00Z
    constexpr std::int64_t kLast = 253402300799;   // 9999-12-31T23:59:59Z
    if (fitSeconds < kFirst - kFitEpoch || fitSeconds > kLast - kFitEpoch) return std::nullopt;
    return UtcSeconds(std::chrono::seconds(fitSeconds + kFitEpoch));
}

void appendFixed(std::string& out, double v, int decimals) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec == std::errc()) out.append(buf, r.ptr);
}

void appendUtc(std::string& out, UtcSeconds t) {
    out += model::epoch_seconds::utcText({t.time_since_epoch().count(), 0});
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

void appendPointStart(std::string& out, double lat, double lon) {
    out += "<trkpt lat=\"";
    appendFixed(out, lat, 7);
    out += "\" lon=\"";
    appendFixed(out, lon, 7);
    out += '"';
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
    auto all = messages(bytes);
    if (!all) return all.error();
    if (fileType(all.value()) != 6) return std::optional<std::string>();
    std::string name = "Course";
    if (const Message* course = firstMessage(all.value(), kCourse)) {
        if (const auto* text =
                course->field(5) ? std::get_if<std::string>(course->field(5)) : nullptr) {
            name = *text;
        }
    }
    std::vector<Position> positions;
    for (const Message& m : all.value()) {
        if (m.global != kRecord) continue;
        if (auto p = positionOf(m)) positions.push_back(*p);
    }
    if (positions.size() < 2) return std::optional<std::string>();
    std::string out;
    out.reserve(256 + positions.size() * 48);
    appendRoot(out, "Garmin watch course");
    out += "<trk><name>" + gpxText(name) + "</name>\n<trkseg>\n";
    for (const Position& p : positions) {
        appendPointStart(out, p.lat, p.lon);
        out += "/>\n";
    }
    out += "</trkseg>\n</trk>\n</gpx>\n";
    return std::optional<std::string>(std::move(out));
}

Result<std::optional<Activity>> activity(std::span<const std::uint8_t> bytes) {
    auto all = messages(bytes);
    if (!all) return all.error();
    const auto& list = all.value();
    if (fileType(list) != 4) return std::optional<Activity>();
    Activity a;
    a.points.reserve(static_cast<std::size_t>(std::count_if(
        list.begin(), list.end(), [](const Message& m) { return m.global == kRecord; })));
    for (const Message& m : list) {
        if (m.global != kRecord) continue;
        auto p = positionOf(m);
        if (!p || (p->lat == 0.0 && p->lon == 0.0)) continue;
        Activity::Point point{p->lat, p->lon, std::nullopt, std::nullopt};
        auto height = wholeNumber(m, 78);
        if (!height) height = wholeNumber(m, 2);
        if (height) point.heightMetres = static_cast<double>(*height) / 5.0 - 500.0;
        if (auto t = wholeNumber(m, 253)) point.time = fitTime(*t);
        a.points.push_back(point);
    }
    if (a.points.size() < 2) return std::optional<Activity>();
    const Message* session = firstMessage(list, kSession);
    const Message* sport = firstMessage(list, kSport);
    if (session) a.sport = wholeNumber(*session, 5);
    if (!a.sport && sport) a.sport = wholeNumber(*sport, 0);
    const std::string* sportText =
        sport && sport->field(3) ? std::get_if<std::string>(sport->field(3)) : nullptr;
    a.name = sportText ? *sportText : sportName(a.sport);
    if (session) {
        if (auto t = wholeNumber(*session, 2)) a.start = fitTime(*t);
    }
    if (!a.start) {
        for (const auto& p : a.points) {
            if (p.time) {
                a.start = p.time;
                break;
            }
        }
    }
    return std::optional<Activity>(std::move(a));
}

Result<std::optional<std::string>> activityGpx(std::span<const std::uint8_t> bytes,
                                               std::string_view creator) {
    auto got = activity(bytes);
    if (!got) return got.error();
    if (!got.value()) return std::optional<std::string>();
    const Activity& a = *got.value();
    std::string out;
    out.reserve(256 + a.points.size() * 96);
    appendRoot(out, gpxText(creator));
    if (a.start) {
        out += "<metadata><time>";
        appendUtc(out, *a.start);
        out += "</time></metadata>\n";
    }
    const std::string name = gpxText(a.name);
    out += "<trk><name>" + name + "</name><type>" + name + "</type>\n<trkseg>\n";
    for (const auto& p : a.points) {
        appendPointStart(out, p.lat, p.lon);
        out += '>';
        if (p.heightMetres) {
            out += "<ele>";
            appendFixed(out, *p.heightMetres, 1);
            out += "</ele>";
        }
        if (p.time) {
            out += "<time>";
            appendUtc(out, *p.time);
            out += "</time>";
        }
        out += "</trkpt>\n";
    }
    out += "</trkseg>\n</trk>\n</gpx>\n";
    return std::optional<std::string>(std::move(out));
}

}  // namespace pathwright::core::fit
