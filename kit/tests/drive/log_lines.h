// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "device/device_log.h"

namespace pathwright::kit::testing {

/// Keeps every line a DeviceLog gets, for tests to look at.
struct LogLines {
    std::vector<std::string> notes;
    std::vector<std::string> errors;
    DeviceLog log{[this](const std::string& line) { notes.push_back(line); },
                  [this](const std::string& line) { errors.push_back(line); }};

    LogLines() = default;
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    /// Whether some note or error contains the text.
    bool noted(const std::string& part) const { return has(notes, part); }
    bool logged(const std::string& part) const { return has(errors, part); }

  private:
    static bool has(const std::vector<std::string>& lines, const std::string& part) {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
};

}  // namespace pathwright::kit::testing
