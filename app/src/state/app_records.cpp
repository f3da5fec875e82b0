// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/app_records.h"

#include <fmt/format.h>
#include <time.h>

#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <regex>

#include "device/byte_count.h"
#include "gpx/garmin_gpx_writer.h"

namespace pathwright::app {
namespace {

// Turns trip logs, routes, maps and the unit's connection state into the text and yes/no answers
// built on them. Times come in as seconds, become a local calendar time in local() and leave as
// text through formatted(), whose caller picks the pattern and the locale. The member functions
// here read their own record and change nothing, so they can be called in any order.
struct LocalTime {
    QDateTime at;
    int year = 0;
};

// Through the C library, so TZ decides as it does for every other time the program shows.
LocalTime local(double seconds) {
    // Rounds down rather than towards zero, so -0.5 becomes -1 and a time before 1970 stays in the
    // second that contains it.
    const time_t whole = static_cast<time_t>(std::floor(seconds));
    tm parts{};
    localtime_r(&whole, &parts);
    // The C library counts years from 1900 and months from 0: tm_year 125 with tm_mon 0 is January
    // 2025.
    return {QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                      QTime(parts.tm_hour, parts.tm_min, parts.tm_sec)),
            parts.tm_year + 1900};
}

std::string formatted(const QDateTime& at, const char* pattern, const QLocale& locale) {
    return locale.toString(at, QString::fromLatin1(pattern)).toStdString();
}

}  // namespace

std::string durationText(double seconds) {
    // Rounds before splitting into hours, so "60 min" cannot appear: 3599 s is 59.98 minutes,
    // becomes 60 and reads "1 h 00 min". Below 30 s the result is "0 min".
    const auto minutes = static_cast<long long>(std::round(seconds / 60));
    if (minutes > 59) return fmt::format("{} h {:02} min", minutes / 60, minutes % 60);
    return fmt::format("{} min", minutes);
}

std::string TripLog::title(std::chrono::system_clock::time_point now) const {
    const auto start = track.startTime();
    if (!start) return name;
    const LocalTime at = local(kit::secondsOf(*start));
    const LocalTime today = local(std::chrono::duration<double>(now.time_since_epoch()).count());
    // Both years are local ones, so a log begun on 31 December gains its year as soon as local
    // midnight passes. Month names follow the user's default locale.
    return formatted(at.at, at.year == today.year ? "d MMM, HH:mm" : "d MMM yyyy, HH:mm",
                     QLocale());
}

std::string TripLog::note() const {
    std::vector<std::string> parts;
    if (const auto duration = track.duration(); duration && *duration > 0)
        parts.push_back(durationText(*duration));
    if (const auto end = track.endTime())
        parts.push_back("until " + formatted(local(kit::secondsOf(*end)).at, "HH:mm", QLocale()));
    // Added without a condition, so the note is never empty even when the track has no times.
    parts.push_back(std::to_string(track.points.size()) + " points");
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : " \u00b7 ") + part;
    return text;
}

std::string TripLog::fileName() const {
    const auto start = track.startTime();
    // The C locale keeps the name the same whatever the user's language. The dot between hours and
    // minutes stands in for a colon, which FAT and Windows file names do not allow.
    const std::string when =
        start ? formatted(local(kit::secondsOf(*start)).at, "yyyy-MM-dd HH.mm", QLocale::c())
              : name;
    return kit::GarminGPXWriter::fileName("GPS log " + when);
}

bool DeviceItem::canRename() const {
    if (file.isProtected()) return false;
    // Imported, basecamp and stops items are the ones refused here; a protected file is refused
    // above whatever its status.
    return status == Status::waiting || status == Status::skipped || status == Status::track ||
           status == Status::onGPS;
}

bool PlannerRoute::detoursAreUnavoidable() const {
    // The check is tested before it is dereferenced, so a route without one answers false.
    return missingMaps.empty() && check && !check->follows() && !check->strays.empty() &&
           usableStrays.empty();
}

std::string MapStage::sendName() const {
    // Built once and reused. The optional group also takes a counter after the stamp:
    // "20250314-091500 Alps.img" and "20250314-091500 2 Alps.img" both become "Alps.img", while a
    // name without a stamp passes unchanged.
    static const std::regex stamp("^[0-9]{8}-[0-9]{6}( [0-9]+)? ");
    return std::regex_replace(image.fileName, stamp, "", std::regex_constants::format_first_only);
}

std::optional<std::string> Connection::logText() const {
    // Holds one overload per alternative of Connection::State; a new alternative without its own
    // overload stops std::visit from compiling.
    struct Line {
        std::optional<std::string> operator()(const InUse& s) const {
            return fmt::format("GPS: in use by {} (pid {}); waiting for it to let go", s.app,
                               s.pid);
        }
        std::optional<std::string> operator()(const Ready& s) const {
            return "GPS: ready, " + s.model + ", " + kit::formatByteCount(s.freeBytes) + " free";
        }
        std::optional<std::string> operator()(const Failed& s) const {
            return "GPS: not responding: " + s.text;
        }
        std::optional<std::string> operator()(const Ejected& s) const {
            return "GPS: " + s.model + " ejected; safe to unplug";
        }
        std::optional<std::string> operator()(const Unidentified& s) const {
            // The mask keeps the ID to four hex digits, so 3 prints as "091e:0003".
            const std::string where = s.productID
                                          ? fmt::format("USB 091e:{:04x}", *s.productID & 0xffff)
                                          : std::string("USB, Garmin's maker ID 091e");
            return "GPS: a Garmin is on " + where +
                   ", but the system reports no name for it and neither a media device (MTP) nor "
                   "a drive; told to unplug it and plug it in again";
        }
        std::optional<std::string> operator()(const Unplugged&) const {
            return "GPS: not connected";
        }
        std::optional<std::string> operator()(const Searching&) const { return std::nullopt; }
        std::optional<std::string> operator()(const Reading&) const { return std::nullopt; }
    };
    return std::visit(Line{}, state);
}

}  // namespace pathwright::app
