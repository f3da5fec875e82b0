// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/course.h"

#include <cmath>
#include <limits>

#include "fit/fit_epoch.h"
#include "fit/writer.h"
#include "model/geo.h"
#include "text/unicode.h"

namespace pathwright::core::fit {

namespace {

// Builds a FIT course file in memory from a line of points, and a file name to store it under.
// Distances summed along the points are divided by one constant speed to invent a time for each
// point. The messages are then written in order: file id, course, lap, a timer start, one record
// per point and a timer stop. Each definition must come before its data, and the values must
// follow in the order and widths it lists. Numbers are rounded and clamped into their field's
// range first.
enum Local : std::uint8_t { kFileIdLocal = 0, kCourseLocal, kLapLocal, kEventLocal, kRecordLocal };

constexpr std::uint8_t kEnum = 0x00, kUint8 = 0x02, kUint16 = 0x84, kSint32 = 0x85, kUint32 = 0x86,
                       kString = 0x07;

// Times at or before the FIT epoch become 0. The top is held at 0xFFFFFFFE because 0xFFFFFFFF
// marks an invalid uint32.
std::uint32_t fitTime(const model::Instant& t) {
    const std::int64_t unix = t.seconds;
    if (unix <= kFitEpoch) return 0;
    const std::int64_t fit = unix - kFitEpoch;
    return fit >= 0xFFFFFFFE ? 0xFFFFFFFEu : static_cast<std::uint32_t>(fit);
}

// Nearest whole number, halves away from zero, saturating into 0 ... 2^32 - 1; not a number is 0.
std::uint32_t roundedU32(double v) {
    const double r = std::round(v);
    if (!(r > 0)) return 0;
    if (r >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(r);
}

// Stored in fifths of a metre above -500 m, so 100 m gives (100 + 500) * 5 = 3000. The cap of
// 65534 keeps clear of 65535, the invalid uint16.
std::uint16_t altitude(double metres) {
    const double r = std::round((metres + 500.0) * 5.0);
    if (!(r > 0)) return 0;
    if (r >= 65534.0) return 65534;
    return static_cast<std::uint16_t>(r);
}

// Judges by the lead byte alone and checks no following bytes, so callers must guard against a
// length that runs past the text.
std::size_t utf8Length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The longest run of whole characters of the name that fits in 31 bytes.
std::string_view nameBytes(std::string_view name) {
    std::size_t n = 0;
    while (n < name.size()) {
        std::size_t len = utf8Length(static_cast<unsigned char>(name[n]));
        // 31 bytes leave room for the closing zero in a 32-byte field; a character cut off at the
        // end of the name is dropped too.
        if (n + len > 31 || n + len > name.size()) break;
        n += len;
    }
    return name.substr(0, n);
}

}  // namespace

std::int32_t semicircles(double degrees) {
    // A half turn is 2^31 semicircles, so 90 degrees gives 1073741824.
    const double r = std::round(degrees / (180.0 / 2147483648.0));
    if (std::isnan(r)) return 0;
    // 0x7FFFFFFF is FIT's invalid sint32: a point at 180 degrees east would lose its position.
    if (r >= 2147483646.0) return 2147483646;
    if (r <= -2147483647.0) return -2147483647;
    return static_cast<std::int32_t>(r);
}

std::optional<std::vector<std::uint8_t>> course(std::string_view name,
                                                const std::vector<model::Coordinate>& points,
                                                const std::optional<std::vector<double>>& heights,
                                                std::uint8_t sport, model::Instant start,
                                                double speedKmh) {
    if (points.size() < 2) return std::nullopt;
    std::vector<double> cum(points.size());
    cum[0] = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        cum[i] = cum[i - 1] + 1000.0 * model::geo::distanceKm(points[i - 1], points[i]);
    }
    // NaN is tested apart because std::max would hand it through; the floor of 1 km/h also rules
    // out dividing by zero.
    const double kmh = std::isnan(speedKmh) ? 1.0 : std::max(speedKmh, 1.0);
    const double metresPerSecond = kmh / 3.6;
    const std::uint32_t s = fitTime(start);
    // Working from the whole distance keeps rounding errors from adding up: at 36 km/h, 1000 m is
    // start + 100 s.
    auto timeAt = [&](double metres) {
        return static_cast<std::uint32_t>(s + roundedU32(metres / metresPerSecond));
    };
    const std::uint32_t e = timeAt(cum.back());
    const bool withHeights = heights && heights->size() == points.size();
    const std::string_view title = nameBytes(name);

    Writer w;
    // A record takes 1 header byte and 16 field bytes, plus 2 with a height.
    w.reserve(200 + points.size() * (withHeights ? 19 : 17));
    w.define(kFileIdLocal, 0, {{0, 1, kEnum}, {1, 2, kUint16}, {2, 2, kUint16}, {4, 4, kUint32}});
    // This reference also writes all later messages, whose own data() results are dropped.
    auto& d = w.data(kFileIdLocal);
    d.u8(6);     // course
    d.u16(255);  // development
    d.u16(0);
    d.u32(s);

    w.define(kCourseLocal, 31,
             {{5, static_cast<std::uint8_t>(title.size() + 1), kString}, {4, 1, kEnum}});
    w.data(kCourseLocal);
    for (char c : title) d.u8(static_cast<std::uint8_t>(c));
    d.u8(0);
    d.u8(sport);

    w.define(kLapLocal, 19,
             {{253, 4, kUint32},
              {2, 4, kUint32},
              {3, 4, kSint32},
              {4, 4, kSint32},
              {5, 4, kSint32},
              {6, 4, kSint32},
              {7, 4, kUint32},
              {8, 4, kUint32},
              {9, 4, kUint32}});
    const std::uint32_t elapsedMs = static_cast<std::uint32_t>((e - s) * 1000u);
    w.data(kLapLocal);
    d.u32(e);
    d.u32(s);
    d.i32(semicircles(points.front().lat));
    d.i32(semicircles(points.front().lon));
    d.i32(semicircles(points.back().lat));
    d.i32(semicircles(points.back().lon));
    d.u32(elapsedMs);
    d.u32(elapsedMs);
    // Distances are in centimetres: 12.346 m gives 1235.
    d.u32(roundedU32(cum.back() * 100.0));

    w.define(kEventLocal, 21, {{253, 4, kUint32}, {0, 1, kEnum}, {1, 1, kEnum}, {4, 1, kUint8}});
    w.data(kEventLocal);
    d.u32(s);
    d.u8(0);  // timer
    d.u8(0);  // start
    d.u8(0);

    std::vector<FieldDef> record = {
        {253, 4, kUint32}, {0, 4, kSint32}, {1, 4, kSint32}, {5, 4, kUint32}};
    // The height goes last here, as in the data below; both depend on the same flag.
    if (withHeights) record.push_back({2, 2, kUint16});
    w.define(kRecordLocal, 20, record);
    for (std::size_t i = 0; i < points.size(); ++i) {
        w.data(kRecordLocal);
        d.u32(timeAt(cum[i]));
        d.i32(semicircles(points[i].lat));
        d.i32(semicircles(points[i].lon));
        d.u32(roundedU32(cum[i] * 100.0));
        if (withHeights) d.u16(altitude((*heights)[i]));
    }

    // Reuses the event definition from before the records; its time equals the last point's.
    w.data(kEventLocal);
    d.u32(e);
    d.u8(0);  // timer
    d.u8(9);  // stop_disable_all
    d.u8(0);
    return w.finish();
}

std::string courseFileName(std::string_view name) {
    std::string cleaned;
    cleaned.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        std::size_t len = std::min(utf8Length(lead), name.size() - i);
        // U+0080 to U+009F are two bytes in UTF-8, and the pair becomes a single "-".
        const bool c1Control =
            lead == 0xC2 && len == 2 && static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        const bool forbidden =
            lead < 0x20 || lead == 0x7F || c1Control ||
            std::string_view("/\\:*?\"<>|").find(name[i]) != std::string_view::npos;
        if (forbidden) {
            cleaned += '-';
        } else {
            cleaned.append(name.substr(i, len));
        }
        i += len;
    }
    std::string_view trimmed = text::trimWhiteSpace(cleaned);
    std::size_t cut = 0;
    // Counts characters, not bytes, so the cut at 60 doesn't split one.
    for (int chars = 0; cut < trimmed.size() && chars < 60; ++chars) {
        cut += utf8Length(static_cast<unsigned char>(trimmed[cut]));
    }
    std::string out(trimmed.substr(0, std::min(cut, trimmed.size())));
    if (out.empty()) out = "Course";
    return out + ".fit";
}

}  // namespace pathwright::core::fit
