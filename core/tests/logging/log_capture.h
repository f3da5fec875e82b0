#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "logging/logging.h"

namespace pathwright::core::testing {

/// Collects the core's log lines for a test. The sink can be set once per process, so every test
/// of the binary shares this one; `take()` hands over and clears what arrived since the last call.
class LogCapture {
  public:
    struct Line {
        std::uint32_t level;
        std::string text;
    };

    static LogCapture& install() {
        static LogCapture capture;
        logging::setLog(&LogCapture::sink);
        return capture;
    }

    std::vector<Line> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }

  private:
    static void sink(std::uint32_t level, const char* text, std::size_t length) {
        LogCapture& capture = install();
        std::lock_guard lock(capture.mutex_);
        capture.lines_.push_back({level, std::string(text, length)});
    }

    std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace pathwright::core::testing
