// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/tosend/tosend_texts.h"

#include <fmt/format.h>

#include <QLocale>
#include <QStringList>
#include <chrono>
#include <cmath>
#include <ctime>

#include "device/byte_count.h"
#include "service/watch_files.h"
#include "state/distance_text.h"

namespace pathwright::app::tosend {
namespace {

// Builds the texts of the panel from plain values and keeps no state between calls. Most are put
// together as UTF-8 and converted to QString at the end, while month names and some large numbers
// go through QLocale to follow the user's settings. The stage texts add a part only when there is
// something to say, and the other notes pick one of a few fixed sentences by comparing their
// numbers.
QString utf8(const std::string& s) { return QString::fromStdString(s); }

// Local time through the C library, so that TZ decides as it does for every other clock.
std::tm localTime(kit::SystemTime at) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm out{};
    // Fills the caller's own struct rather than the C library's shared one, so stageFacts can hold
    // the start and the end side by side.
    localtime_r(&t, &out);
    return out;
}

QString clockText(const std::tm& at) {
    return utf8(fmt::format("{:02d}:{:02d}", at.tm_hour, at.tm_min));
}

// The C library counts months from 0 and QLocale from 1, hence the + 1.
QString dayClock(const std::tm& at) {
    return QString::number(at.tm_mday) + ' ' +
           QLocale().monthName(at.tm_mon + 1, QLocale::ShortFormat) + ' ' + clockText(at);
}

}  // namespace

RouteHeading routeHeading(std::int64_t ticked, std::int64_t stages, double tickedKm) {
    // The total goes through roadbookKm like the distance of each stage row, so both are written
    // in the same form.
    return {utf8(fmt::format("{} OF {} TICKED", ticked, stages)),
            app::roadbookKm(tickedKm) + QStringLiteral(" km to send")};
}

QString stageNote(const StageNoteFacts& f) {
    std::string note;
    // For a watch only the source is used; pins, parts, stops and held points are ignored.
    // Otherwise 120 pins, 3 parts, a track and 1 stop give "120 pins in 3 routes and the track · 1
    // stop · " and the source.
    if (f.watch) {
        note = "goes as a course: the line itself, to follow · " + f.source;
    } else {
        note = fmt::format("{} pins", f.pins);
        if (f.parts >= 2) note += fmt::format(" in {} routes", f.parts);
        if (f.track) note += " and the track";
        if (f.pinWarning) note += " (more than the GPS is known to take)";
        if (f.stops == 1) note += " · 1 stop";
        if (f.stops > 1) note += fmt::format(" · {} stops", f.stops);
        if (f.held != 0) note += fmt::format(" · {} hold the line", f.held);
        note += " · " + f.source;
    }
    // Put in front last, so the reason for waiting leads the line in both forms.
    if (f.waitsFor)
        note = "waits for the trip " + *f.waitsFor + " to be deleted on the GPS screen · " + note;
    return utf8(note);
}

// The point count is always there; the other parts appear only when their figures are known. The
// area starts at 0.05 sq km, the least value that one decimal shows as 0.1 instead of 0.0.
QString stageFacts(const kit::TrackFigures& figures) {
    QStringList parts;
    parts << QLocale().toString(static_cast<qlonglong>(figures.points)) + QStringLiteral(" points");
    if (figures.start && figures.end) {
        const std::tm start = localTime(*figures.start);
        const std::tm end = localTime(*figures.end);
        // Both are needed, since the day of the year repeats every year. A track from 23:10 on 31
        // December to 01:30 next day gets the date before its end time.
        const bool sameDay = start.tm_year == end.tm_year && start.tm_yday == end.tm_yday;
        parts << clockText(start) + QStringLiteral("–") +
                     (sameDay ? clockText(end) : dayClock(end)) + QStringLiteral(", ") +
                     utf8(kit::TrackFigures::hours(figures.seconds));
    }
    if (figures.ascentM && figures.descentM)
        parts << utf8(fmt::format("up {} m, down {} m", std::lround(*figures.ascentM),
                                  std::lround(*figures.descentM)));
    // An out-and-back walk comes back to its start too, enclosing next to nothing.
    if (figures.areaKm2 && *figures.areaKm2 >= 0.05)
        parts << utf8(fmt::format("{:.1f} sq km", *figures.areaKm2));
    return parts.join(QStringLiteral(" · "));
}

QString stopSetNote(bool ready, std::size_t newStops, std::size_t stops,
                    const std::string& source) {
    // Tested first, because the count of new stops is not used until a unit is ready. After that,
    // 0 new of 5 reads as all saved, 3 of 5 as "3 new, the rest already on the GPS", and 5 of 5 as
    // "become saved places".
    if (!ready) return utf8("become saved places · " + source);
    if (newStops == 0) return utf8("all already saved on the GPS · " + source);
    if (newStops < stops)
        return utf8(fmt::format("{} new, the rest already on the GPS · {}", newStops, source));
    return utf8("become saved places · " + source);
}

QString mapNote(std::int64_t tiles, const std::string& sendName, const std::string& mapPlace,
                const std::string& source) {
    // No tiles means the map goes as it is, and only this form names the place it goes into; the
    // packed form names the source instead.
    if (tiles < 1) return utf8(sendName + " · goes into " + mapPlace + " · takes a few minutes");
    return utf8(fmt::format("{} tiles packed from {} · {}", tiles, source, sendName));
}

QString megabytes(std::uint64_t bytes) {
    // Divides by 1024 × 1024 and rounds: 700,000,000 bytes show as 668, and anything up to half a
    // megabyte as 0.
    return utf8(fmt::format("{:.0f}", static_cast<double>(bytes) / 1048576.0));
}

QString courseNote() {
    return QStringLiteral(
               "This watch gets each route as a course: the line itself, to follow (up to ") +
           QLocale().toString(kit::WatchFiles::courseMostPoints) +
           QStringLiteral(" points). Maps and stops are not sent to a watch.");
}

QString pinNote(double effectiveSpacingKm, double spacingKm, std::int64_t maxPoints) {
    const auto km = static_cast<std::int64_t>(std::trunc(effectiveSpacingKm));
    // A cut-off value is compared with a rounded one, so a small rise does not count: 2.9 km in
    // force against 2.5 on the slider is 2 against 3 and gives the second text, while 5 against
    // 2.4 gives the first.
    if (km > std::lround(spacingKm))
        return utf8(fmt::format(
            "PIN EVERY does not apply to this GPS: it follows the track sent with a route, "
            "which gets a pin at least every {} km and at most {} to a route (a longer one goes "
            "in parts).",
            km, maxPoints));
    return utf8(
        fmt::format("This GPS gets a pin at least every {} km and at most {} to a route (a "
                    "longer one goes in parts), and each track as well, to follow.",
                    km, maxPoints));
}

QString elsewhereWarning(const std::string& route, const std::string& place) {
    return utf8(route + " is also in a file on the " + place +
                ". The GPS imports both, so it would have two routes of that name; delete the "
                "other one on the GPS tab first.");
}

QString missingMapsWarning(const std::vector<std::string>& maps) {
    QStringList names;
    for (const auto& m : maps) {
        QString name = utf8(m);
        // The lower-case copy serves the test only and the original is cut, so "Alps.IMG" becomes
        // "Alps".
        if (name.toLower().endsWith(QStringLiteral(".img"))) name.chop(4);
        names << name;
    }
    return QStringLiteral("These routes were sent before with ") +
           names.join(QStringLiteral(", ")) +
           QStringLiteral(
               ", which is not on the GPS now; it would calculate them on other roads. Drop the "
               "map's .gmapi or .img on the app and send it first.");
}

QString pickerHelp(const kit::DeviceStorage& storage) {
    return utf8(kit::formatByteCount(storage.freeBytes) + " free · routes in " +
                storage.gpxPath.value_or("a new GPX folder") + ", maps in " +
                storage.mapPath.value_or("a new Map folder"));
}

}  // namespace pathwright::app::tosend
