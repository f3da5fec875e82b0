// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/history/history_text.h"

#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <regex>

#include "state/app_records.h"
#include "support/app_folders.h"

namespace pathwright::app::HistoryText {
namespace {

// Our own tables: the texts are English whatever the locale says.
constexpr std::array<const char*, 7> days = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> shortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> months = {"January",   "February", "March",    "April",
                                                "May",       "June",     "July",     "August",
                                                "September", "October",  "November", "December"};

// The weekday counts from 0 for Sunday and the month from 1, hence the single -1. at() throws for
// an index outside its table, so the parts have to be in range, as local() fills them.
std::string dayText(const Local& at) {
    return fmt::format("{} {} {}", days.at(static_cast<std::size_t>(at.weekday)), at.day,
                       shortMonths.at(static_cast<std::size_t>(at.month - 1)));
}

std::string clock(const Local& at) { return fmt::format("{:02}:{:02}", at.hour, at.minute); }

// Works byte by byte. The unsigned char parameter matters: tolower() is undefined for negative
// values, which bytes of UTF-8 letters are where char is signed.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

Local local(SystemTime when) {
    // Whole seconds towards the past, so 09:59:59.5 stays 09:59.
    const time_t whole = static_cast<time_t>(
        std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count());
    tm parts{};
    localtime_r(&whole, &parts);
    // tm counts years from 1900 and months from 0, while Local holds the calendar numbers.
    // tm_gmtoff is the offset in force at that moment, summer time included.
    return {
        parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_wday,
        parts.tm_hour,        parts.tm_min,     parts.tm_sec,  static_cast<int>(parts.tm_gmtoff)};
}

std::string shortDay(SystemTime when) { return dayText(local(when)); }

std::string title(const kit::HistoryEntry& entry, SystemTime now) {
    const Local at = local(entry.start);
    // Both years are local ones, so shortly after midnight on New Year yesterday's track already
    // shows its year.
    if (at.year == local(now).year) return dayText(at) + ", " + clock(at);
    return fmt::format("{} {}, {}", dayText(at), at.year, clock(at));
}

std::string title(const kit::HistoryEntry& entry) {
    return title(entry, std::chrono::system_clock::now());
}

std::string homeShort(const std::filesystem::path& path) {
    const std::string home = kit::AppFolders::home().lexically_normal().string();
    std::string text = path.lexically_normal().string();
    // The added slash keeps /home/ab/x.gpx from matching the home /home/a, while /home/a/x.gpx
    // becomes ~/x.gpx. With "/" as home the path stays as it is.
    if (!home.empty() && home != "/" && (text == home || text.starts_with(home + "/")))
        text = "~" + text.substr(home.size());
    return text;
}

std::string caption(const kit::HistoryEntry& entry, const std::filesystem::path& folder,
                    SystemTime now) {
    const std::string lower = lowered(entry.source);
    // A source that ends in .gpx or .fit, in upper or lower case, is taken for a file that was
    // added; other text is taken for the unit that recorded the track.
    const bool added = lower.ends_with(".gpx") || lower.ends_with(".fit");
    std::string from = entry.source.empty() ? std::string("Kept")
                       : added              ? "Added from " + entry.source
                                            : "Recorded on the " + entry.source;
    // The year is judged by when the track was kept, not by its start: one ridden in December and
    // kept in January goes by January's year.
    const Local kept = local(entry.kept);
    const std::string when = kept.year == local(now).year
                                 ? dayText(kept)
                                 : fmt::format("{} {}", dayText(kept), kept.year);
    return fmt::format("{}, kept on {} at {}. Its file is {}.", from, when, clock(kept),
                       homeShort(folder / entry.file));
}

std::string caption(const kit::HistoryEntry& entry, const std::filesystem::path& folder) {
    return caption(entry, folder, std::chrono::system_clock::now());
}

std::string duration(double seconds) { return durationText(seconds); }

// The times carry no day, so a track across midnight reads "23:50–00:20". An unset speed, or a
// name that is empty or generic, drops out together with its separator.
std::string note(const kit::HistoryEntry& entry) {
    std::vector<std::string> parts;
    parts.push_back(clock(local(entry.start)) + "\u2013" + clock(local(entry.end)));
    parts.push_back(duration(entry.duration()));
    if (const auto speed = entry.kmPerHour()) parts.push_back(fmt::format("{:.1f} km/h", *speed));
    if (!entry.name.empty() && !isGenericName(entry.name)) parts.push_back(entry.name);
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : " \u00b7 ") + part;
    return text;
}

bool isGenericName(const std::string& name) {
    const std::string lower = lowered(name);
    for (const char* generic :
         {"active log", "track", "current track", "aktuelles tracklog", "trip log"})
        if (lower == generic) return true;
    // Static, so the patterns are compiled once, on the first call. They expect lower case, which
    // is why the "T" of a date stamp is written as t.
    static const std::regex unitStamp(R"(^[a-z]{3}-\d\d-\d\d \d{6}$)");
    static const std::regex dateStamp(R"(^\d{4}-\d\d-\d\d[ t]\d\d[.:]\d\d([.:]\d\d)?)");
    // The unit stamp has to be the whole name. The date stamp is tied only to the start, so
    // "2025-03-14 09:26 evening" counts as generic too.
    return std::regex_match(lower, unitStamp) || std::regex_search(lower, dateStamp);
}

std::string monthName(int month) {
    // Without this check at() would throw for 0 or 13; the caller gets an empty text instead.
    if (month < 1 || month > 12) return {};
    return months.at(static_cast<std::size_t>(month - 1));
}

}  // namespace pathwright::app::HistoryText
