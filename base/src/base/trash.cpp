// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/trash.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/stored_file.h"

namespace pathwright::base {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view infoSuffix = ".trashinfo";
// The longest name one directory entry holds on the file systems a home folder lives on.
constexpr std::size_t nameMax = 255;
// Far beyond what a real trash holds under one name; stops a loop on a trash we cannot write.
constexpr int maxAttempts = 100000;

std::string systemText(int error) { return std::strerror(error); }

std::string failed(const fs::path& path, std::string_view why) {
    return fmt::format("could not move {} to the Trash: {}", path.string(), why);
}

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~' || c == '/';
}

// Cuts a text to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string cutUtf8(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// The n-th name tried for an item: the name itself, then "stem.2.ext", "stem.3.ext", ... short
// enough that its info file's name still fits one directory entry.
std::string candidate(const std::string& stem, const std::string& extension, int n) {
    const std::string number = n == 1 ? std::string() : "." + std::to_string(n);
    const std::size_t room = nameMax - infoSuffix.size();
    const std::size_t fixed = number.size() + extension.size();
    if (fixed >= room) return cutUtf8(stem + number + extension, room);
    return cutUtf8(stem, room - fixed) + number + extension;
}

bool makeFolder(const fs::path& folder, std::string& why) {
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat facts {};
        if (::stat(folder.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode)) return true;
        why = fmt::format("{} is not a folder", folder.string());
        return false;
    }
    why = fmt::format("could not make {}: {}", folder.string(), systemText(errno));
    return false;
}

std::string deletionDate(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

}  // namespace

std::string trashInfoPath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += ch;
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

std::optional<fs::path> homeTrash() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        return fs::path(data) / "Trash";
    }
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        return fs::path(home) / ".local" / "share" / "Trash";
    }
    return std::nullopt;
}

std::optional<std::string> toTrash(const fs::path& path) {
    const auto trash = homeTrash();
    if (!trash) return failed(path, "neither XDG_DATA_HOME nor HOME names a folder");
    return toTrash(path, *trash, std::chrono::system_clock::now());
}

std::optional<std::string> toTrash(const fs::path& path, const fs::path& trash,
                                   std::chrono::system_clock::time_point when) {
    std::error_code ignored;
    fs::path original = path.is_absolute() ? path : fs::absolute(path, ignored);
    if (original.empty()) return failed(path, "its full path is not known");
    if (std::any_of(original.begin(), original.end(),
                    [](const fs::path& c) { return c == ".."; })) {
        // "link/.." is where the link's target's parent is, not where the text says: resolve
        // the folders, but never a link that is the item itself.
        const fs::path last = original.filename();
        const bool itemIsALink = !last.empty() && last != "." && last != "..";
        const fs::path folders = itemIsALink ? original.parent_path() : original;
        std::error_code unresolved;
        fs::path resolved = fs::canonical(folders, unresolved);
        if (unresolved) return failed(path, unresolved.message());
        original = itemIsALink ? resolved / last : resolved;
    }
    original = original.lexically_normal();
    // "/a/b/" names the folder b; the trash records it without the trailing slash.
    if (!original.has_filename() && original.has_parent_path() && original != original.root_path())
        original = original.parent_path();
    const std::string name = original.filename().string();
    if (name.empty() || name == "." || name == "..") return failed(path, "it names no item");

    struct stat item {};
    if (::lstat(original.c_str(), &item) != 0) return failed(path, systemText(errno));

    std::string why;
    std::error_code made;
    fs::create_directories(trash.parent_path(), made);
    if (!makeFolder(trash, why) || !makeFolder(trash / "files", why) ||
        !makeFolder(trash / "info", why)) {
        return failed(path, why);
    }
    const fs::path files = trash / "files";
    const fs::path info = trash / "info";

    // A rename cannot cross file systems, and copying a whole folder tree is not what the user
    // asked for; say so instead.
    const std::string otherSystem =
        fmt::format("it is on another file system than the Trash in {}", trash.string());
    struct stat filesFacts {};
    if (::stat(files.c_str(), &filesFacts) != 0) return failed(path, systemText(errno));
    if (filesFacts.st_dev != item.st_dev) return failed(path, otherSystem);

    const std::string content = fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n",
                                            trashInfoPath(original.string()), deletionDate(when));
    const fs::path asName(name);
    const std::string stem = asName.stem().string();
    const std::string extension = asName.extension().string();

    for (int n = 1; n <= maxAttempts; ++n) {
        const std::string trashed = candidate(stem, extension, n);
        const fs::path infoFile = info / (trashed + std::string(infoSuffix));
        // The info file is taken first, exclusively: it is what reserves the name among
        // programs trashing at the same time.
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return failed(
                path, fmt::format("could not write {}: {}", infoFile.string(), systemText(errno)));
        }
        const bool written = base::writeAll(fd, content) && ::fsync(fd) == 0;
        const int writeError = errno;
        ::close(fd);
        if (!written) {
            ::unlink(infoFile.c_str());
            return failed(path, fmt::format("could not write {}: {}", infoFile.string(),
                                            systemText(writeError)));
        }
        const int moved = base::renameNoReplace(original, files / trashed);
        if (moved == 0) return std::nullopt;
        ::unlink(infoFile.c_str());
        if (moved == EEXIST) continue;  // an item left without its info file holds this name
        if (moved == EXDEV) return failed(path, otherSystem);
        return failed(path, systemText(moved));
    }
    return failed(path, "every name for it in the Trash is taken");
}

}  // namespace pathwright::base
