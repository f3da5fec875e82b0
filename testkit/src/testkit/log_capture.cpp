// SPDX-License-Identifier: GPL-3.0-or-later
#include "testkit/log_capture.h"

#include <utility>

namespace pathwright::testkit {

// Gathers log lines in one process-wide object, created on first use. The sink is a plain function
// pointer without state, so it finds the object through instance(), and one mutex covers both
// adding and taking lines.
LogCapture& LogCapture::instance() {
    static LogCapture capture;
    return capture;
}

LogCapture& LogCapture::install(void (*setSink)(Sink)) {
    setSink(&LogCapture::sink);
    return instance();
}

std::vector<LogCapture::Line> LogCapture::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
}

void LogCapture::sink(std::uint32_t level, const char* text, std::size_t length) {
    LogCapture& capture = instance();
    std::lock_guard lock(capture.mutex_);
    capture.lines_.push_back({level, std::string(text, length)});
}

}  // namespace pathwright::testkit
