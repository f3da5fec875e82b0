// SPDX-License-Identifier: GPL-3.0-or-later
#include "history_world.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "state/history/history_keeper.h"

namespace pathwright::app::test {

// Provides the recordings, times and app set-up that the history tests share. Two generators write
// GPX text, a short walk with given values and a larger varied sample, with nothing random in
// either. HistoryWorld wraps the app harness: it writes files under the home folder, hands them to
// the history keeper and settles, so that a caller can check the result straight away. The time
// helpers keep fixed UTC instants apart from the local zone, which a test can change for a while.
std::string walkGPX(const std::string& creator, const std::string& name, std::time_t start,
                    int points, int step) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"" + creator +
        "\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>" + name + "</name><trkseg>\n";
    // Latitude grows with each point, while longitude starts over every 7 points and height every
    // 5, running from 20 to 32 m. The track therefore keeps moving without being a straight line.
    for (int i = 0; i < points; ++i) {
        // Widened before multiplying, so that the product is worked out as time_t and not as int.
        const std::time_t at = start + static_cast<std::time_t>(i) * step;
        std::tm parts{};
        gmtime_r(&at, &parts);
        text += fmt::format(
            "<trkpt lat=\"{:.6f}\" lon=\"{:.6f}\"><ele>{}</ele><time>{:04}-{:02}-{:02}T{:02}:{:02}:"
            "{:02}Z</time></trkpt>\n",
            -33.982 + 0.0004 * i, 25.655 + 0.0003 * (i % 7), 20 + (i % 5) * 3, parts.tm_year + 1900,
            parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    }
    return text + "</trkseg></trk></gpx>\n";
}

// Gives 39 walks, 15 listed and 24 computed. The index k decides which of them get a pause, lack
// heights or come from a file, so a change to their order moves those traits to other walks.
std::vector<kit::TrackHistory::File> sampleWalks() {
    struct Walk {
        int year, month, day, hour, minutes;
        double km, turn;
    };
    std::vector<Walk> walks = {
        {2026, 11, 11, 6, 67, 1.9, 1.7},  {2026, 11, 10, 6, 62, 1.6, 0.4},
        {2026, 11, 8, 17, 41, 1.0, 2.1},  {2026, 11, 7, 6, 75, 2.0, 3.3},
        {2026, 11, 5, 6, 48, 1.2, 4.6},   {2026, 11, 3, 7, 90, 2.5, 5.5},
        {2026, 11, 1, 6, 55, 1.4, 1.2},   {2026, 10, 30, 17, 38, 0.9, 2.8},
        {2026, 10, 28, 6, 66, 1.8, 0.1},  {2026, 10, 25, 8, 104, 2.8, 4.0},
        {2026, 10, 22, 6, 52, 1.3, 5.0},  {2026, 10, 19, 6, 60, 1.6, 3.7},
        {2026, 10, 15, 17, 45, 1.1, 1.9}, {2026, 10, 12, 7, 84, 2.2, 0.8},
        {2026, 10, 6, 6, 50, 1.3, 2.4},
    };
    // Two walks a month. The first falls on day m + 4, at most the 16th, so it never shares a day
    // with the one on the 18th.
    for (int m = 1; m <= 12; ++m) {
        walks.push_back({2025, m, m + 4, 6, 50 + 3 * m, 1.2 + 0.4 * (m % 4), 0.5 * m});
        walks.push_back({2025, m, 18, 17, 40 + m, 1.0 + 0.5 * (m % 3), 0.9 * m});
    }
    std::vector<kit::TrackHistory::File> files;
    for (std::size_t k = 0; k < walks.size(); ++k) {
        const Walk& w = walks[k];
        std::tm local{};
        local.tm_year = w.year - 1900;
        local.tm_mon = w.month - 1;
        local.tm_mday = w.day;
        local.tm_hour = w.hour;
        local.tm_min = 10;
        // Leaves it to mktime to find out whether summer time applies. The start is local time, so
        // the same walk has another UTC time in another zone.
        local.tm_isdst = -1;
        const std::time_t start = std::mktime(&local);
        // Two points a minute, 30 s apart: 67 minutes give 134 points, the last one 3990 s after
        // the start.
        const int n = 2 * w.minutes;
        const double centreLat = -33.982 + 0.004 * std::cos(w.turn);
        const double centreLon = 25.655 + 0.005 * std::sin(w.turn);
        std::string text =
            "<gpx version=\"1.1\" creator=\"Oregon 300\" "
            "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>Active "
            "Log</name><trkseg>\n";
        for (int l = 0; l < n; ++l) {
            const double a = w.turn + 2 * M_PI * l / n;
            // The radius of a circle whose circumference is km, about 0.30 for 1.9 km, varied by
            // at most 25 percent so that the loop looks walked.
            const double r =
                (w.km / (2 * M_PI)) *
                (1 + 0.18 * std::sin(static_cast<double>(k) + 0.21 * l) + 0.07 * std::cos(0.9 * l));
            // Turns kilometres into degrees: about 111 km to a degree of latitude and, this far
            // south, about 92 to one of longitude. The factor 1.35 makes the loop wider than it is
            // high.
            const double lat = centreLat + std::sin(a) * r / 111;
            const double lon = centreLon + 1.35 * std::cos(a) * r / 92;
            std::time_t at = start + 30 * l;
            // Every fifth walk, from the second on, rests for 15 minutes halfway. With 62 minutes,
            // point 61 is at 1830 s and point 62 at 2760 s.
            if (k % 5 == 1 && l >= w.minutes) at += 900;
            std::tm t{};
            gmtime_r(&at, &t);
            std::string ele;
            // The first walk has no heights at all, so the sample also covers a recording without
            // them.
            if (k != 0)
                ele = fmt::format("<ele>{:.1f}</ele>",
                                  18 + 21 * (1 - std::cos(2 * M_PI * l / n)) +
                                      6 * std::sin(static_cast<double>(k) + 0.13 * l) +
                                      1.2 * std::sin(1.7 * l));
            text += fmt::format(
                "<trkpt lat=\"{}\" lon=\"{}\">{}<time>{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z</time>"
                "</trkpt>\n",
                lat, lon, ele, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                t.tm_sec);
        }
        text += "</trkseg></trk></gpx>";
        files.push_back({std::vector<std::uint8_t>(text.begin(), text.end()),
                         k % 4 == 3 ? "BaseCamp export.gpx" : "Oregon 300"});
    }
    return files;
}

// Reads the parts as UTC through timegm, so a TimeZone in force does not shift the result. Month
// counts from 1.
std::time_t utc(int year, int month, int day, int hour, int minute) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    return timegm(&parts);
}

TimeZone::TimeZone(const char* zone) {
    // The old value is copied, as setenv may invalidate the pointer. had_ tells a variable that
    // was unset from one that was empty.
    if (const char* old = std::getenv("TZ")) {
        old_ = old;
        had_ = true;
    }
    setenv("TZ", zone, 1);
    // Makes the C library take up the changed variable. It applies to the whole process, not just
    // this thread.
    tzset();
}

TimeZone::~TimeZone() {
    if (had_)
        setenv("TZ", old_.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

HistoryWorld::HistoryWorld() {}

// The model goes first, and settling then lets work it left behind finish while the harness still
// exists.
HistoryWorld::~HistoryWorld() {
    world_.dropModel();
    world_.settle();
}

AppModel& HistoryWorld::model() {
    AppModel& made = world_.model(false);
    return made;
}

std::filesystem::path HistoryWorld::write(const std::string& relative, const std::string& text) {
    const auto path = std::filesystem::path(std::getenv("HOME")) / relative;
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is closed and complete before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void HistoryWorld::add(const std::vector<std::filesystem::path>& paths) {
    model().historyKeeper().addToHistory(paths);
    world_.settle();
}

// Returns the first entry with that name as a reference into the keeper's state; copy it if the
// history is about to change. An unknown name throws, which fails the test at once.
const kit::HistoryEntry& HistoryWorld::entry(const std::string& name) {
    for (const auto& e : model().historyKeeper().state().history)
        if (e.name == name) return e;
    throw std::runtime_error("no entry " + name);
}

void HistoryWorld::fillSample() {
    AppModel& made = model();
    auto history = made.historyKeeper().trackHistory();
    // Goes straight to the track history, past the keeper, and waits for each step, because the
    // groups below need the ids of entries already kept.
    history->keep(sampleWalks(), made.now()).get();
    auto entries = history->entries().get();
    std::vector<std::string> ids;
    for (const auto& e : entries) ids.push_back(e.id);
    if (auto cape = history->makeGroup("Cape Recife").get())
        history->add({ids.begin(), ids.begin() + std::min<std::size_t>(4, ids.size())}, cape->id)
            .get();
    // Entries 10 to 18, nine of them, clear of the first four in the other group. The size check
    // keeps begin() + 10 within the list.
    if (auto humewood = history->makeGroup("Humewood loops").get(); humewood && ids.size() > 10)
        history
            ->add({ids.begin() + 10, ids.begin() + std::min<std::size_t>(19, ids.size())},
                  humewood->id)
            .get();
    // The keeper has not seen what was stored behind its back, so its state must be loaded again.
    made.historyKeeper().loadHistory();
    world_.settle();
}

}  // namespace pathwright::app::test
