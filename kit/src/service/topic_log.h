// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <string>

#include "device/device_log.h"

namespace pathwright::kit {

/// The device service's memory of the last text logged under each topic, so a diagnosis that
/// repeats on every poll reaches the log once. Used only on the service's thread.
class TopicLog {
  public:
    explicit TopicLog(DeviceLog log) : log_(std::move(log)) {}

    /// Logs each non-empty line of the text (as errors when `error`) unless the topic holds it.
    void logOnChange(const std::string& text, const std::string& topic, bool error = false);
    /// Forgets one topic, so its next text is logged whatever it is.
    void forget(const std::string& topic) { logged_.erase(topic); }
    void forgetAll() { logged_.clear(); }
    /// Where lines outside the memory go.
    const DeviceLog& log() const { return log_; }

  private:
    DeviceLog log_;
    std::map<std::string, std::string> logged_;
};

}  // namespace pathwright::kit
