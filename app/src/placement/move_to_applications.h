// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace pathwright::app {

/// The offer, before any window opens, to move a self-contained copy of the program into the
/// Applications folder.
class MoveToApplications {
  public:
    MoveToApplications() = delete;

    /// Where this copy runs from, for the log and the diagnostic header, home written "~".
    static std::string locationText();

    /// Makes the offer when there is one to make; returns when there is none, when the user
    /// declines or when the move fails. A plain executable (every build today) has none.
    static void offerIfNeeded();

    /// Whether this copy runs from a self-contained install folder that could be moved.
    static bool runsFromInstallFolder();
};

}  // namespace pathwright::app
