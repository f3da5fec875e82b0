// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/swap_calls.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace pathwright::kit {
namespace {

// Passes the calls of the app swap straight to the system, each through a virtual method that a
// test can override. The two kinds of rename share this helper and differ only in the flag they
// hand it; like the plain calls, it returns -1 and sets errno on failure.
int renameWith(const char* from, const char* to, unsigned flags) {
    // glibc's renameat2 wrapper is recent; the system call is older than every kernel we run on.
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, flags));
}

}  // namespace

// The leading :: matters in these methods: without it the name would find the method itself, not
// the system call.
int SwapCalls::lstat(const char* path, struct stat* out) { return ::lstat(path, out); }
int SwapCalls::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t SwapCalls::read(int fd, void* buffer, std::size_t count) {
    return ::read(fd, buffer, count);
}
ssize_t SwapCalls::write(int fd, const void* buffer, std::size_t count) {
    return ::write(fd, buffer, count);
}
int SwapCalls::fsync(int fd) { return ::fsync(fd); }
int SwapCalls::close(int fd) { return ::close(fd); }
int SwapCalls::mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int SwapCalls::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
ssize_t SwapCalls::readlink(const char* path, char* buffer, std::size_t size) {
    return ::readlink(path, buffer, size);
}
int SwapCalls::symlink(const char* target, const char* path) { return ::symlink(target, path); }
// Both paths must exist, else the call fails with ENOENT and nothing moves.
int SwapCalls::exchange(const char* a, const char* b) { return renameWith(a, b, RENAME_EXCHANGE); }
int SwapCalls::renameNoReplace(const char* from, const char* to) {
    return renameWith(from, to, RENAME_NOREPLACE);
}

SwapCalls& SwapCalls::system() {
    // One object serves all callers, which works because it holds no state; it is made at the
    // first call.
    static SwapCalls calls;
    return calls;
}

}  // namespace pathwright::kit
