// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/stored_file.h"

// Reading the files we keep, and the files named from outside, so that no name can hold up or
// flood a reader: every open is non-blocking (a pipe under the name answers at once), only a
// regular file is read (a device could give bytes without end), and a size cap bounds what is
// taken in. Every call goes through the system-call seam of stored_file.h.
namespace pathwright::base {

/// A failure of a stored read that has no errno: the name holds no regular file.
inline constexpr int notRegular = -1;
/// A failure of a stored read that has no errno: the file is larger than the cap.
inline constexpr int tooLarge = -2;
/// No cap on the size read.
inline constexpr std::uint64_t noSizeCap = std::numeric_limits<std::uint64_t>::max();

/// What reading a stored file found.
struct StoredRead {
    enum class Found { read, missing, failed };
    Found found = Found::missing;
    std::string bytes;  ///< the whole file (or its head) when read
    int error = 0;      ///< the errno, notRegular or tooLarge when it failed; ENOENT when missing
    std::uint64_t cap = noSizeCap;  ///< the cap a tooLarge failure passed
    /// The failure's text: the system's for an errno (EISDIR for a folder), "not a regular
    /// file", "larger than N bytes".
    std::string problem() const;
};

/// The text of a stored read's error number.
std::string readProblem(int error, std::uint64_t cap = noSizeCap);

/// A file opened for reading without waiting, kept only when it is a regular file; its
/// descriptor (closed with the object) or the failure's error number.
class RegularFile {
  public:
    static Result<RegularFile, int> open(const std::filesystem::path& path);
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    ~RegularFile();
    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }
    /// Hands the descriptor over to the caller, who closes it.
    int release();

  private:
    RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

/// The whole file at `path`, when it is a regular file of at most `cap` bytes. A name that holds
/// nothing (or whose folder is a file) is `missing`.
StoredRead readStoredFile(const std::filesystem::path& path, std::uint64_t cap = noSizeCap);

/// At most the first `count` bytes of the regular file at `path`; a larger file is no failure.
StoredRead readStoredHead(const std::filesystem::path& path, std::size_t count);

/// Where an unreadable list's bytes were kept, or why they could not be.
struct KeptAside {
    std::optional<std::filesystem::path> copy;
    std::string error;
};

/// Keeps a copy of `bytes`, the content of the list at `path` that could not be read, beside it
/// as "NAME.unreadable", then "NAME.unreadable 2", ..., never over an earlier copy (one of the
/// same bytes already there serves) and never as a half copy. The list itself stays.
KeptAside keepAside(const std::filesystem::path& path, std::string_view bytes);

/// A lock between processes on one stored list: flock on ".NAME.lock" beside the list (or the
/// folder), held while it lives. Taken under the store's own lock in the process, around each
/// read, change and write, so a window and the command line never lose each other's change.
/// Where the lock file cannot be made (a read-only or missing folder), the store goes on without
/// it: its write then fails on its own. `makeFolder` first makes the folder the lock lies in.
class ListLock {
  public:
    explicit ListLock(const std::filesystem::path& list, bool makeFolder = false);
    ListLock(ListLock&& other) noexcept;
    ListLock& operator=(ListLock&&) = delete;
    ~ListLock();
    /// Whether the lock is held (false where the lock file could not be made).
    bool held() const { return fd_ >= 0; }
    /// The lock file of a list.
    static std::filesystem::path fileOf(const std::filesystem::path& list);

  private:
    int fd_ = -1;
};

}  // namespace pathwright::base
