// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

namespace pathwright::kit {

/// How code below the app state logs: a note for what went well, an error for what failed.
/// Both may be called from any thread, so the functions handed in must be safe for that.
class DeviceLog {
  public:
    using Line = std::function<void(const std::string&)>;

    /// A log whose lines go to the two functions; an empty function drops its lines.
    DeviceLog(Line note, Line error);

    /// A log that drops every line.
    static const DeviceLog& silent();

    /// Logs one line of what went well.
    void note(const std::string& line) const;
    /// Logs one line of what failed.
    void error(const std::string& line) const;

  private:
    Line note_;
    Line error_;
};

}  // namespace pathwright::kit
