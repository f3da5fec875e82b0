// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace pathwright::kit {

/// At each launch: the crash reports of earlier runs not yet seen are summarised in the log, the
/// newest three of them, and the date up to which reports were seen is remembered.
class CrashReports {
  public:
    /// With nothing remembered, reports of this far back count as new.
    static constexpr std::chrono::seconds firstLookBack{1209600};

    /// Looks in AppFolders::diagnosticReports() and its "Retired" subfolder for files named
    /// "Pathwright*.ips" changed after the remembered date ("crashReportsSeenUntil").
    static void logNew();
};

}  // namespace pathwright::kit
