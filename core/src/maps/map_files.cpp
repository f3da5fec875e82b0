// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/map_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/stored_file.h"
#include "logging/logging.h"
#include "maps/planning_maps.h"
#include "text/utf8.h"

namespace pathwright::core::maps {
namespace fs = std::filesystem;

namespace files {

// Lists, measures and copies map files and folders, and turns paths into plain text. listNames
// feeds two recursive walks, one summing sizes for sizeOf and one copying for copyFolder; both
// enter real folders but treat the links they meet as entries of their own. The walks must agree
// on what counts, because the planning library compares a source's size with its copy's. Copying
// returns a text on failure and nothing on success, while measuring counts what it cannot read as
// 0.
std::variant<std::vector<std::string>, int> listNames(const fs::path& folder) {
    base::SystemCalls& sys = base::systemCalls();
    DIR* listing = sys.opendir(folder.c_str());
    if (!listing) return errno;
    std::vector<std::string> names;
    errno = 0;
    while (struct dirent* entry = sys.readdir(listing)) {
        const std::string_view name = entry->d_name;
        // Left in, these two would send the recursive walks round the same folder without end.
        if (name != "." && name != "..") names.emplace_back(name);
    }
    sys.closedir(listing);
    return names;
}

std::string systemText(int number) { return std::strerror(number); }

}  // namespace files

namespace {

// The size of what lies below a folder: links count as themselves and are never entered, so a
// link loop cannot recurse without end.
std::uint64_t sizeBelow(const fs::path& path);

// The sum over a folder's entries, each measured without following it.
std::uint64_t sizeOfEntries(const fs::path& folder) {
    const auto names = files::listNames(folder);
    if (const int* number = std::get_if<int>(&names)) {
        logging::error(fmt::format("planning: could not list {} for its size: {}; counted as 0",
                                   folder.string(), files::systemText(*number)));
        return 0;
    }
    std::uint64_t sum = 0;
    for (const std::string& name : std::get<std::vector<std::string>>(names))
        sum += sizeBelow(folder / name);
    return sum;
}

// A folder's own size is left out, since it can differ between file systems and make a whole copy
// look incomplete. A link counts the length of its target text, 8 for ../a.img, which copyLink
// preserves.
std::uint64_t sizeBelow(const fs::path& path) {
    struct stat facts {};
    if (base::systemCalls().lstat(path.c_str(), &facts) != 0) return 0;
    if (S_ISDIR(facts.st_mode)) return sizeOfEntries(path);
    if (S_ISREG(facts.st_mode) || S_ISLNK(facts.st_mode))
        return static_cast<std::uint64_t>(facts.st_size);
    // Pipes, sockets and devices count 0, in step with copyTree, which skips them.
    return 0;
}

// The result always holds a text; it is optional so that callers can return it directly as their
// own.
std::optional<std::string> copyFailed(const fs::path& from, const fs::path& to, int number) {
    return fmt::format("could not copy {} to {}: {}", from.string(), to.string(),
                       files::systemText(number));
}

// The target text is carried over unchanged, so a relative link resolves from its new folder.
// Something already at the new path makes symlink fail and is not replaced.
std::optional<std::string> copyLink(const fs::path& from, const fs::path& to) {
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
    if (length < 0) return copyFailed(from, to, errno);
    // readlink adds no terminator, so its returned length marks where the target ends in the
    // buffer.
    target.resize(static_cast<std::size_t>(length));
    if (::symlink(target.c_str(), to.c_str()) != 0) return copyFailed(from, to, errno);
    return std::nullopt;
}

// Stops at the first failure and leaves what is already copied for the caller to remove, as
// StagedCopy does in the planning library.
std::optional<std::string> copyTree(const fs::path& from, const fs::path& to) {
    std::error_code made;
    // An existing folder is no error here; a copy into a staging folder made beforehand relies on
    // that.
    fs::create_directories(to, made);
    if (made) return copyFailed(from, to, made.value());
    const auto names = files::listNames(from);
    if (const int* number = std::get_if<int>(&names)) return copyFailed(from, to, *number);
    for (const std::string& name : std::get<std::vector<std::string>>(names)) {
        const fs::path source = from / name;
        const fs::path target = to / name;
        struct stat facts {};
        if (base::systemCalls().lstat(source.c_str(), &facts) != 0)
            return copyFailed(source, target, errno);
        std::optional<std::string> failed;
        if (S_ISDIR(facts.st_mode)) {
            failed = copyTree(source, target);
        } else if (S_ISLNK(facts.st_mode)) {
            failed = copyLink(source, target);
        } else if (S_ISREG(facts.st_mode)) {
            // Each file reaches the disk before the source can be removed.
            base::StoreOptions options;
            options.noReplace = true;
            if (auto copied = base::storeCopy(source, target, options); !copied)
                failed = copyFailed(source, target, copied.error().number);
        } else {
            logging::note(fmt::format("planning: {} is no file, folder or link; it is not copied",
                                      source.string()));
        }
        if (failed) return failed;
    }
    // The folder's own entries must reach the disk too before the source may go: a folder holding
    // only folders gets no sync from the files copied below it.
    if (!base::syncFolder(to)) return copyFailed(from, to, errno);
    return std::nullopt;
}

bool windowsPrefix(std::string& text, std::string_view prefix, std::string_view with) {
    if (!text.starts_with(prefix)) return false;
    text = std::string(with) + text.substr(prefix.size());
    return true;
}

}  // namespace

// Follows a link at the top, unlike the walk below it, so a map reached through a link counts with
// its real size.
std::uint64_t sizeOf(const fs::path& path) {
    struct stat facts {};
    if (base::systemCalls().stat(path.c_str(), &facts) != 0) {
        logging::error(fmt::format("planning: could not read the size of {}: {}; counted as 0",
                                   path.string(), files::systemText(errno)));
        return 0;
    }
    if (S_ISREG(facts.st_mode)) return static_cast<std::uint64_t>(facts.st_size);
    return sizeOfEntries(path);
}

std::optional<std::string> copyFolder(const fs::path& from, const fs::path& to) {
    return copyTree(from, to);
}

std::string plainPath(const fs::path& path) {
    std::string text = text::utf8::lenient(path.native());
    // The UNC form goes first because it also starts with the shorter prefix: \\?\UNC\nas\maps
    // becomes \\nas\maps, and \\?\C:\maps becomes C:\maps. Text with neither prefix stays as it
    // is.
    if (!windowsPrefix(text, R"(\\?\UNC\)", R"(\\)")) windowsPrefix(text, R"(\\?\)", "");
    return text;
}

}  // namespace pathwright::core::maps
