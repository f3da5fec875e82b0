// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace pathwright::testkit {

/// Collects the log lines of a library whose log takes one C sink for the process (the core's
/// `logging::setLog`, `pw_set_log`): every test of the binary shares this one capture, and
/// `take()` hands over and clears what arrived since the last call.
class LogCapture {
  public:
    struct Line {
        std::uint32_t level;
        std::string text;
    };
    using Sink = void (*)(std::uint32_t level, const char* text, std::size_t length);

    /// The capture, with its sink handed to `setSink`.
    static LogCapture& install(void (*setSink)(Sink));

    std::vector<Line> take();

  private:
    static LogCapture& instance();
    static void sink(std::uint32_t level, const char* text, std::size_t length);

    std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace pathwright::testkit
