// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lines/line_records.h"
#include "lines/line_storage.h"
#include "model/track_model.h"

namespace pathwright::core::lines {

/// At most this many strays are kept per route, the newest.
inline constexpr std::size_t maxStrays = 15;
/// Places nearer than this to a stray or banned place count as the same place.
inline constexpr double samePlaceKm = 0.5;

/// The planned lines, strays, banned places and fix counts of one folder. Never fails its
/// caller: unreadable files count as absent, write failures are logged and dropped.
class LineStore {
  public:
    explicit LineStore(std::unique_ptr<LineStorage> storage);

    std::vector<model::Coordinate> strays(const std::string& name);
    std::vector<model::Coordinate> bannedStrays(const std::string& name);
    /// Adds the places that are not near a stray or a banned place; keeps the newest 15.
    void rememberStrays(const std::string& name, const std::vector<model::Coordinate>& places);
    /// Bans the places and drops the strays near any banned place.
    void banStrays(const std::string& name, const std::vector<model::Coordinate>& places);
    /// Empties both lists and removes the strays file.
    void forgetStrays(const std::string& name);
    /// Sets both lists and writes the strays file.
    void store(const std::string& name, std::vector<model::Coordinate> strays,
               std::vector<model::Coordinate> banned);
    /// A stored line read from a file of the lines folder; none when missing or unreadable.
    std::optional<StoredLine> read(std::string_view file);

    /// 0 for a name without a count.
    std::int64_t fixCount(const std::string& name);
    /// The count becomes the larger of one more and `atLeast`.
    void countFix(const std::string& name, std::int64_t atLeast);

    /// Remembers the planned line of a route; a track of fewer than 2 points changes nothing.
    /// The text of the failure when the line file is not written.
    std::optional<std::string> remember(const std::string& name, model::Track track);
    /// The remembered line: as remembered in this process, else as stored for exactly this name.
    std::optional<model::Track> track(const std::string& name);
    /// Whether the remembered line of this name carries stop names.
    bool hasStops(const std::string& name);

  private:
    struct Lists {
        std::vector<model::Coordinate> strays;
        std::vector<model::Coordinate> banned;
    };
    // Only with strayLock_ held.
    Lists& loaded(const std::string& name);
    void writeStrays(const std::string& name, const Lists& lists);
    // Changes the loaded lists of a name under the locks, then writes them.
    void changeStrays(const std::string& name, const std::function<void(Lists&)>& change);

    std::unique_ptr<LineStorage> storage_;
    // Held around every read-modify-write and file write, so two changes of one store never
    // land in the other order on disk. Taken before either of the table locks, never after.
    std::mutex writeLock_;
    std::mutex strayLock_;
    std::map<std::string, Lists> lists_;
    std::mutex lineLock_;
    std::map<std::string, model::Track> lines_;
};

}  // namespace pathwright::core::lines
