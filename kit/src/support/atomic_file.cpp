#include "support/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace pathwright::kit {
namespace {

std::string systemText(int number) {
    return std::error_code(number, std::generic_category()).message();
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace flag: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

std::optional<std::string> putInPlace(const std::filesystem::path& temporary,
                                      const std::filesystem::path& destination, mode_t mode) {
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    auto fail = [&](const std::string& step) {
        int number = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        return step + ": " + systemText(number);
    };
    if (fd < 0) return fail("could not open " + temporary.string());
    if (::fchmod(fd, mode) != 0)
        return fail("could not set the permissions of " + temporary.string());
    if (::fsync(fd) != 0) return fail("could not synchronise " + temporary.string());
    ::close(fd);
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        int number = errno;
        ::unlink(temporary.c_str());
        return "could not rename " + temporary.string() + " to " + destination.string() + ": " +
               systemText(number);
    }
    // The rename itself lives in the folder; without this a power cut may bring back the old file.
    std::filesystem::path folder = destination.parent_path();
    if (folder.empty()) folder = ".";
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               std::string_view bytes, mode_t mode) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code made;
    std::filesystem::create_directories(folder, made);

    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return "could not create a temporary file in " + folder.string() + ": " + systemText(errno);

    if (!writeAll(fd, bytes)) {
        int number = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        return "could not write " + pattern + ": " + systemText(number);
    }
    if (::close(fd) != 0) {
        int number = errno;
        ::unlink(pattern.c_str());
        return "could not close " + pattern + ": " + systemText(number);
    }
    if (auto problem = putInPlace(pattern, path, mode)) return problem;
    return std::nullopt;
}

std::optional<std::filesystem::path> setAside(const std::filesystem::path& path) {
    for (int number = 1; number < 1000; ++number) {
        std::filesystem::path target = path;
        target +=
            number == 1 ? std::string(".unreadable") : ".unreadable " + std::to_string(number);
        const int failure = renameNoReplace(path, target);
        if (failure == 0) return target;
        if (failure != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace pathwright::kit
