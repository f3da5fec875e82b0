// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/gpx_write.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <ctime>

#include "gpx/civil.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace pathwright::core::gpx_write {
namespace {

// Writes routes, waypoints and tracks as GPX 1.1 text and makes file names for the result.
// gpxWithTracks builds a single string, to which the append functions add their part in turn; free
// text passes through appendEscaped and coordinates through fixed6. For file names, fileBase
// cleans and shortens a name, fileName builds on it to add the extension, and uniqueFileName
// builds on that to add a local time. The offset it needs comes from its caller;
// localOffsetSeconds gives one.
constexpr std::string_view rootTag =
    "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\""
    " xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\""
    " xmlns:trp=\"http://www.garmin.com/xmlschemas/TripExtensions/v1\""
    " creator=\"Pathwright\" version=\"1.1\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
    "http://www.topografix.com/GPX/1/1/gpx.xsd"
    " http://www.garmin.com/xmlschemas/GpxExtensions/v3 "
    "http://www.garmin.com/xmlschemas/GpxExtensionsv3.xsd"
    " http://www.garmin.com/xmlschemas/TripExtensions/v1 "
    "http://www.garmin.com/xmlschemas/TripExtensionsv1.xsd\">\n";

// Characters an XML 1.0 document may not hold, even as references.
bool forbiddenInXml(char32_t c) {
    return (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF;
}

// Printable ASCII is handled byte by byte; control characters and anything from 0x80 up are
// decoded first. Both kinds of quote are escaped, so the result fits element text and quoted
// attributes alike.
void appendEscaped(std::string& out, std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte >= 0x20 && byte < 0x80) {
            switch (byte) {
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
                case '\'':
                    out += "&apos;";
                    break;
                default:
                    out.push_back(static_cast<char>(byte));
            }
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        const char32_t c = text::utf8::next(text, pos);
        // next() has already moved pos past the character, so this drops it and the loop still
        // advances. Tab, line feed and carriage return are kept.
        if (forbiddenInXml(c)) continue;
        if (c == 0xFFFD) {
            text::utf8::append(out, c);  // also stands in for bytes that were not UTF-8
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
}

void appendPosition(std::string& out, double lat, double lon) {
    out += "lat=\"";
    out += fixed6(lat);
    out += "\" lon=\"";
    out += fixed6(lon);
    out += '"';
}

void appendTime(std::string& out, model::Instant time) {
    out += model::epoch_seconds::utcText(time);
}

void appendWaypoint(std::string& out, const model::Waypoint& w) {
    out += "  <wpt ";
    appendPosition(out, w.coordinate.lat, w.coordinate.lon);
    out += ">\n    <name>";
    appendEscaped(out, w.name);
    out += "</name>\n";
    // An empty description is treated like a missing one and writes no element.
    if (w.desc && !w.desc->empty()) {
        out += "    <desc>";
        appendEscaped(out, *w.desc);
        out += "</desc>\n";
    }
    out += "    <sym>";
    if (w.sym && !w.sym->empty()) {
        appendEscaped(out, *w.sym);
    } else {
        out += "Flag, Blue";
    }
    out += "</sym>\n  </wpt>\n";
}

void appendRoute(std::string& out, const model::Route& route) {
    out += "  <rte>\n    <name>";
    appendEscaped(out, route.name);
    out +=
        "</name>\n"
        "    <extensions>\n"
        "      <gpxx:RouteExtension>\n"
        "        <gpxx:IsAutoNamed>false</gpxx:IsAutoNamed>\n"
        "        <gpxx:DisplayColor>Magenta</gpxx:DisplayColor>\n"
        "      </gpxx:RouteExtension>\n"
        "      <trp:Trip>\n"
        "        <trp:TransportationMode>Automotive</trp:TransportationMode>\n"
        "      </trp:Trip>\n"
        "    </extensions>\n";
    for (const auto& point : route.points) {
        out += "    <rtept ";
        appendPosition(out, point.coordinate.lat, point.coordinate.lon);
        out += ">\n      <name>";
        appendEscaped(out, point.name);
        out += "</name>\n      <sym>Flag, Blue</sym>\n      <extensions>\n";
        // Every point gets one of the two markers. read() therefore takes the route as explicit
        // and keeps these kinds, rather than making only the ends via points.
        if (point.kind == model::RoutePointKind::shaping) {
            out += "        <trp:ShapingPoint/>\n";
        } else {
            out +=
                "        <trp:ViaPoint>\n"
                "          <trp:CalculationMode>FasterTime</trp:CalculationMode>\n"
                "          <trp:ElevationMode>Standard</trp:ElevationMode>\n"
                "        </trp:ViaPoint>\n";
        }
        out += "      </extensions>\n    </rtept>\n";
    }
    out += "  </rte>\n";
}

void appendTrack(std::string& out, const model::Track& track) {
    out += "  <trk>\n    <name>";
    appendEscaped(out, track.name);
    out +=
        "</name>\n"
        "    <extensions>\n"
        "      <gpxx:TrackExtension>\n"
        "        <gpxx:DisplayColor>Cyan</gpxx:DisplayColor>\n"
        "      </gpxx:TrackExtension>\n"
        "    </extensions>\n"
        "    <trkseg>\n";
    // An estimate that spares repeated growth: the fixed parts of a line take 36 bytes, and two
    // coordinates such as 48.123456 and 11.123456 add 18, which makes 54.
    out.reserve(out.size() + track.points.size() * 56);
    for (const auto& point : track.points) {
        // For such a value fixed6 gives NaN or inf, which is not a decimal number, so the point is
        // left out and the track goes on with the next.
        if (!std::isfinite(point.coordinate.lat) || !std::isfinite(point.coordinate.lon)) continue;
        out += "      <trkpt ";
        appendPosition(out, point.coordinate.lat, point.coordinate.lon);
        out += "></trkpt>\n";
    }
    out += "    </trkseg>\n  </trk>\n";
}

// Format characters (general category Cf) that must not reach a file name.
bool isFormatCharacter(char32_t c) {
    struct Span {
        char32_t first, last;
    };
    // Both ends belong to a span, so a single character is entered with the same code twice.
    static constexpr Span spans[] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
        {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
        {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
        {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
        {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    for (const auto& s : spans) {
        if (c >= s.first && c <= s.last) return true;
    }
    return false;
}

bool replacedInFileName(char32_t c) {
    switch (c) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return true;
        default:
            break;
    }
    // The format characters include the zero-width joiner U+200D, so an emoji joined from several
    // comes apart with underscores in between.
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || isFormatCharacter(c);
}

}  // namespace

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

// Gives six decimals, rounding the shortest decimal digits of the value rather than its binary
// fraction; an exact half goes to the even digit. 48.1234565 has the digits 481234565 and exponent
// 1: eight digits are kept, the 5 left over is a half, and the last kept digit 6 is even, so the
// result is 48.123456.
std::string fixed6(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "inf" : "-inf");
    // Shortest round-trip digits of |value| as d1.d2...dn e exponent.
    char buffer[40];
    const auto done = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific);
    const std::string_view shortest(buffer, static_cast<std::size_t>(done.ptr - buffer));
    const std::size_t e = shortest.find('e');
    std::string digits;
    for (const char c : shortest.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    // from_chars does not accept a leading plus sign, so it is stepped over; a minus sign is read
    // as part of the number.
    std::from_chars(shortest.data() + e + 1 + (shortest[e + 1] == '+'),
                    shortest.data() + shortest.size(), exponent);
    if (value == 0) {
        digits.assign(1, '0');
        exponent = 0;
    }

    // Counts the digits up to the sixth decimal: exponent + 1 before the point and six after it.
    // For exponents of -8 and lower this is negative; such a value is below half of the last
    // decimal and becomes zero.
    const int keep = exponent + 7;
    std::string kept;
    bool roundUp = false;
    if (keep >= 0) {
        const auto k = static_cast<std::size_t>(keep);
        kept = digits.substr(0, std::min(k, digits.size()));
        // Short values are filled up on the right: 48.5 has the digits 485 and needs eight, which
        // gives 48500000.
        if (kept.size() < k) kept.append(k - kept.size(), '0');
        if (digits.size() > k) {
            const char first = digits[k];
            const bool laterNonZero = digits.find_first_not_of('0', k + 1) != std::string::npos;
            if (first > '5') {
                roundUp = true;
            } else if (first == '5') {
                // With no digit kept, as for 0.0000005, an exact half counts as lying above an
                // even zero and is rounded down.
                roundUp = laterNonZero || (!kept.empty() && (kept.back() - '0') % 2 == 1);
            }
        }
    }
    if (roundUp) {
        // The carry turns trailing nines into zeros. If it runs through all digits, a new 1 goes
        // in front: 9.9999996 keeps 9999999, which becomes 10000000 and is written as 10.000000.
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
        if (i == 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[i - 1];
        }
    }
    // Seven digits are the least that leaves one before the point: 0.5 keeps 500000, which becomes
    // 0500000 and then 0.500000.
    if (kept.size() < 7) kept.insert(0, 7 - kept.size(), '0');
    std::string out;
    // Taken from the sign bit, so negative zero and small negative values that round to zero are
    // written as -0.000000.
    if (std::signbit(value)) out.push_back('-');
    out.append(kept, 0, kept.size() - 6);
    out.push_back('.');
    out.append(kept, kept.size() - 6, 6);
    return out;
}

std::string position(double lat, double lon) {
    std::string out;
    appendPosition(out, lat, lon);
    return out;
}

std::string gpxWithTracks(const std::vector<model::Route>& routes,
                          const std::vector<model::Waypoint>& waypoints,
                          const std::vector<model::Track>& tracks, model::Instant time) {
    std::string out;
    // Covers the header, waypoints and routes only; appendTrack reserves room for its own points.
    out.reserve(1024 + waypoints.size() * 120 + routes.size() * 400);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n";
    out += rootTag;
    out +=
        "  <metadata>\n"
        "    <link href=\"http://www.garmin.com\">\n"
        "      <text>Garmin International</text>\n"
        "    </link>\n"
        "    <time>";
    appendTime(out, time);
    out += "</time>\n  </metadata>\n";
    // The GPX 1.1 schema fixes this order: metadata, waypoints, routes, tracks.
    for (const auto& w : waypoints) appendWaypoint(out, w);
    for (const auto& r : routes) appendRoute(out, r);
    for (const auto& t : tracks) appendTrack(out, t);
    out += "</gpx>\n";
    return out;
}

std::string fileBase(std::string_view name, std::string_view fallback) {
    std::string cleaned;
    cleaned.reserve(name.size());
    for (std::size_t pos = 0; pos < name.size();) {
        const std::size_t start = pos;
        const char32_t c = text::utf8::next(name, pos);
        // Each such character becomes one underscore, so "A/B: C" turns into "A_B_ C".
        if (replacedInFileName(c)) {
            cleaned.push_back('_');
        } else if (c == 0xFFFD) {
            text::utf8::append(cleaned, c);
        } else {
            cleaned.append(name.substr(start, pos - start));
        }
    }
    const std::string_view trimmed = text::trimWhiteSpace(cleaned);
    // The fallback is returned as it is, without cleaning or shortening, so callers must pass one
    // that is fit for a file name.
    if (trimmed.empty()) return std::string(fallback);
    // Two limits apply in turn: at most 80 graphemes, and then at most fileBaseBytes bytes, which
    // matters for text with long encodings.
    return std::string(text::prefixWithinBytes(text::prefixGraphemes(trimmed, 80), fileBaseBytes));
}

std::string fileName(std::string_view name) {
    // Callers that pass a file's own name expect it back, not "Ride.gpx.gpx".
    if (name.size() >= 4) {
        // Compared in lower case, so "Ride.GPX" gives "Ride.gpx". It has to happen before
        // fileBase, whose shortening could cut into the extension. A name that is only ".gpx"
        // becomes empty and falls back to "Route".
        std::string tail(name.substr(name.size() - 4));
        for (char& c : tail) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (tail == ".gpx") name.remove_suffix(4);
    }
    // A name that starts with a dot is a hidden file, which the file manager and a unit's own
    // list of files leave out ("." would even become "..gpx").
    const std::string base = fileBase(name, "Route");
    std::size_t start = 0;
    while (start < base.size()) {
        std::size_t next = start;
        const char32_t c = text::utf8::next(base, next);
        // Dots and white space are skipped in any mixture, so ". .ride" gives "ride.gpx".
        if (c != '.' && !text::isWhiteSpace(c)) break;
        start = next;
    }
    // Nothing but dots and white space was left, as with "...".
    if (start == base.size()) return "Route.gpx";
    return base.substr(start) + ".gpx";
}

std::string uniqueFileName(std::string_view name, model::Instant at, std::int64_t offsetSeconds) {
    const std::string full = fileName(name);
    // Drops the four characters of ".gpx" that fileName put at the end. The view points into full,
    // which must outlive it.
    const std::string_view base = text::dropLastGraphemes(full, 4);
    const std::int64_t local = at.seconds + offsetSeconds;
    // The second of the day must lie between 0 and 86399 even before 1970: a local time of -1 has
    // to give day -1 and second 86399, not day 0 and second -1.
    const std::int64_t days = gpx_civil::floorDiv(local, 86400);
    const std::int64_t second = local - days * 86400;
    const auto date = gpx_civil::civilFromDays(days);
    // On 1 May, second 52205 is 14:30:05, so "Ride" becomes "Ride 0501-143005.gpx". The year is
    // not part of the name.
    return fmt::format("{} {:02}{:02}-{:02}{:02}{:02}.gpx", base, date.month, date.day,
                       second / 3600, second / 60 % 60, second % 60);
}

// Looks up the offset in force at that instant, so summer time is counted if it applied then. The
// result is in seconds east of UTC, ready to be added to a UTC time; if the conversion fails it is
// 0, which means UTC.
std::int64_t localOffsetSeconds(model::Instant at) {
    const auto seconds = static_cast<std::time_t>(at.seconds);
    std::tm local{};
    tzset();  // localtime_r need not look at TZ again by itself
    if (!localtime_r(&seconds, &local)) return 0;
    return local.tm_gmtoff;
}

}  // namespace pathwright::core::gpx_write
