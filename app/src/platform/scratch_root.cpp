// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scratch_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "log/app_log.h"
#include "support/app_folders.h"

namespace pathwright::app {

namespace fs = std::filesystem;

// Finds or makes the user's private scratch folder and clears old leftovers from a folder the
// caller names. This overload only picks the place and leaves making and checking it to the other
// one. The runtime folder wins; without it XDG_CACHE_HOME counts only when it is an absolute path,
// so a value of "cache" is ignored and ~/.cache is used.
base::Result<fs::path, std::string> ScratchRoot::prepare() {
    if (const auto runtime = kit::AppFolders::runtime()) return prepare(*runtime / "pathwright");
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const fs::path base = cache && *cache && fs::path(cache).is_absolute()
                              ? fs::path(cache)
                              : kit::AppFolders::home() / ".cache";
    return prepare(base / "pathwright" / "scratch");
}

base::Result<fs::path, std::string> ScratchRoot::prepare(const fs::path& folder) {
    std::error_code error;
    // A failure here is not looked at, because mkdir then fails as well and its error is the one
    // reported.
    fs::create_directories(folder.parent_path(), error);
    // An existing entry is no failure yet; the checks below decide whether it will do.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "could not make the scratch folder " + folder.string() + ": " + std::strerror(errno);
    struct stat facts {};
    // lstat describes a link itself, so a link to a folder fails the folder test. That test has to
    // come before chmod, which would follow the link.
    if (::lstat(folder.c_str(), &facts) != 0)
        return "could not look at the scratch folder " + folder.string() + ": " +
               std::strerror(errno);
    // Someone else's folder, or a link to one, must not receive our files.
    if (!S_ISDIR(facts.st_mode) || facts.st_uid != ::geteuid())
        return "the scratch folder " + folder.string() +
               " is not a folder of this user; nothing is unpacked there";
    // A folder found with mode 0755 is narrowed to 0700; if that fails, the folder is refused.
    if ((facts.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return "could not make the scratch folder " + folder.string() +
               " private: " + std::strerror(errno);
    return folder;
}

bool ScratchRoot::isScratchName(const std::string& name) {
    return name.starts_with("pathwright-map-") || name.starts_with("trailhand-map-");
}

void ScratchRoot::removeStale(const fs::path& root, fs::file_time_type cutoff) {
    std::error_code error;
    fs::directory_iterator entries(root, error);
    if (error) {
        kit::AppLog::error("could not look for leftover map scratch folders in " + root.string() +
                           ": " + error.message());
        return;
    }
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!isScratchName(name)) continue;
        struct stat facts {};
        if (::lstat(entry.path().c_str(), &facts) != 0 || facts.st_uid != ::geteuid()) continue;
        std::error_code timeError;
        // A link gets the earliest possible time, so it is older than any later cutoff and goes
        // whatever its age.
        const auto modified = entry.symlink_status(timeError).type() == fs::file_type::symlink
                                  ? fs::file_time_type::min()
                                  : fs::last_write_time(entry.path(), timeError);
        // An entry modified exactly at the cutoff stays.
        if (!timeError && modified >= cutoff) continue;
        std::error_code removeError;
        // remove_all removes a link itself, never what it points to.
        fs::remove_all(entry.path(), removeError);
        // A failure is logged and the loop goes on to the next entry.
        if (removeError)
            kit::AppLog::error("could not remove the leftover map scratch folder " +
                               entry.path().string() + ": " + removeError.message());
        else
            kit::AppLog::note("removed a leftover map scratch folder, " + name);
    }
}

}  // namespace pathwright::app
