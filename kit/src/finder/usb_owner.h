// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "finder/environment_roots.h"

namespace pathwright::kit {

/// What the USB bus says of the first Garmin on it, without talking to the unit.
struct UsbProbe {
    bool present = false;
    std::optional<std::string> productName;
    std::optional<int> productID;
    std::optional<std::string> serial;
    /// Tells one attachment from the next: a unit plugged in again gets a new value.
    std::optional<std::uint64_t> registryID;
    std::optional<std::int32_t> ownerPID;
    std::optional<std::string> ownerName;

    bool operator==(const UsbProbe&) const = default;

    /// One log line: "no Garmin on USB", or "Garmin on USB: " + the product and its holder.
    std::string summary() const;
};

/// How the USB owner reports problems: a plain error line, and an error logged once per topic
/// until its text changes (nothing clears the topic).
struct UsbOwnerLog {
    std::function<void(const std::string& line)> error;
    std::function<void(const std::string& topic, const std::optional<std::string>& text)>
        errorOnChange;

    /// Both to the app log.
    static UsbOwnerLog app();
};

/// Runs a task after a delay; the program runs it on a thread of its own, tests run it by hand.
using DelayedRun = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;

/// Is a Garmin on USB, who holds it, which programs may hold it, and asking one to quit.
class UsbOwner {
  public:
    /// The first Garmin (vendor 0x091E) among the USB devices of sysfs, in name order, and the
    /// process that holds its device node open.
    static UsbProbe probe(const EnvironmentRoots& roots, const UsbOwnerLog& log);
    /// The same on the roots of the environment, logging to the app log.
    static UsbProbe probe();

    /// Names of running programs that may hold a Garmin, without repeats, sorted.
    static std::vector<std::string> rivalsRunning(const EnvironmentRoots& roots);
    static std::vector<std::string> rivalsRunning();

    /// Asks the process to quit with SIGTERM through a pidfd, and once more 2.5 seconds later if
    /// it is still there. Returns at once. Ids of 1 and below and our own id are never signalled.
    static void quit(std::int32_t pid, const UsbOwnerLog& log, const DelayedRun& later);
    /// The same, with the second step on a thread of its own, logging to the app log.
    static void quit(std::int32_t pid);

    /// Reads an owner text "pid " + number + ", " + name into the pid and the name.
    static std::optional<std::pair<std::int32_t, std::string>> parse(std::string_view text);
};

}  // namespace pathwright::kit
