// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace pathwright::kit {

/// Catches what libmtp and libusb print on the process's standard error: a pipe takes the place
/// of descriptor 2, and a reader thread echoes every byte to the earlier standard error (dropped
/// when that cannot take them at once) and logs the lines that matter as notes with
/// "libmtp/libusb: " before them, each text at most once in ten minutes.
class LibraryLog {
  public:
    /// Starts the capture once; later calls do nothing. Sets LIBUSB_DEBUG=2 when it is unset.
    static void start();

    /// The same text is not logged again within this time of its last logging.
    static constexpr std::chrono::seconds repeatWindow{600};
    /// Bytes without a line feed beyond this are logged as one line.
    static constexpr std::size_t partialLineLimit = 2000;

    /// The repeat guard: admits a text when it was not admitted within the repeat window.
    class RepeatGuard {
      public:
        bool admit(const std::string& text, std::chrono::steady_clock::time_point now);

      private:
        std::map<std::string, std::chrono::steady_clock::time_point> lastSeen_;
    };

    /// The reader: reads `from` until it fails or ends, echoes each read to `echo` (when not
    /// negative) and hands every line, repaired as UTF-8, to `take`. Returns why it stopped: the
    /// system's text of the read's error, or "the pipe closed".
    static std::string read(int from, int echo, const std::function<void(std::string_view)>& take);
};

}  // namespace pathwright::kit
