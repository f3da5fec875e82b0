// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/app_swap.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/leftovers.h"
#include "base/trash.h"
#include "support/uuid.h"

// Replaces an installed app folder so that its path does not hold a half-copied version. install()
// copies the new version to a staged folder beside the old one, syncs it, and only then renames:
// into an empty place, by a one-step exchange, or by moving the old version aside and back again
// if the next rename fails. The old version is discarded last. A lock on the staged folder lasts
// until install() returns and keeps a parallel install's clearLeftovers() away from it. Most
// system calls go through SwapCalls, with errno carrying the reason for a failure.
extern char** environ;

namespace pathwright::kit {
namespace {
namespace fs = std::filesystem;

std::string errnoText(int number) { return std::strerror(number); }

// Copies a tree depth first and stops at the first error, returning its text, or nothing on
// success. What was copied by then stays on disk, and install() removes it.
class TreeCopy {
  public:
    explicit TreeCopy(SwapCalls& calls) : calls_(calls) {}

    // Copies the item at `from` to `to`, which must not exist; folders and files are synced
    // before the folder holding them.
    std::optional<std::string> copy(const fs::path& from, const fs::path& to) {
        struct stat facts {};
        // lstat looks at a link itself, so links are copied as links and not followed.
        if (calls_.lstat(from.c_str(), &facts) != 0) return failed("read", from);
        // The mask keeps the read, write and execute bits and drops set-user-ID, set-group-ID and
        // sticky.
        const mode_t permissions = facts.st_mode & 0777;
        if (S_ISLNK(facts.st_mode)) {
            // The two spare bytes leave room for the terminator and reveal a link that grew after
            // lstat. With st_size 5 the buffer holds 7: lengths up to 6 are accepted, while 7
            // fills it, may be cut short, and is refused.
            std::vector<char> target(static_cast<std::size_t>(facts.st_size) + 2);
            const auto length = calls_.readlink(from.c_str(), target.data(), target.size());
            if (length < 0 || static_cast<std::size_t>(length) >= target.size())
                return failed("read the link", from);
            target[static_cast<std::size_t>(length)] = '\0';
            if (calls_.symlink(target.data(), to.c_str()) != 0) return failed("make the link", to);
            return std::nullopt;
        }
        if (S_ISDIR(facts.st_mode)) {
            // Made writable for the owner whatever the source allows, as a 0555 folder could not
            // be filled. finish() sets the real permissions afterwards.
            if (calls_.mkdir(to.c_str(), 0700) != 0) return failed("make", to);
            return copyInto(from, to, permissions);
        }
        if (!S_ISREG(facts.st_mode)) return "it holds " + from.string() + ", which is not a file";
        return copyFile(from, to, permissions);
    }

    // Copies what the folder `from` holds into the folder `to`, made already, then syncs it.
    std::optional<std::string> copyInto(const fs::path& from, const fs::path& to,
                                        mode_t permissions) {
        // The names are gathered first so that the folder is closed before copy() recurses; a deep
        // tree then does not keep one open listing per level.
        std::vector<std::string> names;
        DIR* folder = ::opendir(from.c_str());
        if (!folder) return failed("list", from);
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(folder);
        for (const auto& name : names)
            if (auto error = copy(from / name, to / name)) return error;
        // Has to come last: the permissions may forbid adding entries, and the sync must cover the
        // entries just made.
        return finish(to, O_RDONLY | O_DIRECTORY, permissions);
    }

  private:
    std::string failed(std::string_view what, const fs::path& path) const {
        return "could not " + std::string(what) + " " + path.string() + ": " + errnoText(errno);
    }

    std::optional<std::string> finish(const fs::path& path, int flags, mode_t permissions) {
        const int fd = calls_.open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0);
        if (fd < 0) return failed("open", path);
        const bool good = calls_.fchmod(fd, permissions) == 0 && calls_.fsync(fd) == 0;
        // close() may change errno, so the number is kept across it for the message failed()
        // builds.
        const int number = errno;
        calls_.close(fd);
        errno = number;
        if (!good) return failed("sync", path);
        return std::nullopt;
    }

    std::optional<std::string> copyFile(const fs::path& from, const fs::path& to,
                                        mode_t permissions) {
        const int in = calls_.open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
        if (in < 0) return failed("read", from);
        // O_EXCL refuses a name that already exists, and 0600 keeps the new file private until its
        // content is complete.
        const int out =
            calls_.open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (out < 0) {
            // The text is made before close(), which could replace errno.
            auto error = failed("write", to);
            calls_.close(in);
            return error;
        }
        std::optional<std::string> error;
        while (!error) {
            const auto got = calls_.read(in, buffer_.data(), buffer_.size());
            // A signal interrupted the read before any data came, so it is simply tried again.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                error = failed("read", from);
                break;
            }
            if (got == 0) break;
            const char* at = buffer_.data();
            std::size_t left = static_cast<std::size_t>(got);
            // write() may take less than it was given. If it takes 400000 of 1048576 bytes, the
            // pointer moves on and the remaining 648576 go in the next round.
            while (left > 0) {
                const auto written = calls_.write(out, at, left);
                if (written < 0 && errno == EINTR) continue;
                if (written <= 0) {
                    // A write of zero bytes sets no errno, so EIO stands in to give the message a
                    // reason. Stopping here also avoids looping without progress.
                    if (written == 0) errno = EIO;
                    error = failed("write", to);
                    break;
                }
                at += written;
                left -= static_cast<std::size_t>(written);
            }
        }
        if (!error && (calls_.fchmod(out, permissions) != 0 || calls_.fsync(out) != 0))
            error = failed("sync", to);
        calls_.close(in);
        // Some file systems report a write error only at close(), so its result counts, unless an
        // earlier error already explains the failure.
        if (calls_.close(out) != 0 && !error) error = failed("write", to);
        return error;
    }

    SwapCalls& calls_;
    // One buffer of 1048576 bytes serves every file of the tree, so an object can copy only one
    // file at a time.
    std::vector<char> buffer_ = std::vector<char>(1 << 20);
};

// Syncing a folder makes the names in it durable, which syncing the files alone does not promise.
// Before the swap a failure stops the install; after a rename the result is ignored, as the change
// has already happened.
bool syncFolder(SwapCalls& calls, const fs::path& folder) {
    const int fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool good = calls.fsync(fd) == 0;
    calls.close(fd);
    return good;
}

// The probe folders of exchangeRefused() share this prefix and ending, so the test matches them as
// well.
bool isStagedName(std::string_view name) {
    return name.substr(0, AppSwap::stagedPrefix.size()) == AppSwap::stagedPrefix &&
           name.size() > 4 && name.substr(name.size() - 4) == ".app";
}

// Staged copies of this user that no running install holds: what a killed run left.
void clearLeftovers(const fs::path& folder, const DeviceLog& log, std::string_view purpose) {
    const uid_t me = ::geteuid();
    base::removeUnheld(
        folder,
        [&](std::string_view name) {
            // Checking the owner leaves staged copies of other users alone in a shared folder.
            struct stat facts {};
            return isStagedName(name) &&
                   ::lstat((folder / std::string(name)).c_str(), &facts) == 0 && facts.st_uid == me;
        },
        true,
        [&](const fs::path& path, const std::error_code& error) {
            if (error)
                log.error(std::string(purpose) +
                          ": could not remove a copy an earlier update left at " + path.string() +
                          ": " + error.message());
            else
                log.note(std::string(purpose) + ": removed a copy an earlier update left at " +
                         path.string());
        });
}

// The version an app folder's Info.json names, as a file name may hold it.
std::string versionOf(const fs::path& app) {
    std::ifstream in(app / "Info.json", std::ios::binary);
    std::string text;
    // With a null character as delimiter, getline reads the whole text, line breaks included. A
    // missing file gives empty text, which parse() marks as discarded rather than throwing, and
    // the version comes out empty.
    std::getline(in, text, '\0');
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || !json.contains("version") || !json["version"].is_string()) return {};
    std::string version;
    // Without slashes and control characters the version cannot add a path level: "1/2" becomes
    // "12". The unsigned cast keeps UTF-8 bytes, which would be negative where char is signed.
    for (const char c : json["version"].get<std::string>())
        if (static_cast<unsigned char>(c) >= 0x20 && c != '/' && c != 0x7f) version += c;
    return version.size() <= 64 ? version : std::string();
}

// Gives the replaced copy a name a person knows again in the Trash ("Pathwright 1.2.3.app"),
// one not taken beside it; where it cannot be renamed it keeps its name.
fs::path named(const fs::path& replaced, SwapCalls& calls) {
    const std::string version = versionOf(replaced);
    const std::string stem = version.empty() ? "Pathwright (old version)" : "Pathwright " + version;
    // A second copy of 1.2.3 becomes "Pathwright 1.2.3 (2).app", and so on up to 99. Only EEXIST
    // leads to the next number, as another name would not cure a different error.
    for (int n = 1; n < 100; ++n) {
        const fs::path candidate =
            replaced.parent_path() /
            (stem + (n == 1 ? std::string() : " (" + std::to_string(n) + ")") + ".app");
        if (calls.renameNoReplace(replaced.c_str(), candidate.c_str()) == 0) return candidate;
        if (errno != EEXIST) break;
    }
    return replaced;
}

// Turns the optional error of base::toTrash into the same kind of result a Discard gives, so
// discardOld can treat both alike.
base::Result<void, std::string> toTrash(const fs::path& path) {
    if (auto failed = base::toTrash(path)) return *failed;
    return {};
}

}  // namespace

std::string SwapFailure::description() const {
    if (stranded) return "neither version could be put in place; the old one is at " + *stranded;
    return text;
}

// A failure is only logged, since the callers have already settled their outcome. A path that does
// not exist is no error, as when the staged folder could not be made.
void AppSwap::remove(const fs::path& path, std::string_view what, const DeviceLog& log,
                     std::string_view purpose) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error && error != std::errc::no_such_file_or_directory)
        log.error(std::string(purpose) + ": could not remove " + std::string(what) + " at " +
                  path.string() + ": " + error.message());
}

base::Result<void, SwapFailure> AppSwap::install(const fs::path& fresh, const fs::path& old,
                                                 const DeviceLog& log, std::string_view purpose,
                                                 bool swapInOneStep, const Prepare& prepare,
                                                 const Discard& discard, SwapCalls& calls) {
    const std::string lead = std::string(purpose) + ": ";
    const fs::path folder = old.parent_path();
    clearLeftovers(folder, log, purpose);

    // Staging beside the old version keeps both on one file system, which a rename needs. The
    // random part keeps parallel installs from choosing the same name.
    const fs::path staged = folder / (std::string(stagedPrefix) + Uuid::random().text() + ".app");
    const auto fail = [&](std::string text) { return SwapFailure{std::move(text), std::nullopt}; };
    // Held while it is ours, so that an install running beside this one leaves it alone.
    int hold = -1;
    const auto copied = [&]() -> std::optional<std::string> {
        struct stat facts {};
        if (calls.lstat(fresh.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode))
            return fresh.string() + " is not a folder";
        // The folder is made here and not by TreeCopy::copy(), so that it can be locked before the
        // first file goes in.
        if (calls.mkdir(staged.c_str(), 0700) != 0)
            return "could not make " + staged.string() + ": " + errnoText(errno);
        hold = ::open(staged.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (hold < 0 || !base::lockMade(hold, staged))
            return "could not hold " + staged.string() + ": " + errnoText(errno);
        return TreeCopy(calls).copyInto(fresh, staged, facts.st_mode & 0777);
    }();
    // Closes the descriptor on every way out of install(), which also ends the hold on the staged
    // folder.
    struct Held {
        int fd;
        ~Held() {
            if (fd >= 0) ::close(fd);
        }
    } held{hold};
    // copyInto() has synced the staged folder's content; this sync covers its name in the parent.
    // If the copy failed, the sync is not tried.
    if (copied || !syncFolder(calls, folder)) {
        const std::string text =
            copied ? *copied : "could not sync " + folder.string() + ": " + errnoText(errno);
        log.error(lead + "could not copy the new version to " + folder.string() + ": " + text +
                  "; nothing was changed");
        remove(staged, "the part-copied new version", log, purpose);
        return fail(text);
    }
    // Runs on the complete copy while the old version is still in its place.
    if (prepare) prepare(staged);

    // Called only once the new version is in place. If the old one cannot be discarded it is
    // deleted instead, and install() still reports success.
    const auto discardOld = [&](const fs::path& aside) {
        const fs::path replaced = named(aside, calls);
        auto gone = discard ? discard(replaced) : toTrash(replaced);
        if (!gone) {
            log.error(lead + "could not put the old version in the Trash: " + gone.error() +
                      "; removing it");
            remove(replaced, "the old version", log, purpose);
        }
    };

    struct stat facts {};
    // Only ENOENT means there is nothing to replace. Any other lstat error goes on to the swap
    // below, which reports its own failure.
    if (calls.lstat(old.c_str(), &facts) != 0 && errno == ENOENT) {
        if (calls.renameNoReplace(staged.c_str(), old.c_str()) != 0) {
            const std::string text = errnoText(errno);
            log.error(lead + "could not put the copy at " + old.string() + ": " + text);
            remove(staged, "the copy not put in place", log, purpose);
            return fail(text);
        }
        syncFolder(calls, folder);
        log.note(lead + "put the copy at " + old.string());
        return {};
    }

    if (swapInOneStep) {
        if (calls.exchange(staged.c_str(), old.c_str()) != 0) {
            // The text is taken at once, because logging and removing may change errno.
            const std::string text = errnoText(errno);
            log.error(lead + "could not swap the new version in at " + old.string() +
                      " in one step (" + text + "); nothing was changed");
            remove(staged, "the new version not put in place", log, purpose);
            return fail("its folder cannot swap two copies in one step (" + text + ")");
        }
        syncFolder(calls, folder);
        log.note(lead + "the new version is at " + old.string());
        // After the exchange the staged path holds the old version, so that is the path to
        // discard.
        discardOld(staged);
        return {};
    }

    const fs::path aside =
        folder / ("Pathwright before the update " + Uuid::random().text().substr(0, 8) + ".app");
    // From this rename until the next one succeeds there is no app at its usual path, which the
    // one-step exchange avoids.
    if (calls.renameNoReplace(old.c_str(), aside.c_str()) != 0) {
        const std::string text = errnoText(errno);
        log.error(lead + "could not move the old version aside: " + text + "; nothing was changed");
        remove(staged, "the new version not put in place", log, purpose);
        return fail(text);
    }
    if (calls.renameNoReplace(staged.c_str(), old.c_str()) == 0) {
        syncFolder(calls, folder);
        log.note(lead + "the new version is at " + old.string());
        discardOld(aside);
        return {};
    }
    const std::string forward = errnoText(errno);
    log.error(lead + "could not put the new version at " + old.string() + ": " + forward +
              "; putting the old one back");
    // The new copy is dropped first, then the old version goes back. Even when that works the
    // result is a failure carrying the first rename's reason.
    remove(staged, "the new version not put in place", log, purpose);
    if (calls.renameNoReplace(aside.c_str(), old.c_str()) == 0) {
        syncFolder(calls, folder);
        log.note(lead + "the old version is back at " + old.string());
        return fail(forward);
    }
    log.error(lead + "could not put the old version back at " + old.string() + ": " +
              errnoText(errno) + "; it is at " + aside.string());
    // The path set aside is handed on so that description() can tell the user where the old
    // version is.
    return SwapFailure{forward, aside.string()};
}

// Tries a real exchange on two empty folders made in the given folder. Returns none if it works,
// otherwise the reason, which also covers a folder where the probes cannot be made.
std::optional<std::string> AppSwap::exchangeRefused(const fs::path& folder, SwapCalls& calls) {
    const std::string stem =
        folder.string() + "/" + std::string(stagedPrefix) + Uuid::random().text();
    const std::string a = stem + "-probe-a.app";
    const std::string b = stem + "-probe-b.app";
    std::optional<std::string> refused;
    if (calls.mkdir(a.c_str(), 0700) != 0 || calls.mkdir(b.c_str(), 0700) != 0)
        refused = errnoText(errno);
    else if (calls.exchange(a.c_str(), b.c_str()) != 0)
        refused = errnoText(errno);
    ::rmdir(a.c_str());
    ::rmdir(b.c_str());
    return refused;
}

base::Result<void, std::string> AppSwap::reopen(const fs::path& app) {
    // kill -0 sends no signal and only tests whether the process can be signalled, so the shell
    // checks every 0.2 seconds until this app has quit. exec then turns the shell into the new
    // program.
    const std::string script =
        "while /bin/kill -0 \"$1\" 2>/dev/null; do /bin/sleep 0.2; done; exec \"$2\"";
    const std::string pid = std::to_string(::getpid());
    const std::string program = (app / "bin" / "pathwright").string();
    // After the script, "sh" becomes $0, the process number $1 and the program $2. As a quoted
    // argument, a path with spaces reaches exec whole. The pointers refer to the local strings
    // above, which must outlive the spawn call.
    std::vector<char*> argv{const_cast<char*>("/bin/sh"),
                            const_cast<char*>("-c"),
                            const_cast<char*>(script.c_str()),
                            const_cast<char*>("sh"),
                            const_cast<char*>(pid.c_str()),
                            const_cast<char*>(program.c_str()),
                            nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own detaches the waiting shell from this app's terminal session.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int status =
        ::posix_spawn(&child, "/bin/sh", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number instead of setting errno. Zero means only that the
    // shell started, not that the app has reopened.
    if (status != 0) return errnoText(status);
    return {};
}

}  // namespace pathwright::kit
