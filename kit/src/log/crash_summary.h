// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pathwright::kit {

/// One line about a crash report: time, version, signal, cause, the program's own words and the
/// first frames of the crashed thread.
class CrashSummary {
  public:
    /// The summary of a report (a header line of JSON, a line feed, the JSON body), or nothing
    /// when the text is not in that form. A report holding none of the known keys gives "".
    static std::optional<std::string> summary(std::string_view report);
};

}  // namespace pathwright::kit
