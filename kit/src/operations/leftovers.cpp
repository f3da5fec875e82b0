// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/leftovers.h"
#include "device/device_records.h"
#include "support/uuid.h"

namespace pathwright::kit {
namespace fs = std::filesystem;

namespace {

std::string leftoverReason(int number) { return std::strerror(number); }

// makeScratch builds names with this prefix and isScratchName recognises them by it, so a changed
// prefix must stay known there or folders left under the old one are no longer matched.
constexpr std::string_view scratchPrefix = "pathwright-";
// Runs of the program under its earlier name left theirs under that name.
constexpr std::string_view earlierScratchPrefix = "trailhand-";

}  // namespace

HeldPath::~HeldPath() { release(); }

HeldPath::HeldPath(HeldPath&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    // Two objects with the same descriptor would close it twice, and the first close would end the
    // lock the new owner relies on.
    other.fd_ = -1;
}

HeldPath& HeldPath::operator=(HeldPath&& other) noexcept {
    if (this != &other) {
        // Our own descriptor is closed before it is overwritten, or it would leak and keep its
        // lock until the process ends.
        release();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

void HeldPath::release() {
    // Closing the descriptor drops the flock. The entry on disk stays, and path_ keeps its value,
    // so path() still answers afterwards.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::optional<std::string> HeldPath::makeFile(const fs::path& folder, HeldPath& made) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = folder / DeviceRules::temporaryName();
        // O_EXCL turns a name already in use into EEXIST, so an existing file is never opened as
        // ours. O_CLOEXEC keeps a program started from here from inheriting the descriptor and
        // with it the lock.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0)
            return "could not make a file in " + folder.string() + ": " + leftoverReason(errno);
        // Between open and lock the file is unheld and another run's sweep may take it, so a
        // failed lock gives up this name and the loop tries a new one.
        if (base::lockMade(fd, path)) {
            made = HeldPath(fd, path);
            return std::nullopt;
        }
        ::close(fd);
    }
    return "could not find a free name for a file in " + folder.string();
}

std::optional<std::string> HeldPath::makeScratch(const fs::path& parent, HeldPath& made) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = parent / (std::string(scratchPrefix) + Uuid::random().text());
        if (::mkdir(path.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return "could not make a folder in " + parent.string() + ": " + leftoverReason(errno);
        }
        // A folder can only be opened for reading, which is enough for flock. O_NOFOLLOW refuses a
        // symbolic link found at the path.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 && base::lockMade(fd, path)) {
            made = HeldPath(fd, path);
            return std::nullopt;
        }
        if (fd >= 0) ::close(fd);
    }
    return "could not find a free name for a folder in " + parent.string();
}

bool isScratchName(std::string_view name) {
    if (name.starts_with(scratchPrefix))
        name.remove_prefix(scratchPrefix.size());
    else if (name.starts_with(earlierScratchPrefix))
        name.remove_prefix(earlierScratchPrefix.size());
    else
        return false;
    if (name.ends_with(".gpx")) name.remove_suffix(4);
    // A UUID's text is 32 hex digits and 4 dashes. "pathwright-" + UUID + ".gpx" has 51
    // characters: less 11 and 4 leaves 36.
    if (name.size() != 36) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Lower-case digits fail here, so a folder with a lower-case UUID is not taken for ours.
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

void removeLeftovers(const fs::path& folder, const std::function<bool(std::string_view)>& ours,
                     std::string_view what, const DeviceLog& log, LeftoverKind kind) {
    // A failed removal is only logged through the callback, so it does not reach the caller.
    base::removeUnheld(folder, ours, kind == LeftoverKind::filesAndFolders,
                       [&](const fs::path& path, const std::error_code& error) {
                           if (error)
                               log.note("could not remove " + path.string() + ", " +
                                        std::string(what) +
                                        " of a run that did not finish: " + error.message());
                           else
                               log.note("removed " + path.string() + ", " + std::string(what) +
                                        " of a run that did not finish");
                       });
}

}  // namespace pathwright::kit
