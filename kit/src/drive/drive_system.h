#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>

namespace pathwright::kit {

/// The system calls the drive code makes, behind one seam so tests can make any step fail.
/// Each call behaves like the C library's: -1 (or null) with errno set on failure.
class DriveSystem {
  public:
    virtual ~DriveSystem() = default;

    virtual int lstat(const char* path, struct stat* out);
    virtual int stat(const char* path, struct stat* out);
    virtual int fstat(int fd, struct stat* out);
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t read(int fd, void* buffer, std::size_t count);
    virtual ssize_t write(int fd, const void* buffer, std::size_t count);
    virtual int fsync(int fd);
    virtual int close(int fd);
    /// renameat2 with RENAME_NOREPLACE: fails with EEXIST rather than replace the destination.
    virtual int renameNoReplace(const char* from, const char* to);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
    virtual int mkdir(const char* path, mode_t mode);
    virtual DIR* opendir(const char* path);
    virtual struct dirent* readdir(DIR* folder);
    virtual int closedir(DIR* folder);
    virtual int statvfs(const char* path, struct statvfs* out);

    /// The real calls; shared, stateless.
    static DriveSystem& real();
};

}  // namespace pathwright::kit
