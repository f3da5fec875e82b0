// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/log_follower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "log/app_log.h"
#include "support/file_read.h"

namespace pathwright::app {
namespace {

// Closes the file however the read ends.
struct OpenFile {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_CLOEXEC keeps the
    // descriptor out of programs started by exec. A failed open leaves `fd` at -1, which the
    // callers test.
    explicit OpenFile(const std::filesystem::path& path)
        : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
    // A copy would close the same descriptor a second time.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd;
};

// The bytes from `from` to the end as the file is now (it may grow while read).
std::string readFrom(int fd, off_t from, off_t to) {
    // `to` must not be below `from`: a negative difference would turn into a huge size.
    std::string bytes(static_cast<std::size_t>(to - from), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n =
            ::pread(fd, bytes.data() + got, bytes.size() - got, from + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        // End of file or an error ends the read, and the bytes got so far are kept.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// The length of the whole lines at the start of `bytes`.
std::size_t wholeLines(const std::string& bytes) {
    // "a\nbc" gives 2, the newline counted in; "bc" gives 0.
    const auto end = bytes.rfind('\n');
    return end == std::string::npos ? 0 : end + 1;
}

}  // namespace

LogFollower::LogFollower() = default;

LogFollower::LogFollower(std::filesystem::path oldFile, std::filesystem::path currentFile)
    : oldFile_(std::move(oldFile)), currentFile_(std::move(currentFile)) {}

std::filesystem::path LogFollower::oldFile() const {
    return oldFile_ ? *oldFile_ : kit::AppLog::oldFile();
}

std::filesystem::path LogFollower::currentFile() const {
    return currentFile_ ? *currentFile_ : kit::AppLog::file();
}

std::optional<LogFollower::Update> LogFollower::read() {
    if (taken_ < 0 || readOld_ != oldFile() || readCurrent_ != currentFile()) return readWhole();
    struct stat info {};
    Stamp old;
    if (::stat(readOld_.c_str(), &info) == 0) old = {true, info.st_dev, info.st_ino, info.st_size};
    // A missing old file has the default stamp, so one that stays missing counts as unchanged.
    if (old != oldStamp_) return readWhole();

    OpenFile current(readCurrent_);
    if (current.fd < 0) {
        // A current file still missing is no news; one that has gone must clear the text taken
        // from it.
        if (!currentStamp_.present) return std::nullopt;
        return readWhole();
    }
    if (::fstat(current.fd, &info) != 0) return std::nullopt;
    const bool same = currentStamp_.present && info.st_dev == currentStamp_.device &&
                      info.st_ino == currentStamp_.inode;
    // The same inode with fewer bytes means the file was cut short, so the place reached in it no
    // longer holds.
    if (!same || info.st_size < currentTaken_) return readWhole();
    if (info.st_size == currentTaken_) return std::nullopt;

    std::string added = readFrom(current.fd, currentTaken_, info.st_size);
    // With 100 bytes taken, a size of 130 and the last newline as the 20th new byte, 20 bytes are
    // returned and the next read starts at 120, so the unfinished line is read again from its
    // beginning.
    added.resize(wholeLines(added));
    if (added.empty()) return std::nullopt;
    currentTaken_ += static_cast<off_t>(added.size());
    currentStamp_.size = info.st_size;
    taken_ = static_cast<long long>(oldStamp_.size) + currentTaken_;
    return Update{false, std::move(added)};
}

LogFollower::Update LogFollower::readWhole() {
    readOld_ = oldFile();
    readCurrent_ = currentFile();
    Update update{true, {}};

    struct stat info {};
    oldStamp_ = {};
    if (::stat(readOld_.c_str(), &info) == 0) {
        oldStamp_ = {true, info.st_dev, info.st_ino, info.st_size};
        update.text = kit::readWholeFile(readOld_).text();
        // Counted as read, so a size changed after the stat reads it whole again next time.
        oldStamp_.size = static_cast<off_t>(update.text.size());
    }

    currentStamp_ = {};
    currentTaken_ = 0;
    OpenFile current(readCurrent_);
    // For a directory or a FIFO the size does not count bytes to read, so it is treated as absent.
    if (current.fd >= 0 && ::fstat(current.fd, &info) == 0 && S_ISREG(info.st_mode)) {
        currentStamp_ = {true, info.st_dev, info.st_ino, info.st_size};
        std::string bytes = readFrom(current.fd, 0, info.st_size);
        bytes.resize(wholeLines(bytes));
        currentTaken_ = static_cast<off_t>(bytes.size());
        update.text += bytes;
    }
    taken_ = static_cast<long long>(oldStamp_.size) + currentTaken_;
    return update;
}

}  // namespace pathwright::app
