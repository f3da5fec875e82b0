// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace pathwright::kit {

/// The system calls the app swap makes, so tests can fail or cut any one of them. Each returns
/// what the system call returns and leaves errno as it set it.
class SwapCalls {
  public:
    virtual ~SwapCalls() = default;

    virtual int lstat(const char* path, struct stat* out);
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t read(int fd, void* buffer, std::size_t count);
    virtual ssize_t write(int fd, const void* buffer, std::size_t count);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int mkdir(const char* path, mode_t mode);
    virtual int fchmod(int fd, mode_t mode);
    virtual ssize_t readlink(const char* path, char* buffer, std::size_t size);
    virtual int symlink(const char* target, const char* path);
    /// Trades the two paths' contents in one atomic step (renameat2 with RENAME_EXCHANGE).
    virtual int exchange(const char* a, const char* b);
    /// Moves `from` to `to` unless something is at `to` (renameat2 with RENAME_NOREPLACE).
    virtual int renameNoReplace(const char* from, const char* to);

    /// The real calls.
    static SwapCalls& system();
};

}  // namespace pathwright::kit
