// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>
#include <sys/stat.h>

#include <cmath>
#include <ctime>

#include "export/gpx_editor.h"
#include "gpx/gpx_read.h"
#include "history/index_file.h"
#include "history/stored_write.h"
#include "history/track_history.h"
#include "logging/logging.h"
#include "model/geo.h"
#include "route/route_builder.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace pathwright::core::history {

namespace fs = std::filesystem;

namespace {

// Takes recordings and made tracks into the history folder and its list. keep cuts each file into
// outings and hands them to keepOuting, which has entryFor measure the outing and findRecording
// look for an earlier copy. The outing then counts as known, replaces a shorter copy, or is stored
// under a name from freeName. addMade stores a made track through the same entryFor and freeName,
// under an id of its own. A track's file is written before index_ changes, and persist comes after
// both, so a failed write adds no entry.
double sixDecimals(double value) { return std::round(value * 1000000.0) / 1000000.0; }

// Whole seconds from `from` to `to`, toward zero.
std::int64_t wholeSeconds(const Instant& from, const Instant& to) {
    // From 10.9 s to 70.1 s the seconds differ by 60 and the nanoseconds by -800000000, so the
    // result is 59, the whole part of 59.2. With the ends swapped, -60 is raised to -59.
    const std::int64_t seconds = to.seconds - from.seconds;
    const std::int64_t nanos =
        static_cast<std::int64_t>(to.nanoseconds) - static_cast<std::int64_t>(from.nanoseconds);
    if (seconds > 0 && nanos < 0) return seconds - 1;
    if (seconds < 0 && nanos > 0) return seconds + 1;
    return seconds;
}

bool forbiddenInName(char32_t c) {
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
            return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    }
}

// Trims white space and "." from both ends, however they interleave.
std::string_view trimmedName(std::string_view name) {
    // Repeats until a pass takes nothing off: ". a ." loses its dots, then its spaces, and the
    // third pass finds "a" unchanged. The result is a view into the caller's text, which must
    // outlive it.
    for (;;) {
        const std::string_view trimmed = text::trimWhiteSpace(name);
        std::size_t start = 0;
        std::size_t end = trimmed.size();
        while (start < end && trimmed[start] == '.') ++start;
        while (end > start && trimmed[end - 1] == '.') --end;
        const std::string_view next = trimmed.substr(start, end - start);
        if (next.size() == name.size()) return next;
        name = next;
    }
}

// The longest prefix of whole characters within `bytes` bytes.
std::string_view withinBytes(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t pos = 0;
    std::size_t cut = 0;
    // cut marks the end of the last character that fits: "aé" is 3 bytes, so a limit of 2 gives
    // "a" and not half a character.
    while (pos < text.size()) {
        text::utf8::next(text, pos);
        if (pos > bytes) break;
        cut = pos;
    }
    return text.substr(0, cut);
}

std::string localStamp(const Instant& start) {
    const std::time_t seconds = static_cast<std::time_t>(start.seconds);
    std::tm local{};
    // Without a local time the name falls back to the first ten characters of the UTC stamp, its
    // date. The usual form has no colon between hours and minutes, as forbiddenInName bars it from
    // names.
    if (::localtime_r(&seconds, &local) == nullptr) return stampText(start).substr(0, 10);
    char buffer[64];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H%M", &local);
    return std::string(buffer, length);
}

// The kept file's first track is the start of the new one: same positions and times, point by
// point. Only then is a longer copy the same recording grown, rather than a track edited by hand.
bool isLeadingPart(const fs::path& kept, std::string_view outing) {
    const FileRead read = readRegular(kept);
    // A kept file that cannot be read answers false, so the caller stores a second copy and leaves
    // this one alone.
    if (read.error != 0) return false;
    const std::string& bytes = read.bytes;
    const auto old = gpx_read::read(bytes);
    const auto grown = gpx_read::read(outing);
    if (!old || !grown || old.file->tracks.empty() || grown.file->tracks.empty()) return false;
    // A track, route or place added to the kept file by hand would be lost with the old copy.
    if (old.file->tracks.size() != 1 || !old.file->routes.empty() || !old.file->waypoints.empty())
        return false;
    const auto& before = old.file->tracks.front().points;
    const auto& after = grown.file->tracks.front().points;
    if (before.size() > after.size()) return false;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i].coordinate.lat != after[i].coordinate.lat ||
            before[i].coordinate.lon != after[i].coordinate.lon || before[i].time != after[i].time)
            return false;
    }
    return true;
}

}  // namespace

// Gives none for a text that cannot be read or a track too small to keep. Only the first track is
// measured, and the entry's file name stays empty until the caller has written the file.
std::optional<HistoryEntry> entryFor(std::string_view bytes, std::string_view source,
                                     const Instant& now) {
    const auto read = gpx_read::read(bytes);
    if (!read) {
        logging::error(fmt::format("history: a track from {} could not be read: {}", source,
                                   read.error ? read.error->text() : std::string("no reason")));
        return std::nullopt;
    }
    if (read.file->tracks.empty()) return std::nullopt;
    const model::Track& track = read.file->tracks.front();
    const model::TrackPoint* first = nullptr;
    const model::TrackPoint* last = nullptr;
    std::size_t timed = 0;
    for (const model::TrackPoint& point : track.points) {
        if (!point.time) continue;
        if (first == nullptr) first = &point;
        last = &point;
        ++timed;
    }
    if (timed < 2) return std::nullopt;
    // 59.9 seconds count as 59 and are refused. So is a track whose last time lies before its
    // first, since the difference is negative.
    if (wholeSeconds(*first->time, *last->time) < 60) return std::nullopt;
    const std::vector<model::Coordinate> path = track.path();
    const double length = model::geo::lengthKm(path);
    // Written as a negation so that a length that is not a number is refused too: each comparison
    // with it is false. The limit is 50 m.
    if (path.empty() || !(length >= 0.05)) return std::nullopt;

    model::Track bare;
    bare.points.reserve(path.size());
    for (const model::Coordinate& coordinate : path) bare.points.push_back({coordinate, {}, {}});
    const model::Track thin = route_builder::thinned(bare, drawnPoints);
    std::vector<DrawnLine::Pair> pairs;
    pairs.reserve(thin.points.size());
    for (const model::TrackPoint& point : thin.points)
        pairs.push_back({sixDecimals(point.coordinate.lat), sixDecimals(point.coordinate.lon)});

    HistoryEntry entry;
    // The time comes from the first timed point but the place from the start of the path, whether
    // or not that point has a time. A recording that grew at its end keeps both, and so gets the
    // same id.
    entry.id = key(*first->time, path.front().lat, path.front().lon);
    entry.name = track.name;
    entry.start = *first->time;
    entry.end = *last->time;
    entry.lengthKm = length;
    entry.points = track.points.size();
    entry.source = std::string(source);
    entry.kept = now;
    entry.line = DrawnLine(std::move(pairs));
    return entry;
}

// Returns a pointer into index_.entries, valid only until the list is added to or sorted. With
// entries X, X~a and X~b in that order, the search from the back gives X~b; X is the answer only
// when there is no such copy. The first loop passes over entries with madeFrom set, so a track
// made from others is not taken for the recording.
HistoryEntry* TrackHistory::findRecording(const std::string& id) {
    // A copy kept beside a hand-edited track of the same recording carries the id with a token;
    // it is the one that follows the unit's recording from then on.
    const std::string variant = id + "~";
    for (auto it = index_.entries.rbegin(); it != index_.entries.rend(); ++it) {
        if (it->madeFrom.empty() && it->id.starts_with(variant)) return &*it;
    }
    for (HistoryEntry& entry : index_.entries) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

// Returns false only when a file could not be written; an outing that is too small or already
// known returns true. gaveEntry tells the caller separately that the outing was a recording worth
// an entry, even if storing it failed.
bool TrackHistory::keepOuting(const std::string& outing, const std::string& source,
                              const Instant& now, Outcome& outcome, bool& gaveEntry) {
    std::optional<HistoryEntry> entry = entryFor(outing, source, now);
    if (!entry) return true;
    gaveEntry = true;
    if (HistoryEntry* found = findRecording(entry->id)) {
        if (entry->points <= found->points) {
            ++outcome.known;
            outcome.knownIDs.push_back(found->id);
            return true;
        }
        if (isLeadingPart(folder_ / found->file, outing)) {
            if (const auto error = writeAtomic(folder_ / found->file, outing)) {
                logging::error(fmt::format(
                    "history: could not write {} (the track grew): {}; the shorter one is kept",
                    found->file, *error));
                return false;
            }
            // The entry takes the new name, times, length and line but keeps its id, file, source
            // and keeping time, so groups that list the id still hold. file and source are moved
            // out before kept is overwritten.
            HistoryEntry& kept = *found;
            entry->id = kept.id;
            entry->file = std::move(kept.file);
            entry->source = std::move(kept.source);
            entry->kept = kept.kept;
            kept = *std::move(entry);
            ++outcome.grown;
            return true;
        }
        do {
            // The old token is cut off before a new one is added, so X~a leads to X~b and not to
            // X~a~b. The loop draws again while the id is in use.
            entry->id = found->id.substr(0, found->id.find('~')) + "~" + newGroupId();
        } while (std::any_of(index_.entries.begin(), index_.entries.end(),
                             [&](const HistoryEntry& e) { return e.id == entry->id; }));
    }
    const std::string name = freeName(*entry);
    std::optional<std::string> error = makeFolder();
    if (!error) error = writeAtomic(folder_ / name, outing);
    if (error) {
        logging::error(
            fmt::format("history: could not write {} in {}: {}; the track from {} is not kept",
                        name, folder_.string(), *error, source));
        return false;
    }
    entry->file = name;
    outcome.added.push_back(*entry);
    index_.entries.push_back(*std::move(entry));
    return true;
}

// Saves the list once, after the last item, and only if an entry was added or grew. taken gets one
// answer per item, in the items' order, including those skipped because the folder was not
// writable or the file not readable.
Outcome TrackHistory::keep(std::span<const Item> items, const Instant& now) {
    Outcome outcome;
    bool changed = false;
    for (const Item& item : items) {
        if (!writable()) {
            ++outcome.unavailable;
            outcome.taken.push_back(false);
            continue;
        }
        auto outings = gpx_editor::outings(item.bytes, gapSeconds);
        if (const auto* error = std::get_if<gpx_read::GpxError>(&outings)) {
            logging::note(fmt::format("history: a file from {} was not read for tracks: {}",
                                      item.source, error->text()));
            ++outcome.unreadable;
            outcome.taken.push_back(false);
            continue;
        }
        bool gaveEntry = false;
        bool allKept = true;
        const std::uint64_t before = outcome.added.size() + outcome.grown;
        // The call stands left of && so that the remaining outings are still tried after one has
        // failed, while the item as a whole counts as not taken.
        for (const std::string& outing : std::get<std::vector<std::string>>(outings))
            allKept = keepOuting(outing, item.source, now, outcome, gaveEntry) && allKept;
        if (!gaveEntry) ++outcome.unrecorded;
        if (outcome.added.size() + outcome.grown != before) changed = true;
        outcome.taken.push_back(allKept);
        sortEntries();
    }
    if (changed) persist();
    return outcome;
}

std::string TrackHistory::freeName(const HistoryEntry& entry) const {
    std::string cleaned;
    std::size_t pos = 0;
    while (pos < entry.name.size()) {
        const char32_t c = text::utf8::next(entry.name, pos);
        if (forbiddenInName(c)) {
            cleaned.push_back('-');
        } else {
            text::utf8::append(cleaned, c);
        }
    }
    std::string_view name = trimmedName(cleaned);
    std::size_t cut = 0;
    for (int count = 0; count < 60 && cut < name.size(); ++count) text::utf8::next(name, cut);
    name = name.substr(0, cut);

    const std::string stamp = localStamp(entry.start);
    // Room for " {n}", ".gpx" and the ".part" of a file being written, within 255 bytes.
    constexpr std::size_t fileNameBytes = 255;
    // The literal is the longest ending a name can get: 1 + 20 + 4 + 5 = 30 bytes. With a stamp of
    // 15 bytes and a space, 255 - 30 - 15 - 1 leaves 209 for the name, so 60 characters of four
    // bytes each, 240 in all, still have to be cut.
    constexpr std::size_t reserved = sizeof(" 18446744073709551615.gpx.part") - 1;
    const std::size_t room = fileNameBytes - reserved - stamp.size() - 1;
    name = withinBytes(name, room);
    const std::string base = name.empty() ? stamp : stamp + " " + std::string(name);

    std::unordered_set<std::string> taken;
    taken.reserve(index_.entries.size());
    for (const HistoryEntry& e : index_.entries) taken.insert(lowered(e.file));
    // Lower case keeps Ride.gpx and ride.gpx from meeting on a file system that ignores case, and
    // the look at the disk catches files the list does not name. If "A.gpx" is taken, "A 2.gpx" is
    // tried next.
    for (std::uint64_t n = 1;; ++n) {
        std::string candidate = n == 1 ? base + ".gpx" : fmt::format("{} {}.gpx", base, n);
        if (!taken.contains(lowered(candidate)) && !isThere(folder_ / candidate)) return candidate;
    }
}

std::variant<HistoryEntry, std::string> TrackHistory::addMade(std::string_view bytes,
                                                              std::span<const std::string> madeFrom,
                                                              const Instant& now) {
    if (!writable()) return fmt::format("the history folder {} is not there", folder_.string());
    std::string source = "Pathwright";
    if (!madeFrom.empty()) {
        // A made track inherits the source of the first track it came from; when that id is not in
        // the list, the default stays.
        for (const HistoryEntry& e : index_.entries) {
            if (e.id == madeFrom.front()) {
                source = e.source;
                break;
            }
        }
    }
    std::optional<HistoryEntry> entry = entryFor(bytes, source, now);
    if (!entry) {
        return std::string(
            "it has no recorded track left: a minute and 50 m of points with times at least");
    }
    const std::string recording = entry->id;
    do {
        // A made track gets a token even when the plain id is free, because it can share its start
        // with the recording it was made from.
        entry->id = recording + "~" + newGroupId();
    } while (std::any_of(index_.entries.begin(), index_.entries.end(),
                         [&](const HistoryEntry& e) { return e.id == entry->id; }));
    entry->madeFrom.assign(madeFrom.begin(), madeFrom.end());
    const std::string name = freeName(*entry);
    std::optional<std::string> error = makeFolder();
    if (!error) error = writeAtomic(folder_ / name, bytes);
    if (error)
        return fmt::format("{} could not be written in {}: {}", name, folder_.string(), *error);
    entry->file = name;
    index_.entries.push_back(*entry);
    sortEntries();
    if (index_.groups) {
        // The new track joins each group that holds at least one of its sources, and is added once
        // however many of them are members.
        for (HistoryGroup& group : *index_.groups) {
            const bool fromMember =
                std::any_of(madeFrom.begin(), madeFrom.end(), [&](const auto& id) {
                    return std::find(group.members.begin(), group.members.end(), id) !=
                           group.members.end();
                });
            if (fromMember && std::find(group.members.begin(), group.members.end(), entry->id) ==
                                  group.members.end())
                group.members.push_back(entry->id);
        }
    }
    persist();
    logging::note(fmt::format("history: kept {} ({} points, {:.1f} km), made from {} track{}", name,
                              entry->points, entry->lengthKm, madeFrom.size(),
                              madeFrom.size() == 1 ? "" : "s"));
    return *std::move(entry);
}

void TrackHistory::markSeen(std::span<const std::string> keys) {
    bool added = false;
    for (const std::string& key : keys) {
        // seenSet_ tells whether a key is new while index_.seen keeps the order, so both have to
        // grow together. A key given twice is added once, and without a new key nothing is saved.
        if (seenSet_.insert(key).second) {
            index_.seen.push_back(key);
            added = true;
        }
    }
    if (added) persist();
}

}  // namespace pathwright::core::history
