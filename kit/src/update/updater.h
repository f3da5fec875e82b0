// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "update/signature.h"

namespace pathwright::kit {

/// Why an update in place stopped; description() is the sentence for the log.
struct UpdateFailure {
    enum class Kind { download, unpack, notOurs, notNewer, stranded };
    Kind kind = Kind::download;
    std::string text;

    std::string description() const;
};

/// A checked new copy: the app folder inside `scratch`, which the caller removes when done.
/// While any copy of `hold` lives, the scratch folder is held, so no sweep takes it.
struct FetchedUpdate {
    std::filesystem::path app;
    std::filesystem::path scratch;
    std::shared_ptr<const int> hold;
};

/// What an app folder's Info.json says of the copy it holds.
struct AppInfo {
    std::string identifier;
    std::string version;
    std::string architecture;

    /// Nothing when the folder has no readable Info.json with an identifier.
    static std::optional<AppInfo> read(const std::filesystem::path& app);
};

/// Fetches, checks and unpacks a new version of the program for an update in place.
class Updater {
  public:
    Updater() = delete;

    /// The identifier every copy of ours carries in its Info.json.
    static constexpr std::string_view identifier = "com.pathwright.mac";

    struct Limits {
        /// Without a byte for this long, a transfer fails.
        std::chrono::milliseconds timeout = std::chrono::seconds(60);
        /// The archive must come at this many bytes a second on average, counted after the
        /// grace; so a server that trickles cannot hold an update for ever.
        std::uint64_t minBytesPerSecond = 16 << 10;
        std::chrono::milliseconds slowGrace = std::chrono::seconds(30);
        /// The signature, a few hundred bytes, must be in within this.
        std::chrono::milliseconds signatureDeadline = std::chrono::seconds(20);
        std::uint64_t downloadBytes = std::uint64_t{1} << 30;
        std::uint64_t unpackedBytes = std::uint64_t{2} << 30;
        std::chrono::milliseconds startTime = std::chrono::seconds(10);
    };

    /// Downloads the archive and its minisign signature into a scratch folder of the cache,
    /// checks the signature against the trusted key, unpacks it, and checks that its first app
    /// folder is ours, for this architecture, newer, and starts. `progress` hears
    /// "DOWNLOADING…" and "CHECKING…", from the calling thread. Blocks; never on a window's
    /// thread. On failure nothing of it is left.
    static base::Result<FetchedUpdate, UpdateFailure> fetch(
        const std::string& url, const std::function<void(const std::string&)>& progress,
        const Limits& limits);
    static base::Result<FetchedUpdate, UpdateFailure> fetch(
        const std::string& url, const std::function<void(const std::string&)>& progress) {
        return fetch(url, progress, Limits());
    }

    /// Why the running copy cannot replace itself, in a few words; nothing when it can.
    static std::optional<std::string> cannotReplaceReason();
    /// The same for a program at `executable`; `probe` tells whether its folder can trade two
    /// copies in one step.
    static std::optional<std::string> cannotReplaceReason(
        const std::filesystem::path& executable,
        const std::function<std::optional<std::string>(const std::filesystem::path&)>& probe);

    /// The key updates must be signed with: the setting updatePublicKey, else the one built in.
    static std::optional<SigningKey> trustedKey();
    /// The trusted key's id, the one thing two copies of ours must share.
    static std::optional<std::string> teamIdentifier();

    /// The app folder (…/Pathwright.app) the running program lies in, or nothing.
    static std::optional<std::filesystem::path> runningApp();
    /// The app folder of a program at `executable` (its bin/ inside a folder ending ".app").
    static std::optional<std::filesystem::path> appOf(const std::filesystem::path& executable);
    /// The architecture this copy was built for, as Info.json writes it.
    static std::string architecture();
    /// $XDG_CACHE_HOME/pathwright, where scratch folders go.
    static std::filesystem::path scratchRoot();
    /// The name every scratch folder of a download begins with.
    static constexpr std::string_view scratchPrefix = "Pathwright-update-";
    /// Removes the scratch folders of downloads that no living process holds: what a killed
    /// update left. Runs at start and before each download.
    static void sweepScratch();
};

}  // namespace pathwright::kit
