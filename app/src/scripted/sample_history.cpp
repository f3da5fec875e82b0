// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <charconv>
#include <cmath>
#include <ctime>
#include <numbers>

#include "async/main_thread.h"
#include "history/track_history.h"
#include "log/app_log.h"
#include "scripted/snapshot.h"
#include "state/app_model.h"
#include "state/history/history_keeper.h"
#include "support/iso_time.h"
#include "support/uuid.h"
#include "track/track_figures.h"

namespace pathwright::app::Snapshot {
namespace {

// Fills the app's track history with a made-up year and more of walks for the snapshots. walks()
// gives the figures of each walk, localStart() turns its date into a time, walkGPX() draws a loop
// from both as GPX text, and sampleWalks() pairs that text with a source name. sampleHistory()
// hands the texts to a history in a temporary folder, then copies its entries, track figures and
// groups into the model. Each call to the history goes through ask(), which waits for the answer,
// so one step can build on the one before.
struct Walk {
    int year, month, day, hour, minutes;
    double km, turn;
};

// The lived-in part of the sample: the autumn of 2026, walk by walk.
constexpr Walk recent[] = {
    {2026, 11, 11, 6, 67, 1.9, 1.7},  {2026, 11, 10, 6, 62, 1.6, 0.4},
    {2026, 11, 8, 17, 41, 1.0, 2.1},  {2026, 11, 7, 6, 75, 2.0, 3.3},
    {2026, 11, 5, 6, 48, 1.2, 4.6},   {2026, 11, 3, 7, 90, 2.5, 5.5},
    {2026, 11, 1, 6, 55, 1.4, 1.2},   {2026, 10, 30, 17, 38, 0.9, 2.8},
    {2026, 10, 28, 6, 66, 1.8, 0.1},  {2026, 10, 25, 8, 104, 2.8, 4.0},
    {2026, 10, 22, 6, 52, 1.3, 5.0},  {2026, 10, 19, 6, 60, 1.6, 3.7},
    {2026, 10, 15, 17, 45, 1.1, 1.9}, {2026, 10, 12, 7, 84, 2.2, 0.8},
    {2026, 10, 6, 6, 50, 1.3, 2.4},
};

// The order counts: a walk's index here is the k that shapes its track in walkGPX(), so a walk put
// in front changes the ones behind it. There are 15 recent walks and 24 of 2025, 39 in all.
std::vector<Walk> walks() {
    std::vector<Walk> all(std::begin(recent), std::end(recent));
    // Two walks a month through 2025: a morning one early in the month, an evening one on the 18th.
    for (int m = 1; m <= 12; ++m) {
        // The day runs from the 5th in January to the 16th in December, so it falls before the
        // evening walk in each month. April, for example, gives the 8th, 62 minutes and 1.2 km.
        all.push_back({2025, m, m + 4, 6, 50 + 3 * m, 1.2 + 0.4 * (m % 4), 0.5 * m});
        all.push_back({2025, m, 18, 17, 40 + m, 1.0 + 0.5 * (m % 3), 0.9 * m});
    }
    return all;
}

// The local date and time as the calendar gives it; none when it has no such time.
std::optional<std::time_t> localStart(const Walk& walk) {
    std::tm parts{};
    parts.tm_year = walk.year - 1900;
    parts.tm_mon = walk.month - 1;
    parts.tm_mday = walk.day;
    parts.tm_hour = walk.hour;
    parts.tm_min = 10;
    // A negative value lets mktime work out itself whether summer time holds on that date; 0 would
    // claim standard time and could move the hour.
    parts.tm_isdst = -1;
    const std::time_t when = std::mktime(&parts);
    if (when == static_cast<std::time_t>(-1)) return std::nullopt;
    return when;
}

// to_chars gives the fewest digits that read back as the same double, whatever the locale. It
// writes no closing zero, so the end pointer sets the length.
std::string shortest(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// One point every 30 seconds on a closed loop: 67 minutes give 134 points, the last 3990 seconds
// after the start.
std::string walkGPX(const Walk& walk, int k, std::time_t start) {
    using std::numbers::pi;
    const int n = 2 * walk.minutes;
    const double centreLat = -33.982 + 0.004 * std::cos(walk.turn);
    const double centreLon = 25.655 + 0.005 * std::sin(walk.turn);
    std::string gpx =
        "<gpx version=\"1.1\" creator=\"Oregon 300\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
        "<trk><name>Active Log</name><trkseg>\n";
    for (int l = 0; l < n; ++l) {
        const double a = walk.turn + 2 * pi * l / n;
        // The base radius is that of a circle walk.km around, about 0.3 km for 1.9 km. The two
        // waves move it by at most a quarter, so the loop looks walked and not drawn.
        const double r =
            (walk.km / (2 * pi)) * (1 + 0.18 * std::sin(k + 0.21 * l) + 0.07 * std::cos(0.9 * l));
        // Kilometres become degrees: a degree of latitude is about 111 km, and one of longitude
        // about 92 km this far south (111 times the cosine of 34 degrees).
        const double lat = centreLat + std::sin(a) * r / 111;
        const double lon = centreLon + 1.35 * std::cos(a) * r / 92;
        std::int64_t seconds = 30 * static_cast<std::int64_t>(l);
        // Walks 1, 6, 11 and so on rest for 15 minutes half way. In walk 1, of 62 minutes, point
        // 61 is at 1830 seconds and point 62 at 2760.
        if (k % 5 == 1 && l >= walk.minutes) seconds += 900;
        if (l > 0) gpx += '\n';
        gpx += "<trkpt lat=\"" + shortest(lat) + "\" lon=\"" + shortest(lon) + "\">";
        // The first walk has no heights at all, so the sample also holds a track without them.
        if (k != 0) {
            const double ele = 18 + 21 * (1 - std::cos(2 * pi * l / n)) +
                               6 * std::sin(k + 0.13 * l) + 1.2 * std::sin(1.7 * l);
            char text[32];
            std::snprintf(text, sizeof text, "%.1f", ele);
            gpx += "<ele>" + std::string(text) + "</ele>";
        }
        const auto when =
            std::chrono::system_clock::from_time_t(start) + std::chrono::seconds(seconds);
        gpx += "<time>" + kit::isoSeconds(when) + "</time></trkpt>";
    }
    gpx += "\n</trkseg></trk></gpx>";
    return gpx;
}

template <class T>
using Answer = base::Result<T, kit::TaskFailure>;

// One call of the history's, awaited on the main thread; its answer comes back there.
template <class T>
std::shared_ptr<Answer<T>> ask(std::string_view what,
                               std::function<void(kit::TrackHistory::Done<T>)> call) {
    using Held = std::shared_ptr<Answer<T>>;
    // The answer travels in a shared pointer, so the callbacks can be copied without copying it. A
    // call without an answer ends in TimedOut after the default limit.
    return ScriptedRun::wait<Held>(what, [call](MainLoop::Completion<Held> done) {
        call([done](Answer<T> answer) {
            auto held = std::make_shared<Answer<T>>(std::move(answer));
            MainThread::post(QCoreApplication::instance(), [done, held] { done(held); });
        });
    });
}

std::optional<kit::HistoryGroup> group(kit::TrackHistory& history, const std::string& name,
                                       std::vector<std::string> members) {
    auto made = ask<std::optional<kit::HistoryGroup>>(
        "the sample group " + name, [&](auto done) { history.makeGroup(name, std::move(done)); });
    // Two layers: the call may have failed, or it may have succeeded and given no group.
    if (!*made || !**made) return std::nullopt;
    const std::string id = (**made)->id;
    ask<void>("the members of " + name,
              [&](auto done) { history.add(std::move(members), id, std::move(done)); });
    return **made;
}

}  // namespace

std::vector<SampleWalk> sampleWalks() {
    std::vector<SampleWalk> made;
    const auto all = walks();
    for (std::size_t k = 0; k < all.size(); ++k) {
        const auto start = localStart(all[k]);
        // A skipped walk keeps its index, so the tracks of the others stay the same.
        if (!start) continue;
        made.push_back({walkGPX(all[k], static_cast<int>(k), *start),
                        k % 4 == 3 ? "BaseCamp export.gpx" : "Oregon 300"});
    }
    return made;
}

void sampleHistory(AppModel& model) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("pathwright-snapshot-history-" + kit::Uuid::random().text());
    auto history = std::make_shared<kit::TrackHistory>(folder, true);
    std::vector<kit::TrackHistory::File> files;
    for (auto& walk : sampleWalks())
        files.push_back({std::vector<std::uint8_t>(walk.gpx.begin(), walk.gpx.end()), walk.source});
    model.historyKeeper().setTrackHistory(history);

    // The lambda may hold references to locals because ask() does not return before the answer is
    // in.
    ask<kit::TrackHistory::Outcome>("the sample walks to be kept", [&](auto done) {
        history->keep(std::move(files), model.now(), std::move(done));
    });
    auto entries = ask<std::vector<kit::HistoryEntry>>(
        "the sample history", [&](auto done) { history->entries(std::move(done)); });
    std::vector<kit::HistoryEntry> kept;
    if (*entries) kept = std::move(**entries);
    model.historyKeeper().edit([&](HistoryState& s) { s.history = kept; });

    std::map<std::string, kit::TrackFigures> figures;
    for (const auto& entry : kept) {
        const auto all = kit::TrackFigures::of(history->url(entry));
        if (!all || all->empty()) continue;
        // A file may hold several tracks; the one with the entry's point count is taken, else the
        // first.
        auto same = std::find_if(all->begin(), all->end(),
                                 [&](const auto& f) { return f.points == entry.points; });
        figures[entry.id] = same != all->end() ? *same : all->front();
    }
    if (features().keepFigures) features().keepFigures(model, figures);

    std::vector<std::string> ids;
    for (const auto& entry : kept) ids.push_back(entry.id);
    // Both ends are held to the list: with 12 ids, slice(10, 9) gives the last two, and with 5 it
    // gives none.
    auto slice = [&](std::size_t from, std::size_t count) {
        from = std::min(from, ids.size());
        return std::vector<std::string>(
            ids.begin() + static_cast<std::ptrdiff_t>(from),
            ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), from + count)));
    };
    group(*history, "Cape Recife", slice(0, 4));
    group(*history, "Humewood loops", slice(10, 9));
    // Read anew, because what group() returns was made before the members were added.
    auto groups = ask<std::vector<kit::HistoryGroup>>(
        "the sample groups", [&](auto done) { history->groups(std::move(done)); });
    model.historyKeeper().edit([&](HistoryState& s) {
        s.historyGroups = *groups ? std::move(**groups) : std::vector<kit::HistoryGroup>();
    });
}

}  // namespace pathwright::app::Snapshot
