// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace pathwright::kit {

/// Our own handler of the fatal signals SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL. It writes a
/// report into AppFolders::diagnosticReports() as "Pathwright-<UTC time>.ips": a line of JSON
/// (the header: time stamp, version) and the JSON body (signal, cause, the images loaded and the
/// crashed thread's frames), which CrashReports reads at the next start. The handler itself only
/// uses async-signal-safe calls; then the signal takes its default course.
class CrashHandler {
  public:
    /// Installs the handler once (later calls do nothing). Everything the handler needs, the
    /// report folder and the table of loaded images among it, is prepared here.
    static void install();

    /// The folder reports are written to, as fixed by install(); empty before it.
    static std::filesystem::path folder();
};

}  // namespace pathwright::kit
