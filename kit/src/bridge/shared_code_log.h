// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "device/device_log.h"

namespace pathwright::kit {

/// The app side's log of failed core calls: a failure is written at its 1st, 2nd, 3rd, 100th,
/// 200th ... occurrence, counted per command and message.
class SharedCodeLog {
  public:
    SharedCodeLog() = delete;

    /// Sends the core's own lines, and the lines below, to `log`. Called once, first thing at
    /// start.
    static void start(DeviceLog log);

    /// Where the lines go; silent until start.
    static const DeviceLog& log();

    /// Logs "shared code: {command} failed[ ({n} times)]: {message}", rate-limited.
    static void failed(std::string_view command, const std::exception& error);

    /// Logs a recurring line as an error, rate-limited, with " ({n} times)" from the 100th on.
    static void repeated(std::string_view line);

    /// The message `failed` logs for an error.
    static std::string message(const std::exception& error);

  private:
    static std::optional<std::int64_t> counted(const std::string& key);
};

}  // namespace pathwright::kit
