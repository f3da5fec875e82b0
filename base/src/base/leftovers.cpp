// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace pathwright::base {
namespace fs = std::filesystem;

// Tells a live temporary from an abandoned one by its flock. lockMade waits for the lock on a new
// entry, then compares device and inode of descriptor and path, since a sweep may have removed the
// name before the lock came. removeUnheld tries each matching entry's lock without waiting and
// deletes what it gets.
bool lockMade(int fd, const fs::path& path) {
    if (::flock(fd, LOCK_EX) != 0) return false;
    struct stat held {
    }, there{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &there) == 0 &&
           held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

void removeUnheld(const fs::path& folder, const std::function<bool(std::string_view)>& ours,
                  bool folders,
                  const std::function<void(const fs::path&, const std::error_code&)>& removed) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return;
    // Names are collected first, so that removals do not change the folder while it is being read.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing))
        if (ours(entry->d_name)) names.emplace_back(entry->d_name);
    ::closedir(listing);
    for (const std::string& name : names) {
        const fs::path path = folder / name;
        // Without following a link and without waiting on a FIFO: only our own kinds of entry.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        const bool ofOurKind = ::fstat(fd, &info) == 0 &&
                               (S_ISREG(info.st_mode) || (S_ISDIR(info.st_mode) && folders));
        // The lock is held until the close below, so a writer waiting in lockMade wakes after the
        // removal and finds its path gone.
        if (ofOurKind && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code error;
            fs::remove_all(path, error);
            removed(path, error);
        }
        ::close(fd);
    }
}

}  // namespace pathwright::base
