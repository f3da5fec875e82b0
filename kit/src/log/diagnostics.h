// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "log/machine_facts.h"

namespace pathwright::kit {

/// The facts around a log that support needs: which build, on which computer and system, in
/// which locale, from where, with which GPS last, and where the log file lies.
class Diagnostics {
  public:
    /// The version, then " (build N)" when the build recorded a number.
    static std::string versionText();
    /// The build date in UTC to the second, or "not recorded".
    static std::string builtText();
    /// The distribution and the kernel, such as "Debian GNU/Linux 12 (bookworm), kernel 6.1.0".
    static std::string systemText();
    /// The maker and model ("unknown computer" when DMI has neither), the processor when known,
    /// and the architecture, joined with ", ".
    static std::string machineText();
    /// The locale, the first three preferred languages and the time zone.
    static std::string localeText();

    /// Six lines without a line feed after the last: build, system, locale, where the program
    /// runs from, the last GPS seen and the log file.
    static std::string header();

    /// Writes the launch lines into the log as notes: the banner, then the facts.
    static void logLaunch();
    /// The launch's first line, "---- Pathwright for Linux <version> starting; built <date>",
    /// which reads nothing of the system and so can go first, before the window is made.
    static void logBanner();
    /// The launch lines after the banner, which read /proc and /sys.
    static void logLaunchFacts();

    /// Where the facts come from; the default reads the system. Tests hand in their own.
    static void useFacts(std::function<MachineFacts()> facts);
    /// Which running programs may hold the GPS; the default asks UsbOwner.
    static void useRivals(std::function<std::vector<std::string>()> rivals);
};

}  // namespace pathwright::kit
