#include "history/stored_write.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace pathwright::core::history {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string temporaryName() {
    static thread_local std::mt19937_64 chance{std::random_device{}()};
    return fmt::format(".pw-{}-{:016x}.part", ::getpid(), chance());
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Opens a new file exclusively under a fresh temporary name in `folder`.
int openTemporary(const std::filesystem::path& folder, std::filesystem::path& made) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        made = folder / temporaryName();
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::string systemText(int error) { return std::strerror(error); }

std::optional<std::string> writeAtomic(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path folder = path.parent_path();
    std::filesystem::path temporary;
    const int fd = openTemporary(folder, temporary);
    if (fd < 0) return systemText(errno);
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    if (::close(fd) != 0 && written) {
        const int closeError = errno;
        ::unlink(temporary.c_str());
        return systemText(closeError);
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return systemText(writeError);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return systemText(renameError);
    }
    syncFolder(folder);
    return std::nullopt;
}

CopyAside copyAside(const std::filesystem::path& from, const std::filesystem::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return {std::nullopt, systemText(errno)};
    std::filesystem::path target = to;
    int out = -1;
    for (int n = 2; n < 10000; ++n) {
        out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out >= 0 || errno != EEXIST) break;
        target = to.string() + "." + std::to_string(n);
    }
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return {std::nullopt, systemText(error)};
    }
    char buffer[65536];
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (got == 0) break;
        if (!writeAll(out, std::string_view(buffer, static_cast<std::size_t>(got)))) {
            error = errno;
            break;
        }
    }
    if (error == 0 && ::fsync(out) != 0) error = errno;
    ::close(in);
    if (::close(out) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(target.c_str());
        return {std::nullopt, systemText(error)};
    }
    syncFolder(target.parent_path());
    return {target, {}};
}

}  // namespace pathwright::core::history
