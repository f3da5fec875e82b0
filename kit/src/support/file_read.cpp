// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pathwright::kit {

// Reads a regular file into memory under a byte cap and puts a failure into words. readWholeFile
// opens the path, checks its kind on the open descriptor, then reads until the end or past the
// cap. A failure drops the bytes gathered so far, so a result never passes off part of a file as
// the whole. reason() has its own words for tooBig and notAFile, and uses the stored error code
// for the rest.
std::string FileRead::reason() const {
    switch (failure) {
        case Failure::none:
            return {};
        case Failure::tooBig:
            return "it is too big to read";
        case Failure::notAFile:
            return "it is not a regular file";
        case Failure::open:
        case Failure::read:
            break;
    }
    return error.message();
}

FileRead readWholeFile(const std::filesystem::path& path, std::size_t cap) {
    FileRead result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.failure = FileRead::Failure::open;
        result.error = {errno, std::generic_category()};
        return result;
    }
    struct stat kind {};
    if (::fstat(fd, &kind) == 0 && !S_ISREG(kind.st_mode)) {
        // A folder keeps the system's own reason.
        const bool folder = S_ISDIR(kind.st_mode);
        result.failure = folder ? FileRead::Failure::read : FileRead::Failure::notAFile;
        result.error =
            std::make_error_code(folder ? std::errc::is_a_directory : std::errc::invalid_argument);
        ::close(fd);
        return result;
    }
    // The size a file claims only sizes the first allocation, and never past what is sure to be
    // cheap; the bytes read decide the rest.
    constexpr std::size_t trustedReserve = 64 * 1024 * 1024;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        result.bytes.reserve(
            std::min({static_cast<std::size_t>(info.st_size), cap, trustedReserve}) + 1);
    std::uint8_t buffer[1 << 16];
    for (;;) {
        // Asking for one byte beyond the cap tells a full file from a larger one: with cap 10 and
        // 10 bytes held, room is 1, and getting 0 means it fits while 1 means tooBig. The cap must
        // stay below the largest size_t, or cap + 1 wraps to 0.
        const std::size_t room = std::min(sizeof buffer, cap + 1 - result.bytes.size());
        const ssize_t got = ::read(fd, buffer, room);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            result.failure = FileRead::Failure::read;
            result.error = {errno, std::generic_category()};
            break;
        }
        if (got == 0) break;
        result.bytes.insert(result.bytes.end(), buffer, buffer + got);
        if (result.bytes.size() > cap) {
            result.failure = FileRead::Failure::tooBig;
            break;
        }
    }
    ::close(fd);
    if (!result) result.bytes.clear();
    return result;
}

}  // namespace pathwright::kit
