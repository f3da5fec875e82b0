// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pathwright::kit {

/// Where a running app folder lies, answered from its path alone: in a folder for programs, on
/// another volume, and the path as the log writes it, with the home folder as "~".
class AppLocation {
  public:
    AppLocation() = delete;

    /// True under /Applications/, /opt/, /usr/, or the home folder's Applications/ or .local/opt/.
    static bool isInApplications(std::string_view path, std::string_view home);
    /// True when the path, as given, holds "/AppTranslocation/".
    static bool isTranslocated(std::string_view path);
    /// True under /Volumes/, /media/, /run/media/ or /mnt/.
    static bool isOnAnotherVolume(std::string_view path);
    /// The running path (or the one it was opened from, when given) with the home folder
    /// shortened, and a remark when the system ran a hidden copy.
    static std::string logText(std::string_view running, const std::optional<std::string>& original,
                               std::string_view home);
    /// The path with "~" expanded, "." and ".." parts and repeated or trailing slashes gone.
    static std::string standard(std::string_view path);
    /// The standardised path with the home folder written as "~".
    static std::string shorten(std::string_view path, std::string_view home);
};

}  // namespace pathwright::kit
