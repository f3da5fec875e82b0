// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drive/drive_system.h"

namespace pathwright::kit::testing {

/// The real system calls, with a record of each call and faults made to order: a chosen call
/// on a chosen path fails with a chosen errno, writes can be cut short or interrupted.
class FaultyDrive : public DriveSystem {
  public:
    struct Call {
        std::string name;
        std::string path;  ///< for descriptor calls, the path the descriptor was opened on
        int flags = 0;
        mode_t mode = 0;
    };
    struct Fault {
        std::string call;      ///< "open", "write", "fsync", "renameNoReplace", ...
        std::string pathPart;  ///< the call's path must contain this; empty matches any
        int number = 0;        ///< the errno to fail with
        int skip = 0;          ///< matching calls to let through first
        int times = 1;         ///< failures to give; -1 for every matching call
    };

    /// Adds a fault; later calls that match fail as it says.
    void fail(Fault fault) { faults_.push_back(std::move(fault)); }
    /// Runs before the named call on a path containing `pathPart`, once.
    void before(std::string call, std::string pathPart, std::function<void()> hook);

    /// At most this many bytes per write call (0: no limit).
    std::size_t writeLimit = 0;
    /// At most this many bytes per read call, as a file system that answers in parts (0: no
    /// limit).
    std::size_t readLimit = 0;
    /// Every other write call fails with EINTR before it writes anything.
    bool interruptWrites = false;
    /// Once this many calls were made, every later call fails with EIO, as when the unit is
    /// pulled or the power goes: nothing more changes on it. Negative: never.
    long cutAfter = -1;

    const std::vector<Call>& calls() const { return calls_; }
    /// The names of the calls made on paths containing the text, in order.
    std::vector<std::string> callsOn(const std::string& pathPart) const;
    /// The last path that was to be opened with O_CREAT | O_EXCL.
    const std::string& lastExclusive() const { return lastExclusive_; }

    int lstat(const char* path, struct stat* out) override;
    int stat(const char* path, struct stat* out) override;
    int fstat(int fd, struct stat* out) override;
    int open(const char* path, int flags, mode_t mode) override;
    ssize_t read(int fd, void* buffer, std::size_t count) override;
    ssize_t write(int fd, const void* buffer, std::size_t count) override;
    int fsync(int fd) override;
    int close(int fd) override;
    int renameNoReplace(const char* from, const char* to) override;
    int rename(const char* from, const char* to) override;
    int unlink(const char* path) override;
    int mkdir(const char* path, mode_t mode) override;
    DIR* opendir(const char* path) override;
    struct dirent* readdir(DIR* folder) override;
    int closedir(DIR* folder) override;
    /// Recorded as "lstat" of the folder's path and the name.
    int lstatIn(DIR* folder, const char* name, struct stat* out) override;
    int statvfs(const char* path, struct statvfs* out) override;

    /// Free and total bytes statvfs reports instead of the real ones, when set.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> space;

  private:
    /// Records the call and says whether it must fail (errno is then set).
    bool enter(const std::string& name, const std::string& path, int flags = 0, mode_t mode = 0);
    std::string pathOf(int fd) const;

    struct Hook {
        std::string call;
        std::string pathPart;
        std::function<void()> run;
    };
    std::vector<Fault> faults_;
    std::vector<Hook> hooks_;
    std::vector<Call> calls_;
    std::map<int, std::string> open_;
    std::map<DIR*, std::string> folders_;
    std::string lastExclusive_;
    bool interruptNext_ = true;
};

}  // namespace pathwright::kit::testing
