// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace pathwright::kit {
class Settings;
}

namespace pathwright::app {

/// The offer, before any window opens, to move an app folder started from anywhere else into
/// the per-user programs folder (~/.local/opt), where it finds itself again and replaces itself
/// on update. The Debian package's copy and a build tree are no app folder and are offered
/// nothing.
class MoveToApplications {
  public:
    MoveToApplications() = delete;

    /// The setting that stops the offer for good.
    static constexpr const char* dontAskKey = "moveToApplicationsDontAsk";
    /// The app folder's name in the programs folder.
    static constexpr const char* appName = "Pathwright.app";

    /// Where this copy runs from, for the log and the diagnostic header, home written "~".
    static std::string locationText();

    /// Whether this copy runs as an app folder, the one kind that can be moved.
    static bool runsFromInstallFolder();

    /// ~/.local/opt under the home folder.
    static std::filesystem::path destinationFolder(const std::filesystem::path& home);

    /// Another running copy of ours, as the alert names it.
    struct OtherCopy {
        pid_t pid = 0;
        std::optional<std::string> version;
    };

    /// What the alert offers, and what the user answered.
    struct Alert {
        std::string message;
        std::string informative;
        std::string firstButton;  ///< the second is "Not Now"
    };
    struct Answer {
        bool first = false;    ///< the first button, not "Not Now"
        bool dontAsk = false;  ///< "Don't ask again" ticked
    };

    /// The outside of the offer; system() is the program's, a test makes its own.
    struct World {
        std::filesystem::path home;
        kit::Settings* settings = nullptr;
        std::function<std::optional<std::filesystem::path>()> runningApp;
        std::function<std::vector<OtherCopy>()> others;
        std::function<Answer(const Alert&)> ask;
        /// A modal alert with one button; returns when it is dismissed.
        std::function<void(const std::string& message, const std::string& informative)> tell;
        std::function<void(pid_t)> askToQuit;
        std::function<bool(pid_t)> running;
        /// Waits a step while other copies quit.
        std::function<void(std::chrono::milliseconds)> wait;
        std::chrono::milliseconds quitWait = std::chrono::seconds(15);
        std::function<base::Result<void, std::string>(const std::filesystem::path& app)> reopen;
        /// Ends the process with the status.
        std::function<void(int status)> exit;
        /// Folders whose copies stay after a move: removable disks' mount roots.
        std::vector<std::filesystem::path> keepUnder;

        static World system();
    };

    /// Makes the offer when there is one to make; returns when there is none, when the user
    /// declines or when the move fails, and ends the process after a move or when another copy
    /// does not quit.
    static void offerIfNeeded();
    static void offerIfNeeded(const World& world);

    /// Puts a copy of `running` at `target` (one there goes to the Trash), then the copy at
    /// `running` to the Trash unless it lies under `keepUnder`; the error when the copy could not
    /// be put in place.
    static base::Result<void, std::string> move(
        const std::filesystem::path& running, const std::filesystem::path& target,
        const std::vector<std::filesystem::path>& keepUnder);
};

}  // namespace pathwright::app
