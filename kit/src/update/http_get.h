// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace pathwright::kit {

/// How one GET went: the HTTP status (0 when no HTTP answer came), or the transfer's own error.
struct HttpAnswer {
    int status = 0;
    std::optional<std::string> error;
    std::string body;  ///< only when no file was given
};

struct HttpRequest {
    std::string url;
    std::chrono::milliseconds timeout{8000};  ///< without a byte for this long, the GET fails
    /// When above zero, the whole answer must be in within this long.
    std::chrono::milliseconds deadline{0};
    /// When above zero, a GET whose bytes came slower than this on average since it began fails,
    /// counted from `slowGrace` on.
    std::uint64_t minBytesPerSecond = 0;
    std::chrono::milliseconds slowGrace{30000};
    std::uint64_t maxBytes = std::uint64_t{1} << 30;
    std::optional<std::filesystem::path> file;  ///< write the body here rather than into `body`
    std::function<void(std::uint64_t got, std::uint64_t total)> progress;
};

/// "https" always, plain http only to 127.0.0.1 or localhost: the rule every address and every
/// redirect of an update must pass.
bool allowedAddress(const std::string& url);

/// One GET with no cached answer, our User-Agent and TLS checks on, following only redirects
/// that pass allowedAddress. Blocks the calling thread, which must not be the main thread of a
/// window; it needs a QCoreApplication.
HttpAnswer httpGet(const HttpRequest& request);

}  // namespace pathwright::kit
