// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/log_hook.h"

#include <atomic>
#include <string>

#include "logging/logging.h"

namespace pathwright::bridge::logging {

namespace {

std::atomic<pw_log_function> app{nullptr};

}  // namespace

void setApp(pw_log_function log) noexcept {
    if (log == nullptr) return;
    pw_log_function empty = nullptr;
    app.compare_exchange_strong(empty, log, std::memory_order_acq_rel);
}

void write(std::uint32_t level, const char* text, std::size_t length) noexcept {
    const pw_log_function to = app.load(std::memory_order_acquire);
    if (to == nullptr) return;
    try {
        std::string line;
        line.reserve(length);
        for (std::size_t i = 0; i < length; ++i) {
            if (text[i] != '\0') line.push_back(text[i]);
        }
        to(static_cast<std::int32_t>(level), line.c_str());
    } catch (...) {
        // A line that cannot be copied is lost; logging never fails towards its caller.
    }
}

}  // namespace pathwright::bridge::logging
