// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/stored_read.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace pathwright::base {
namespace fs = std::filesystem;

std::string readProblem(int error, std::uint64_t cap) {
    if (error == notRegular) return "not a regular file";
    if (error == tooLarge) return "larger than " + std::to_string(cap) + " bytes";
    return std::error_code(error, std::generic_category()).message();
}

std::string StoredRead::problem() const { return readProblem(error, cap); }

Result<RegularFile, int> RegularFile::open(const fs::path& path) {
    SystemCalls& sys = systemCalls();
    // Not blocking: a pipe under the name would otherwise hold the open until someone writes.
    const int fd = sys.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) return errno;
    struct stat facts {};
    if (sys.fstat(fd, &facts) != 0) {
        const int number = errno;
        sys.close(fd);
        return number;
    }
    if (!S_ISREG(facts.st_mode)) {
        sys.close(fd);
        return S_ISDIR(facts.st_mode) ? EISDIR : notRegular;
    }
    return RegularFile(fd, static_cast<std::uint64_t>(facts.st_size));
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) systemCalls().close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) systemCalls().close(fd_);
}

int RegularFile::release() { return std::exchange(fd_, -1); }

namespace {

StoredRead failedRead(int error, std::uint64_t cap = noSizeCap) {
    StoredRead read;
    // No file can be under a path whose folder is a file: that is absence too.
    read.found = error == ENOENT || error == ENOTDIR ? StoredRead::Found::missing
                                                     : StoredRead::Found::failed;
    read.error = error;
    read.cap = cap;
    return read;
}

// Reads up to `limit` bytes; with `capped`, a file that holds more fails as too large.
StoredRead readUpTo(const fs::path& path, std::uint64_t limit, bool capped) {
    auto opened = RegularFile::open(path);
    if (!opened) return failedRead(opened.error());
    const RegularFile& file = *opened;
    if (capped && file.size() > limit) return failedRead(tooLarge, limit);
    StoredRead read;
    read.cap = capped ? limit : noSizeCap;
    // The size is only a hint (the file may grow or shrink meanwhile); the cap still holds.
    if (file.size() > 0 && file.size() <= limit) read.bytes.reserve(file.size());
    char buffer[65536];
    SystemCalls& sys = systemCalls();
    for (;;) {
        const std::uint64_t room = limit - read.bytes.size();
        // One byte past a capped limit tells a file that grew past the cap.
        const std::uint64_t want = capped ? room + 1 : room;
        if (want == 0) break;
        const std::size_t asked =
            want < sizeof buffer ? static_cast<std::size_t>(want) : sizeof buffer;
        const ssize_t got = sys.read(file.fd(), buffer, asked);
        if (got < 0) {
            if (errno == EINTR) continue;
            return failedRead(errno);
        }
        if (got == 0) break;
        if (static_cast<std::uint64_t>(got) > room) return failedRead(tooLarge, limit);
        read.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    read.found = StoredRead::Found::read;
    return read;
}

}  // namespace

StoredRead readStoredFile(const fs::path& path, std::uint64_t cap) {
    return readUpTo(path, cap, cap != noSizeCap);
}

StoredRead readStoredHead(const fs::path& path, std::size_t count) {
    return readUpTo(path, count, false);
}

KeptAside keepAside(const fs::path& path, std::string_view bytes) {
    StoreOptions options;
    options.noReplace = true;
    for (int number = 1; number < 1000; ++number) {
        fs::path aside = path;
        aside += number == 1 ? std::string(".unreadable") : ".unreadable " + std::to_string(number);
        const StoredRead there = readStoredFile(aside, bytes.size());
        if (there.found == StoredRead::Found::read && there.bytes == bytes) return {aside, {}};
        if (there.found != StoredRead::Found::missing) continue;
        const auto stored = storeFile(aside, bytes, options);
        if (stored) return {aside, {}};
        // Taken meanwhile: the next name.
        if (stored.error().step == StoreStep::rename && stored.error().number == EEXIST) continue;
        return {std::nullopt, stored.error().systemText()};
    }
    return {std::nullopt, readProblem(EEXIST)};
}

fs::path ListLock::fileOf(const fs::path& list) {
    // Hidden, as the file managers show it: it holds nothing anyone wants to see.
    return list.parent_path() / ("." + list.filename().string() + ".lock");
}

ListLock::ListLock(const fs::path& list, bool makeFolder) {
    const fs::path file = fileOf(list);
    if (makeFolder) {
        std::error_code ignored;
        fs::create_directories(file.parent_path(), ignored);
    }
    // Not blocking and never through a link: whatever stands at the name, the open answers.
    fd_ = systemCalls().open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                             0644);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        systemCalls().close(fd_);
        fd_ = -1;
        return;
    }
}

ListLock::ListLock(ListLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ListLock::~ListLock() {
    // Closing the last descriptor of the open file lets the lock go.
    if (fd_ >= 0) systemCalls().close(fd_);
}

}  // namespace pathwright::base
