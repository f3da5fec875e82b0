// SPDX-License-Identifier: GPL-3.0-or-later
#include "faulty_drive.h"

#include <fcntl.h>

#include <cerrno>

namespace pathwright::kit::testing {

// Hooks are kept in the order added, and a call runs at most the first one that matches. Two hooks
// for the same call and path therefore run on two successive matching calls.
void FaultyDrive::before(std::string call, std::string pathPart, std::function<void()> hook) {
    hooks_.push_back({std::move(call), std::move(pathPart), std::move(hook)});
}

std::vector<std::string> FaultyDrive::callsOn(const std::string& pathPart) const {
    std::vector<std::string> names;
    for (const Call& call : calls_)
        if (call.path.find(pathPart) != std::string::npos) names.push_back(call.name);
    return names;
}

// The call is recorded before its fate is decided, so calls() lists failed calls too. The cut-off
// comes first, then a hook, then the faults: after the cut no hook runs and no fault's counts
// change.
bool FaultyDrive::enter(const std::string& name, const std::string& path, int flags, mode_t mode) {
    calls_.push_back({name, path, flags, mode});
    // With cutAfter at 3 the fourth call makes the size 4 and fails; 0 fails the very first.
    if (cutAfter >= 0 && calls_.size() > static_cast<std::size_t>(cutAfter)) {
        errno = EIO;
        return true;
    }
    for (auto hook = hooks_.begin(); hook != hooks_.end(); ++hook) {
        if (hook->call == name && path.find(hook->pathPart) != std::string::npos) {
            // The hook is taken out of the list before it runs, because it may call this drive
            // again and must not find itself. It may also add hooks, which can invalidate the
            // iterator, so the loop ends right after.
            auto run = std::move(hook->run);
            hooks_.erase(hook);
            run();
            break;
        }
    }
    // Faults are tried in the order added. One that is still skipping, or is used up, leaves the
    // call to the next. With skip 1 and times 2 the first match passes, the second and third fail,
    // the fourth passes.
    for (Fault& fault : faults_) {
        if (fault.call != name || path.find(fault.pathPart) == std::string::npos) continue;
        if (fault.times == 0) continue;
        if (fault.skip > 0) {
            --fault.skip;
            continue;
        }
        // A negative count is never lowered, so -1 does not run out.
        if (fault.times > 0) --fault.times;
        errno = fault.number;
        return true;
    }
    return false;
}

// A descriptor not opened through this object gives an empty path, which only an empty pathPart
// matches.
std::string FaultyDrive::pathOf(int fd) const {
    auto found = open_.find(fd);
    return found == open_.end() ? std::string() : found->second;
}

int FaultyDrive::lstat(const char* path, struct stat* out) {
    return enter("lstat", path) ? -1 : DriveSystem::lstat(path, out);
}

int FaultyDrive::stat(const char* path, struct stat* out) {
    return enter("stat", path) ? -1 : DriveSystem::stat(path, out);
}

int FaultyDrive::fstat(int fd, struct stat* out) {
    return enter("fstat", pathOf(fd)) ? -1 : DriveSystem::fstat(fd, out);
}

int FaultyDrive::open(const char* path, int flags, mode_t mode) {
    // Noted before the call can fail, so a test learns the path even when the open is refused.
    if ((flags & O_CREAT) && (flags & O_EXCL)) lastExclusive_ = path;
    if (enter("open", path, flags, mode)) return -1;
    int fd = DriveSystem::open(path, flags, mode);
    if (fd >= 0) open_[fd] = path;
    return fd;
}

ssize_t FaultyDrive::read(int fd, void* buffer, std::size_t count) {
    if (enter("read", pathOf(fd))) return -1;
    if (readLimit > 0 && count > readLimit) count = readLimit;
    return DriveSystem::read(fd, buffer, count);
}

ssize_t FaultyDrive::write(int fd, const void* buffer, std::size_t count) {
    if (enter("write", pathOf(fd))) return -1;
    if (interruptWrites) {
        // The flag starts true, so the first write fails, the second goes through, the third
        // fails. A write already failed by a fault does not move the turn.
        interruptNext_ = !interruptNext_;
        if (!interruptNext_) {
            errno = EINTR;
            return -1;
        }
    }
    if (writeLimit > 0 && count > writeLimit) count = writeLimit;
    return DriveSystem::write(fd, buffer, count);
}

int FaultyDrive::fsync(int fd) { return enter("fsync", pathOf(fd)) ? -1 : DriveSystem::fsync(fd); }

int FaultyDrive::close(int fd) {
    bool fails = enter("close", pathOf(fd));
    // Saved because the real close may overwrite the errno that enter set.
    int number = errno;
    // Linux releases the descriptor even when close reports an error.
    int result = DriveSystem::close(fd);
    open_.erase(fd);
    if (fails) {
        errno = number;
        return -1;
    }
    return result;
}

// Recorded and matched by the source path; a fault naming only the destination does not match.
int FaultyDrive::renameNoReplace(const char* from, const char* to) {
    return enter("renameNoReplace", from) ? -1 : DriveSystem::renameNoReplace(from, to);
}

int FaultyDrive::rename(const char* from, const char* to) {
    return enter("rename", from) ? -1 : DriveSystem::rename(from, to);
}

int FaultyDrive::unlink(const char* path) {
    return enter("unlink", path) ? -1 : DriveSystem::unlink(path);
}

int FaultyDrive::mkdir(const char* path, mode_t mode) {
    return enter("mkdir", path, 0, mode) ? -1 : DriveSystem::mkdir(path, mode);
}

DIR* FaultyDrive::opendir(const char* path) {
    if (enter("opendir", path)) return nullptr;
    DIR* folder = DriveSystem::opendir(path);
    if (folder != nullptr) folders_[folder] = path;
    return folder;
}

struct dirent* FaultyDrive::readdir(DIR* folder) {
    auto found = folders_.find(folder);
    std::string path = found == folders_.end() ? std::string() : found->second;
    // A null result also means the end of the folder, so a caller must clear errno beforehand to
    // tell the two apart.
    return enter("readdir", path) ? nullptr : DriveSystem::readdir(folder);
}

int FaultyDrive::lstatIn(DIR* folder, const char* name, struct stat* out) {
    auto found = folders_.find(folder);
    const std::string path = (found == folders_.end() ? std::string() : found->second) + "/" + name;
    return enter("lstat", path) ? -1 : DriveSystem::lstatIn(folder, name, out);
}

// Does not go through enter: it is not recorded, and neither a fault nor the cut-off stops it. The
// entry goes first, since a later opendir may return the same pointer.
int FaultyDrive::closedir(DIR* folder) {
    folders_.erase(folder);
    return DriveSystem::closedir(folder);
}

int FaultyDrive::statvfs(const char* path, struct statvfs* out) {
    if (enter("statvfs", path)) return -1;
    int result = DriveSystem::statvfs(path, out);
    // With a block size of 1 the block counts are byte counts: a space of {500, 1000} reads as 500
    // bytes free of 1000.
    if (result == 0 && space) {
        out->f_frsize = 1;
        out->f_bsize = 1;
        out->f_bavail = space->first;
        out->f_blocks = space->second;
    }
    return result;
}

}  // namespace pathwright::kit::testing
