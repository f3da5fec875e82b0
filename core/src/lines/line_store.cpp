// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/line_store.h"

#include <fmt/format.h>

#include <algorithm>

#include "logging/logging.h"
#include "model/geo.h"

namespace pathwright::core::lines {

namespace {

using model::Coordinate;

// The comparison is strict, so a place exactly samePlaceKm away counts as a different one. An
// empty list has nothing near.
bool nearAny(const Coordinate& place, const std::vector<Coordinate>& others) {
    return std::any_of(others.begin(), others.end(), [&](const Coordinate& other) {
        return model::geo::distanceKm(place, other) < samePlaceKm;
    });
}

}  // namespace

LineStore::LineStore(std::unique_ptr<LineStorage> storage) : storage_(std::move(storage)) {}

// Must be called with strayLock_ held, and the reference used only under it, since it points into
// the shared lists_. The name inside the file is compared because two routes can share a file
// base; another route's lists are not taken over.
LineStore::Lists& LineStore::loaded(const std::string& name) {
    if (auto found = lists_.find(name); found != lists_.end()) return found->second;
    Lists lists;
    const std::string file = strayFile(name);
    if (auto text = storage_->read(file)) {
        auto read = readStoredStrays(*text);
        if (auto* error = std::get_if<std::string>(&read)) {
            logging::errorRepeated(fmt::format(
                "lines: {} is not readable: {}; it is taken as not there", file, *error));
        } else if (auto& stored = std::get<StoredStrays>(read); stored.name == name) {
            lists.strays = coordinates(stored.points);
            lists.banned = coordinates(stored.banned);
        }
    }
    // Empty lists are stored too, so a missing or unreadable file is not read again at every
    // look-up, only after changeStrays drops the entry.
    return lists_.emplace(name, std::move(lists)).first->second;
}

// Callers hold writeLock_ and the storage's lock but have let go of strayLock_. A failed write is
// left to the storage to log, and lists_ keeps the new lists.
void LineStore::writeStrays(const std::string& name, const Lists& lists) {
    storage_->write(strayFile(name), straysText({name, pairs(lists.strays), pairs(lists.banned)}));
}

// Returns a copy made under the lock, so later changes do not reach the caller. The first call for
// a name may read the file while holding the lock.
std::vector<Coordinate> LineStore::strays(const std::string& name) {
    std::lock_guard lock(strayLock_);
    return loaded(name).strays;
}

std::vector<Coordinate> LineStore::bannedStrays(const std::string& name) {
    std::lock_guard lock(strayLock_);
    return loaded(name).banned;
}

// The locks are taken in one order in each method that writes strays: writeLock_, the storage's
// hold, then strayLock_. Keep that order in new code, or two threads may wait for each other.
// `change` runs with all of them held.
void LineStore::changeStrays(const std::string& name, const std::function<void(Lists&)>& change) {
    std::lock_guard writing(writeLock_);
    const auto held = storage_->hold();
    Lists lists;
    {
        std::lock_guard lock(strayLock_);
        // Read again under the lock: another process may have changed the file since.
        lists_.erase(name);
        Lists& current = loaded(name);
        change(current);
        // A copy is taken so that strayLock_ can be released before the file is written, and
        // look-ups need not wait for the disk.
        lists = current;
    }
    writeStrays(name, lists);
}

void LineStore::rememberStrays(const std::string& name, const std::vector<Coordinate>& places) {
    if (places.empty()) return;
    changeStrays(name, [&](Lists& current) {
        for (const Coordinate& place : places) {
            // current.strays grows during the loop, so two places in `places` that lie near each
            // other are also stored once. A banned place is not taken up again.
            if (nearAny(place, current.strays) || nearAny(place, current.banned)) continue;
            current.strays.push_back(place);
        }
        // New places are added at the end, so the front holds the oldest. With maxStrays + 2
        // entries the first two are erased and the newest maxStrays stay.
        if (current.strays.size() > maxStrays)
            current.strays.erase(current.strays.begin(),
                                 current.strays.end() - static_cast<std::ptrdiff_t>(maxStrays));
    });
}

void LineStore::banStrays(const std::string& name, const std::vector<Coordinate>& places) {
    if (places.empty()) return;
    changeStrays(name, [&](Lists& current) {
        for (const Coordinate& place : places) {
            if (!nearAny(place, current.banned)) current.banned.push_back(place);
        }
        // Runs after the new bans are added and compares with the whole banned list, so each stray
        // near a new or an earlier ban goes. The banned list itself has no cap.
        std::erase_if(current.strays,
                      [&](const Coordinate& stray) { return nearAny(stray, current.banned); });
    });
}

void LineStore::forgetStrays(const std::string& name) {
    std::lock_guard writing(writeLock_);
    const auto held = storage_->hold();
    {
        std::lock_guard lock(strayLock_);
        // Set to empty lists rather than erased, so the next look-up finds the entry and does not
        // go back to the file.
        lists_[name] = Lists{};
    }
    const std::string file = strayFile(name);
    // A file of another route with the same base holds that route's strays and banned places.
    if (auto text = storage_->read(file)) {
        const auto read = readStoredStrays(*text);
        // Only a readable record with a different name is spared. Text that does not read as
        // strays is removed along with this route's own.
        if (const auto* stored = std::get_if<StoredStrays>(&read); stored && stored->name != name)
            return;
    }
    storage_->remove(file);
}

// Replaces both lists as given: there is no comparison of nearby places and no cut to maxStrays,
// unlike in rememberStrays.
void LineStore::store(const std::string& name, std::vector<Coordinate> strays,
                      std::vector<Coordinate> banned) {
    std::lock_guard writing(writeLock_);
    const auto held = storage_->hold();
    Lists lists{std::move(strays), std::move(banned)};
    {
        std::lock_guard lock(strayLock_);
        lists_[name] = lists;
    }
    writeStrays(name, lists);
}

// Does not compare the record's name with any route. A caller that wants a certain route has to do
// so, as track() does.
std::optional<StoredLine> LineStore::read(std::string_view file) {
    auto text = storage_->read(file);
    if (!text) return std::nullopt;
    auto line = readStoredLine(*text);
    if (auto* error = std::get_if<std::string>(&line)) {
        logging::errorRepeated(
            fmt::format("lines: {} is not readable: {}; it is taken as not there", file, *error));
        return std::nullopt;
    }
    return std::get<StoredLine>(std::move(line));
}

// Reads the file at each call and keeps nothing in memory, so a count another process wrote is
// seen. A name without an entry counts as 0.
std::int64_t LineStore::fixCount(const std::string& name) {
    const FixCounts found = storage_->fixCounts();
    const auto count = found.counts.find(name);
    return count == found.counts.end() ? 0 : count->second;
}

// The read, the change and the write happen under one hold. Without it two processes could read
// the same count and one of the fixes would be lost.
void LineStore::countFix(const std::string& name, std::int64_t atLeast) {
    std::lock_guard writing(writeLock_);
    const auto held = storage_->hold();
    FixCounts found = storage_->fixCounts();
    // A new name starts at 0. This is a reference into the map, so the assignment below changes
    // what is written.
    std::int64_t& count = found.counts[name];
    // One more, without wrapping past the largest count.
    const std::int64_t next = count == INT64_MAX ? count : count + 1;
    // `atLeast` can lift the count but not lower it: from 3, an atLeast of 10 gives 10 and an
    // atLeast of 2 gives 4.
    count = std::max(next, atLeast);
    storage_->setFixCounts(found.counts, found.state);
}

// An empty answer means no failure, which includes a track of fewer than two points: that is
// ignored, and an earlier line of the same name stays.
std::optional<std::string> LineStore::remember(const std::string& name, model::Track track) {
    if (track.points.size() < 2) return std::nullopt;
    std::lock_guard writing(writeLock_);
    const auto held = storage_->hold();
    // The text and the number of points are taken first, because the track is moved into lines_
    // below and is empty for this method afterwards.
    const std::string text = lineText(name, track.points);
    const std::size_t points = track.points.size();
    {
        // Taken, not copied: a long line is held once.
        std::lock_guard lock(lineLock_);
        track.name = name;
        lines_[name] = std::move(track);
    }
    // A line the store could not read back is not written at all.
    std::optional<std::string> failed;
    // A text of exactly mostFileBytes is still written, as the same size is within the cap when
    // reading.
    if (text.size() > mostFileBytes)
        failed = fmt::format(
            "the line of {} points takes {} bytes, more than the {} a line file may hold; it is "
            "not remembered",
            points, text.size(), mostFileBytes);
    else
        failed = storage_->write(lineFile(name), text);
    if (failed) {
        // Not stored: later look-ups read what the folder holds, not a line that is nowhere.
        std::lock_guard lock(lineLock_);
        // An earlier file under this name is still there after a refused write, so track() may
        // answer that older line next.
        lines_.erase(name);
    }
    return failed;
}

// lineLock_ stays held while the file is read, so two threads do not load the same line twice. A
// miss is not stored, and the file is tried again at the next call.
std::optional<model::Track> LineStore::track(const std::string& name) {
    std::lock_guard lock(lineLock_);
    if (auto found = lines_.find(name); found != lines_.end()) return found->second;
    auto stored = read(lineFile(name));
    if (!stored || stored->name != name) return std::nullopt;
    model::Track line{name, {}};
    for (const Coordinate& c : coordinates(stored->points)) line.points.push_back({c, {}, {}});
    for (const Named& named : stored->names) {
        // The index comes straight from the file, so it is checked before use: with three points
        // an index of 3 is ignored.
        if (named.index < line.points.size()) line.points[named.index].name = named.name;
    }
    return lines_.emplace(name, std::move(line)).first->second;
}

// A named stop in memory settles the answer without reading. A line in memory without one does not
// mean no: the file is still asked.
bool LineStore::hasStops(const std::string& name) {
    std::lock_guard lock(lineLock_);
    if (auto found = lines_.find(name); found != lines_.end()) {
        const auto& points = found->second.points;
        if (std::any_of(points.begin(), points.end(),
                        [](const auto& p) { return p.name && !p.name->empty(); }))
            return true;
    }
    const std::string file = lineFile(name);
    auto text = storage_->read(file);
    if (!text) return false;
    auto names = readLineNames(*text);
    if (auto* error = std::get_if<std::string>(&names)) {
        logging::errorRepeated(
            fmt::format("lines: {} is not readable: {}; it is taken as not there", file, *error));
        return false;
    }
    // A line of another route with the same file base says nothing about this one.
    const auto& found = std::get<LineNames>(names);
    return found.name == name && found.hasNames;
}

}  // namespace pathwright::core::lines
