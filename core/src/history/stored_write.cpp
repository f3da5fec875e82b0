#include "history/stored_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/stored_file.h"

namespace pathwright::core::history {

std::string systemText(int error) { return std::strerror(error); }

std::string readProblem(int error) {
    return error == notRegular ? std::string("not a regular file") : systemText(error);
}

FileRead readRegular(const std::filesystem::path& path) {
    FileRead read;
    // Not blocking, so a pipe under a track's name or the list's cannot hold up loading; only a
    // regular file is read (a device could give bytes without end).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        read.error = errno;
        return read;
    }
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        read.error = S_ISDIR(facts.st_mode) ? EISDIR : notRegular;
        ::close(fd);
        return read;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            read.error = errno;
            break;
        }
        if (got == 0) break;
        read.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return read;
}

std::optional<std::string> writeAtomic(const std::filesystem::path& path, std::string_view bytes) {
    const auto stored = base::storeFile(path, bytes);
    if (stored) return std::nullopt;
    return stored.error().systemText();
}

CopyAside copyAside(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The copy opens its source blocking: a pipe there would never give its end.
    struct stat facts {};
    if (::stat(from.c_str(), &facts) != 0) return {std::nullopt, systemText(errno)};
    if (!S_ISREG(facts.st_mode)) return {std::nullopt, readProblem(notRegular)};
    base::StoreOptions options;
    options.noReplace = true;
    std::filesystem::path target = to;
    for (int n = 2; n < 10000; ++n) {
        if (!isThere(target)) {
            const auto copied = base::storeCopy(from, target, options);
            if (copied) return {target, {}};
            const bool taken =
                copied.error().step == base::StoreStep::rename && copied.error().number == EEXIST;
            if (!taken) return {std::nullopt, copied.error().systemText()};
        }
        target = to.string() + "." + std::to_string(n);
    }
    return {std::nullopt, systemText(EEXIST)};
}

bool isThere(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace pathwright::core::history
