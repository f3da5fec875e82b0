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

struct Seen {
    std::mutex mutex;
    std::map<std::string, std::uint64_t, std::less<>> counts;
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

void errorRepeated(std::string_view text) {
    try {
        std::uint64_t count = 0;
        {
            Seen& table = seen();
            std::lock_guard lock(table.mutex);
            // Bounded: a run that meets very many different texts starts counting afresh.
            if (table.counts.size() > 1000) table.counts.clear();
            auto found = table.counts.find(text);
            if (found == table.counts.end())
                found = table.counts.emplace(std::string(text), 0).first;
            count = ++found->second;
        }
        if (count <= 3) {
            error(text);
        } else if (count % 100 == 0) {
            error(std::string(text) + " (" + std::to_string(count) + " times)");
        }
    } catch (...) {
        // Logging never fails towards its caller; a line lost for want of memory is acceptable.
    }
}

}  // namespace pathwright::core::logging
