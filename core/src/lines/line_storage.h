// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/stored_read.h"

namespace pathwright::core::lines {

using FixCountMap = std::map<std::string, std::int64_t>;

/// The largest file of the lines folder read (a line of two million points fits); a larger one
/// is taken for damage: read as not there, and kept aside before anything is written over it.
inline constexpr std::uint64_t mostFileBytes = std::uint64_t{64} << 20;

/// What reading the fix counts file found.
enum class FixCountsState {
    read,        ///< read and parsed, or not there at all
    unparsable,  ///< there but not a map of counts; it is kept aside before it is replaced
    unreadable,  ///< could not be read; it must not be written over
};

struct FixCounts {
    FixCountMap counts;
    FixCountsState state = FixCountsState::read;
};

/// The file side of a line store; file names are relative to the lines folder.
class LineStorage {
  public:
    virtual ~LineStorage() = default;
    /// The file's text; none when it is missing or cannot be read (the latter logged).
    virtual std::optional<std::string> read(std::string_view file) = 0;
    /// Writes the file whole or not at all; a failure is logged and its text given back. A file
    /// there past mostFileBytes is kept aside first, and not written over when it cannot be.
    virtual std::optional<std::string> write(std::string_view file, std::string_view bytes) = 0;
    /// Removes the file; a missing file is fine; failures are logged.
    virtual void remove(std::string_view file) = 0;
    /// The fix counts, empty when the file is missing or cannot be read or parsed (logged).
    virtual FixCounts fixCounts() = 0;
    /// Writes the whole map; an unparsable file is first kept aside, an unreadable one is left.
    virtual void setFixCounts(const FixCountMap& counts, FixCountsState found) = 0;
    /// Holds the files against other processes while it lives, around each read-change-write.
    virtual std::unique_ptr<base::ListLock> hold() { return nullptr; }
};

/// A line store's files in a folder, with the fix counts in a file of their own.
class DirStorage final : public LineStorage {
  public:
    DirStorage(std::filesystem::path folder, std::filesystem::path fixCountsFile);

    std::optional<std::string> read(std::string_view file) override;
    std::optional<std::string> write(std::string_view file, std::string_view bytes) override;
    void remove(std::string_view file) override;
    FixCounts fixCounts() override;
    void setFixCounts(const FixCountMap& counts, FixCountsState found) override;
    /// A lock on ".{folder}.lock" beside the lines folder.
    std::unique_ptr<base::ListLock> hold() override;

  private:
    std::filesystem::path folder_;
    std::filesystem::path fixCountsFile_;
};

/// Writes a file so that a reader finds the old bytes or the new ones: a unique temporary file
/// beside it, fsync, rename; missing folders are made. A failure is logged as "lines: ..." and
/// its text given back ("could not write {path}: {reason}").
std::optional<std::string> writeAtomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace pathwright::core::lines
