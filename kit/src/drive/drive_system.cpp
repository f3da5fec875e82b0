/*
 * Passes the drive code's calls straight on to the system, so results and errno reach the caller
 * as the system left them. Renaming without replacing is the exception: it depends on what the
 * headers offer. The one shared instance also serves as a mark, since DriveSession::readAhead()
 * compares addresses with it before using several threads.
 */
#include "drive/drive_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace pathwright::kit {

// The leading :: is needed here and below; without it the name would find the method itself and
// recurse.
int DriveSystem::lstat(const char* path, struct stat* out) { return ::lstat(path, out); }
int DriveSystem::stat(const char* path, struct stat* out) { return ::stat(path, out); }
int DriveSystem::fstat(int fd, struct stat* out) { return ::fstat(fd, out); }
int DriveSystem::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t DriveSystem::read(int fd, void* buffer, std::size_t count) {
    return ::read(fd, buffer, count);
}
ssize_t DriveSystem::write(int fd, const void* buffer, std::size_t count) {
    return ::write(fd, buffer, count);
}
int DriveSystem::fsync(int fd) { return ::fsync(fd); }
int DriveSystem::close(int fd) { return ::close(fd); }

int DriveSystem::renameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    // The kernel checks and renames in one step, failing with EEXIST when the target exists.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
    (void)from;
    (void)to;
    // Reports the call as unsupported, with nothing renamed.
    errno = ENOSYS;
    return -1;
#endif
}

int DriveSystem::rename(const char* from, const char* to) { return ::rename(from, to); }
int DriveSystem::unlink(const char* path) { return ::unlink(path); }
int DriveSystem::mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
DIR* DriveSystem::opendir(const char* path) { return ::opendir(path); }
struct dirent* DriveSystem::readdir(DIR* folder) {
    return ::readdir(folder);
}
int DriveSystem::closedir(DIR* folder) { return ::closedir(folder); }
int DriveSystem::statvfs(const char* path, struct statvfs* out) { return ::statvfs(path, out); }

DriveSystem& DriveSystem::real() {
    static DriveSystem system;
    return system;
}

}  // namespace pathwright::kit
