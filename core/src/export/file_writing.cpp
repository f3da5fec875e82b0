#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "export/gpx_export.h"
#include "logging/logging.h"
#include "text/paths.h"

namespace pathwright::core::gpx_export {
namespace {

int systemOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

FileCalls& calls() {
    static FileCalls current{systemOpen, ::write, ::fsync, ::rename};
    return current;
}

constexpr int createFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

std::string systemText(int error) { return std::strerror(error); }

// Writes everything, then fsync and close; the errno of the first failure, or 0.
int fill(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = calls().write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return error;
        }
        if (n == 0) {
            ::close(fd);
            return EIO;
        }
        done += static_cast<std::size_t>(n);
    }
    if (calls().fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    if (::close(fd) != 0) return errno;
    return 0;
}

bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::string joined(std::string_view folder, std::string_view name) {
    return (std::filesystem::path(folder) / std::filesystem::path(name)).string();
}

bool samePath(const std::string& a, const std::string& b) {
    return std::filesystem::path(a).lexically_normal() ==
           std::filesystem::path(b).lexically_normal();
}

}  // namespace

FileCalls useFileCalls(FileCalls replacement) {
    const FileCalls before = calls();
    calls() = replacement;
    return before;
}

std::string parent(std::string_view path) {
    return std::filesystem::path(path).parent_path().string();
}

std::optional<std::string> writeOne(std::string_view path, std::string_view bytes) {
    const std::string name = text::fileNameOf(path);
    const std::string folder = parent(path);
    const auto failed = [&](int error) {
        return fmt::format("{} could not be written in {}: {}", name, folder, systemText(error));
    };
    // Only a hidden file we created ourselves may be removed again, so it is made exclusively and
    // a name someone else holds moves us on to another one.
    std::string temporary;
    int fd = -1;
    for (int k = 1; k <= 100 && fd < 0; ++k) {
        const std::string hidden =
            k == 1 ? fmt::format(".{}.saving", name) : fmt::format(".{}.{}.saving", name, k);
        temporary = folder.empty() ? hidden : joined(folder, hidden);
        fd = calls().open(temporary.c_str(), createFlags, 0666);
        if (fd < 0 && errno != EEXIST) return failed(errno);
    }
    if (fd < 0) return failed(EEXIST);
    if (const int error = fill(fd, bytes)) {
        ::unlink(temporary.c_str());
        return failed(error);
    }
    if (calls().rename(temporary.c_str(), std::string(path).c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failed(error);
    }
    const int folderFd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return std::nullopt;
}

std::variant<std::vector<std::string>, std::string> writeEach(std::string_view folder,
                                                              const std::vector<Item>& items) {
    std::vector<std::string> written;
    const auto takenBefore = [&](const std::string& path) {
        for (const auto& w : written) {
            if (samePath(w, path)) return true;
        }
        return false;
    };
    for (const Item& item : items) {
        const std::string file = fileName(item.name);
        const std::string base = file.substr(0, file.size() - 4);
        int error = 0;
        std::string path;
        for (std::uint64_t k = 1;; ++k) {
            path = joined(folder, k == 1 ? file : fmt::format("{} {}.gpx", base, k));
            if (exists(path) || takenBefore(path)) continue;
            // A name taken between the look and the write is never replaced: O_EXCL refuses it.
            const int fd = calls().open(path.c_str(), createFlags, 0666);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                error = errno;
                path.clear();
                break;
            }
            error = fill(fd, item.data);
            break;
        }
        if (error == 0) {
            written.push_back(path);
            continue;
        }
        if (!path.empty()) ::unlink(path.c_str());
        for (const auto& w : written) {
            if (::unlink(w.c_str()) != 0) {
                logging::error(
                    fmt::format("saving as GPX: {} was written before the failure and could not be "
                                "taken away again: {}",
                                w, systemText(errno)));
            }
        }
        return fmt::format("{} could not be written in {}: {}", file, folder, systemText(error));
    }
    return written;
}

}  // namespace pathwright::core::gpx_export
