// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging/logging.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace pathwright::core::logging {

namespace {

std::atomic<Sink> sink{nullptr};

void write(std::uint32_t level, std::string_view text) noexcept {
    const Sink to = sink.load(std::memory_order_acquire);
    if (to != nullptr) to(level, text.data(), text.size());
}

using Counts = std::map<std::string, std::uint64_t, std::less<>>;

// Texts and kinds are counted apart, so a kind never shares its count with a text.
struct Seen {
    std::mutex mutex;
    Counts texts;
    Counts kinds;
};

Seen& seen() {
    static Seen table;
    return table;
}

}  // namespace

void setLog(Sink to) {
    if (to == nullptr) return;
    Sink empty = nullptr;
    sink.compare_exchange_strong(empty, to, std::memory_order_acq_rel);
}

void note(std::string_view text) { write(noteLevel, text); }

void error(std::string_view text) { write(errorLevel, text); }

namespace {

// Counts by key rather than by text, so one kind of fault with changing details still thins out.
void counted(Counts Seen::*counts, std::string_view key, std::string_view message,
             std::string_view suffix) {
    try {
        std::uint64_t count = 0;
        {
            Seen& table = seen();
            std::lock_guard lock(table.mutex);
            // Bounded: a run that meets very many different keys starts counting afresh.
            Counts& seenBefore = table.*counts;
            if (seenBefore.size() > 1000) seenBefore.clear();
            auto found = seenBefore.find(key);
            if (found == seenBefore.end()) found = seenBefore.emplace(std::string(key), 0).first;
            count = ++found->second;
        }
        if (count <= 3) {
            error(message);
        } else if (count % 100 == 0) {
            error(std::string(message) + " (" + std::to_string(count) + " " + std::string(suffix) +
                  ")");
        }
    } catch (...) {
        // Logging never fails towards its caller; a line lost for want of memory is acceptable.
    }
}

}  // namespace

void errorRepeated(std::string_view text) { counted(&Seen::texts, text, text, "times"); }

void errorOfKind(std::string_view kind, std::string_view message) {
    counted(&Seen::kinds, kind, message, "like it");
}

}  // namespace pathwright::core::logging
