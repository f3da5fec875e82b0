#include "logging/roads_log.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace pathwright::roads::logging {
namespace {

constexpr std::uint32_t kNote = 0;
constexpr std::uint32_t kError = 1;

std::atomic<Sink> sink{nullptr};

void write(std::uint32_t level, std::string_view text) noexcept {
    const Sink to = sink.load(std::memory_order_acquire);
    if (to != nullptr) to(level, text.data(), text.size());
}

struct Kinds {
    std::mutex mutex;
    std::map<std::string, std::uint64_t, std::less<>> counts;
};

Kinds& kinds() {
    static Kinds table;
    return table;
}

}  // namespace

void setLog(Sink to) {
    if (to == nullptr) return;
    Sink empty = nullptr;
    sink.compare_exchange_strong(empty, to, std::memory_order_acq_rel);
}

void note(std::string_view text) { write(kNote, text); }

void error(std::string_view text) { write(kError, text); }

void errorOfKind(std::string_view kind, std::string_view message) {
    try {
        std::uint64_t count = 0;
        {
            Kinds& table = kinds();
            std::lock_guard lock(table.mutex);
            // Kinds are few and fixed; the bound only guards against a caller that makes them up.
            if (table.counts.size() > 1000) table.counts.clear();
            auto found = table.counts.find(kind);
            if (found == table.counts.end())
                found = table.counts.emplace(std::string(kind), 0).first;
            count = ++found->second;
        }
        if (count <= 3) {
            error(message);
        } else if (count % 100 == 0) {
            error(std::string(message) + " (" + std::to_string(count) + " like it)");
        }
    } catch (...) {
        // A log line lost for want of memory must not cost the caller its tile.
    }
}

}  // namespace pathwright::roads::logging
