// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "update/release.h"

namespace pathwright::kit {

/// One look at the version file: the line for the log, and the release to offer, if any.
struct UpdateCheck {
    std::string line;
    std::optional<Release> offer;
    bool failed = false;

    /// Asks the version file (blocking; never on a window's thread). A release newer than this
    /// copy is offered unless it is `postponed`.
    static UpdateCheck run(const std::optional<std::string>& postponed = std::nullopt);

    /// The setting (a flag) that turns the check at start and every hour on or off.
    static constexpr const char* settingKey = "checkForUpdates";
    /// The setting that holds the version file's address, in place of the build's.
    static constexpr const char* addressKey = "updateVersionUrl";
    /// Whether a copy checks on its own at start and every hour: as the user set it, else only
    /// a copy that can replace itself (an app folder), since a packaged copy or a build tree is
    /// updated otherwise and is to call no server unasked.
    static bool checksOnItsOwn(std::optional<bool> setting, bool appFolder) {
        return setting.value_or(appFolder);
    }
};

/// The links an update opens.
class UpdateDownload {
  public:
    UpdateDownload() = delete;

    /// A link to one of the product's own hosts carries the running version as its one "from"
    /// item; any other link stays as it is.
    static std::string url(const std::string& link, const std::string& version);
    /// What the browser may open: the link when it passes the address rule (so a file: or
    /// other link cannot start a program), else the product's site.
    static std::string forBrowser(const std::optional<std::string>& link,
                                  const std::string& version);
};

}  // namespace pathwright::kit
