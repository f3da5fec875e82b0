// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace pathwright::app {

/// Follows the log's two files as they grow: the whole text at the first read, then only the
/// lines added to the current file since. A rotation (another current file, a changed old file,
/// a current file shorter than what was read) reads the whole text again. Only whole lines are
/// taken, so a line being written is taken once it ends.
class LogFollower {
  public:
    struct Update {
        /// The whole text, to replace what is shown; else lines to add at its end.
        bool whole = false;
        std::string text;
    };

    /// The log's files, asked again at every read (tests move the log).
    LogFollower();
    /// Given files, as the old and the current one.
    LogFollower(std::filesystem::path oldFile, std::filesystem::path currentFile);

    /// What changed since the last read; nothing when no whole line was added.
    std::optional<Update> read();

    /// The bytes of both files taken so far; -1 before the first read.
    long long taken() const { return taken_; }

  private:
    struct Stamp {
        bool present = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    std::filesystem::path oldFile() const;
    std::filesystem::path currentFile() const;
    Update readWhole();

    std::optional<std::filesystem::path> oldFile_;
    std::optional<std::filesystem::path> currentFile_;
    std::filesystem::path readOld_;
    std::filesystem::path readCurrent_;
    Stamp oldStamp_;
    Stamp currentStamp_;
    // How far into the current file the lines taken reach.
    off_t currentTaken_ = 0;
    long long taken_ = -1;
};

}  // namespace pathwright::app
