// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/updater.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/leftovers.h"
#include "log/app_log.h"
#include "log/build_info.h"
#include "support/app_folders.h"
#include "support/settings.h"
#include "support/uuid.h"
#include "update/app_location.h"
#include "update/app_swap.h"
#include "update/http_get.h"
#include "update/unpack.h"
#include "update/version_number.h"

#ifndef PW_UPDATE_PUBLIC_KEY
// Downloads an archive and its signature and lets the new copy through only after a fixed run of
// checks. fetch drives it: address and key first, then a held scratch folder, the two downloads,
// the signature, the unpacking, and last checkUnpacked, which reads Info.json and starts the new
// program once. A refusal comes back as an UpdateFailure, whose kind picks the sentence in
// description(). Apart from that, cannotReplaceReason judges from the running program's own place
// whether it could be replaced at all.
#define PW_UPDATE_PUBLIC_KEY ""
#endif
#ifndef PW_ARCHITECTURE
// A copy built with this default accepts only a download whose Info.json gives the same word.
#define PW_ARCHITECTURE "unknown"
#endif

extern char** environ;

namespace pathwright::kit {
namespace {
namespace fs = std::filesystem;
using Kind = UpdateFailure::Kind;

UpdateFailure failure(Kind kind, std::string text) { return UpdateFailure{kind, std::move(text)}; }

// Runs `<app>/bin/pathwright --help` with no input or output; true when it exits 0 in time.
std::optional<std::string> startsWithin(const fs::path& app, std::chrono::milliseconds limit) {
    // Kept in a local, since argv and the spawn call point into its characters.
    const std::string program = (app / "bin" / "pathwright").string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--help"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // In a process group of its own, so that what it starts ends with it on a time-out.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 asks for a new group whose id is the child's pid, which is what lets kill(-child)
    // reach everything in it.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself instead of setting errno.
    if (spawned != 0)
        return std::string("its program does not start (") + std::strerror(spawned) + ")";
    // The steady clock does not jump when the system time is set, so the limit holds.
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (true) {
        // WNOHANG gives 0 while the child still runs. Asking before looking at the clock means a
        // child that ended during the last sleep still counts as finished in time.
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) return std::string("its program could not be watched");
        if (std::chrono::steady_clock::now() >= until) {
            // The group's id is the child's, which stays ours until it is reaped.
            ::kill(-child, SIGKILL);
            ::waitpid(child, &status, 0);
            return "its program does not start within " +
                   std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                   " seconds";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Nothing returned means the program started well; a text is the reason it did not.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    if (WIFEXITED(status))
        return "its program does not start (it ended with status " +
               std::to_string(WEXITSTATUS(status)) + ")";
    return "its program does not start (it ended on signal " + std::to_string(WTERMSIG(status)) +
           ")";
}

// Nothing when the file cannot be opened. An empty file gives an empty string, which AppInfo::read
// then refuses because it is not JSON.
std::optional<std::string> readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The checks on the unpacked download, in the order that costs least first.
base::Result<fs::path, UpdateFailure> checkUnpacked(const fs::path& unpacked,
                                                    const Updater::Limits& limits) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(unpacked, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    // A listing that breaks off is only logged. The names read so far are still searched, and with
    // none of them an app the result is "no app in it".
    if (error)
        AppLog::error("update: could not look in the unpacked download " + unpacked.string() +
                      ": " + error.message());
    // Directory order is not defined, so sorting makes the choice repeatable: of B.app and A.app,
    // A.app is taken.
    std::sort(names.begin(), names.end());
    const auto app = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
        // The length test rules out a folder called just ".app". symlink_status does not follow
        // links, so a link to a folder is not taken for an app.
        return name.size() > 4 && name.substr(name.size() - 4) == ".app" &&
               fs::is_directory(fs::symlink_status(unpacked / name));
    });
    if (app == names.end()) return failure(Kind::unpack, "no app in it");
    const fs::path found = unpacked / *app;
    const auto info = AppInfo::read(found);
    if (!info) return failure(Kind::notOurs, "it has no readable Info.json");
    // The signature speaks for the archive's maker, not for which program or build is inside, so
    // the identifier and the architecture are compared as well.
    if (info->identifier != Updater::identifier)
        return failure(Kind::notOurs,
                       "it is " + info->identifier + ", not " + std::string(Updater::identifier));
    if (info->architecture != Updater::architecture())
        return failure(Kind::notOurs, "it is built for " + info->architecture + ", not " +
                                          Updater::architecture());
    // "?" has no numeric part, so it compares as version 0 and is refused below as not newer.
    const std::string version = info->version.empty() ? "?" : info->version;
    if (VersionNumber::compare(version, BuildInfo::version()) != 1)
        return failure(Kind::notNewer, version);
    // Last, because it runs the program and may wait for the whole of startTime.
    if (auto refused = startsWithin(found, limits.startTime))
        return failure(Kind::notOurs, *refused);
    return found;
}

// The signature lies beside the archive: its path with ".minisig" added, the query kept.
std::string signatureUrl(const std::string& archive) {
    QUrl url(QString::fromStdString(archive));
    // Added to the path, because text put at the end of the whole address would land in the query:
    // a.zip?from=1.2 has to become a.zip.minisig?from=1.2.
    url.setPath(url.path() + ".minisig");
    return url.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

// What `text` holds depends on the kind: a reason for download, unpack and notOurs, the bare
// version for notNewer, and a path for stranded.
std::string UpdateFailure::description() const {
    switch (kind) {
        case Kind::download:
            return "the download failed (" + text + ")";
        case Kind::unpack:
            return "the download could not be unpacked (" + text + ")";
        case Kind::notOurs:
            return "the download is not a Pathwright signed by its maker (" + text + ")";
        case Kind::notNewer:
            return "the download is version " + text + ", not newer than this one";
        case Kind::stranded:
            return "neither version could be put in place; the old one is at " + text +
                   ": rename it Pathwright.app to use it";
    }
    return text;
}

// Only the identifier is required. A missing version or architecture comes back as an empty
// string, and checkUnpacked decides what that means.
std::optional<AppInfo> AppInfo::read(const fs::path& app) {
    const auto text = readText(app / "Info.json");
    if (!text) return std::nullopt;
    // With false as the last argument, bad JSON gives a discarded value instead of an exception.
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    // Gives an empty string for a missing key and for a value that is not a string, so a number as
    // version reads like no version.
    const auto field = [&](const char* key) {
        const auto found = json.find(key);
        return found != json.end() && found->is_string() ? found->get<std::string>()
                                                         : std::string();
    };
    AppInfo info{field("identifier"), field("version"), field("architecture")};
    if (info.identifier.empty()) return std::nullopt;
    return info;
}

std::string Updater::architecture() { return PW_ARCHITECTURE; }

fs::path Updater::scratchRoot() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // Only an absolute path is taken; an empty or relative value falls through to ~/.cache.
    if (cache && cache[0] == '/') return fs::path(cache) / "pathwright";
    return AppFolders::home() / ".cache" / "pathwright";
}

// The prefix test leaves other things in the same cache folder alone.
void Updater::sweepScratch() {
    base::removeUnheld(
        scratchRoot(),
        [](std::string_view name) { return name.substr(0, scratchPrefix.size()) == scratchPrefix; },
        true,
        [](const fs::path& path, const std::error_code& error) {
            if (error)
                AppLog::error("update: could not remove the download an earlier update left at " +
                              path.string() + ": " + error.message());
            else
                AppLog::note("update: removed the download an earlier update left at " +
                             path.string());
        });
}

std::optional<SigningKey> Updater::trustedKey() {
    // An empty setting counts as not set. One that is set but does not parse gives no key at all;
    // the built-in key does not step in for it.
    if (auto set = Settings::shared().value<std::string>("updatePublicKey"); set && !set->empty())
        return SigningKey::parse(*set);
    return SigningKey::parse(PW_UPDATE_PUBLIC_KEY);
}

// Nothing when there is no usable key, which cannotReplaceReason takes as its sign that downloads
// could not be checked.
std::optional<std::string> Updater::teamIdentifier() {
    if (auto key = trustedKey()) return key->idText();
    return std::nullopt;
}

// Goes by the path's text alone and does not look at the disk: /opt/Pathwright.app/bin/pathwright
// gives /opt/Pathwright.app, while /opt/pathwright/bin/pathwright gives nothing.
std::optional<fs::path> Updater::appOf(const fs::path& executable) {
    const fs::path bin = executable.parent_path();
    const fs::path app = bin.parent_path();
    if (bin.filename() != "bin" || app.extension() != ".app") return std::nullopt;
    return app;
}

std::optional<fs::path> Updater::runningApp() {
    std::error_code error;
    // The kernel keeps this link to the running program, so the answer does not depend on the
    // working folder or on how the program was called.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return appOf(self);
}

std::optional<std::string> Updater::cannotReplaceReason(
    const fs::path& executable,
    const std::function<std::optional<std::string>(const fs::path&)>& probe) {
    const std::string path = AppLocation::standard(executable.string());
    // rfind from position 0 can match only at the start, so this is a prefix test.
    if (path.rfind("/usr/", 0) == 0) return "installed by the package manager";
    const auto app = appOf(path);
    if (!app || !AppInfo::read(*app)) return "not run as an app";
    if (!teamIdentifier()) return "it has no key to check a download with";
    if (AppLocation::isTranslocated(path)) return "run by macOS from a hidden copy";
    const fs::path folder = app->parent_path();
    if (::access(folder.c_str(), W_OK) != 0 || ::access(app->c_str(), W_OK) != 0)
        return "its folder may not be changed";
    // Asked last, since the probe makes folders there and so needs the write access tested just
    // above.
    if (probe && probe(folder)) return "its folder cannot swap two copies in one step";
    return std::nullopt;
}

std::optional<std::string> Updater::cannotReplaceReason() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return "not run as an app";
    // The probe makes two folders; once a run is enough, as a folder's file system stays.
    static std::mutex guard;
    // The outer optional is empty until the probe has run. The inner one is its answer, where
    // empty means that the swap works.
    static std::optional<std::optional<std::string>> probed;
    return cannotReplaceReason(self, [](const fs::path& folder) {
        std::lock_guard lock(guard);
        if (!probed) probed = AppSwap::exchangeRefused(folder);
        return *probed;
    });
}

base::Result<FetchedUpdate, UpdateFailure> Updater::fetch(
    const std::string& url, const std::function<void(const std::string&)>& progress,
    const Limits& limits) {
    const auto say = [&](const std::string& word) {
        if (progress) progress(word);
    };
    if (!allowedAddress(url)) return failure(Kind::download, url + " is not https");
    // Read once and before any transfer, so without a key nothing is downloaded, and a setting
    // changed meanwhile does not affect this run.
    const auto key = trustedKey();
    if (!key) return failure(Kind::notOurs, "this copy has no key to compare with");

    const fs::path root = scratchRoot();
    std::error_code error;
    fs::create_directories(root, error);
    if (error)
        return failure(Kind::download, "could not make " + root.string() + ": " + error.message());
    ::chmod(root.c_str(), 0700);
    sweepScratch();
    // The folder is held for as long as it is in use, so that a start or another update's
    // sweep can tell it from what a killed one left.
    fs::path scratch;
    // Owns the open descriptor: the last copy to go closes it and so lets go of the folder.
    std::shared_ptr<const int> hold;
    // Between mkdir and the lock, another process's sweep can find the folder unheld. When
    // lockMade refuses, a new random name is tried, three in all.
    for (int attempt = 0; !hold && attempt < 3; ++attempt) {
        scratch = root / (std::string(scratchPrefix) + Uuid::random().text());
        if (::mkdir(scratch.c_str(), 0700) != 0)
            return failure(Kind::download,
                           "could not make " + scratch.string() + ": " + std::strerror(errno));
        // O_CLOEXEC keeps the program that startsWithin runs from inheriting the descriptor.
        const int fd = ::open(scratch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return failure(Kind::download,
                           "could not hold " + scratch.string() + ": " + std::strerror(errno));
        if (base::lockMade(fd, scratch))
            hold = std::shared_ptr<const int>(new int(fd), [](const int* held) {
                ::close(*held);
                delete held;
            });
        else
            ::close(fd);
    }
    if (!hold) return failure(Kind::download, "could not hold a folder in " + root.string());
    // Failures from here on go through this, so that the scratch folder and what was downloaded
    // into it are removed.
    const auto fail = [&](UpdateFailure why) -> base::Result<FetchedUpdate, UpdateFailure> {
        AppLog::remove(scratch, "the update's download folder");
        return why;
    };

    say("DOWNLOADING…");
    const fs::path archive = scratch / "download.zip";
    HttpRequest get;
    get.url = url;
    get.timeout = limits.timeout;
    get.maxBytes = limits.downloadBytes;
    // Bounds a transfer that keeps moving and so never meets the timeout: with the defaults, a
    // full 1 GiB at 16 KiB a second takes 65536 seconds, about 18 hours.
    get.minBytesPerSecond = limits.minBytesPerSecond;
    get.slowGrace = limits.slowGrace;
    get.file = archive;
    const HttpAnswer answer = httpGet(get);
    if (answer.error) return fail(failure(Kind::download, *answer.error));
    // An HTTP error page is a completed transfer, so without this test its body would be taken for
    // the archive.
    if (answer.status != 200)
        return fail(failure(Kind::download, "HTTP " + std::to_string(answer.status)));

    HttpRequest signatureGet;
    signatureGet.url = signatureUrl(url);
    signatureGet.timeout = limits.timeout;
    signatureGet.deadline = limits.signatureDeadline;
    // No file is set here: the signature is read from the answer's body in memory, so it gets a
    // small cap of 65536 bytes.
    signatureGet.maxBytes = 1 << 16;
    const HttpAnswer signature = httpGet(signatureGet);
    if (signature.error) return fail(failure(Kind::download, *signature.error));
    // Counts as notOurs and not as a failed download, because the archive did arrive but nothing
    // vouches for it.
    if (signature.status != 200)
        return fail(failure(Kind::notOurs,
                            "it has no signature (HTTP " + std::to_string(signature.status) + ")"));

    say("CHECKING…");
    // Nothing of the download is unpacked, let alone run, before its signature holds.
    if (auto checked = checkSignature(archive, signature.body, *key); !checked)
        return fail(failure(Kind::notOurs, checked.error()));
    const fs::path unpacked = scratch / "unpacked";
    if (auto done = unpackArchive(archive, unpacked, UnpackLimits{limits.unpackedBytes}); !done)
        return fail(failure(Kind::unpack, done.error()));
    auto app = checkUnpacked(unpacked, limits);
    if (!app) return fail(std::move(app).error());
    // On success the scratch folder stays, since the app lies inside it. Moving `hold` out keeps
    // it held after fetch returns.
    return FetchedUpdate{std::move(app).value(), scratch, std::move(hold)};
}

}  // namespace pathwright::kit
