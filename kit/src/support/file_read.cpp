#include "support/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pathwright::kit {

FileRead readWholeFile(const std::filesystem::path& path, std::size_t cap) {
    FileRead result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.failure = FileRead::Failure::open;
        result.error = {errno, std::generic_category()};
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
