#pragma once

// A hash index from small keys to 32-bit numbers for the routing graph's lookups: open
// addressing with linear probing in one table, so an entry costs no allocation of its own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pathwright::roads {

/// Spreads the bits of a 64-bit key over the whole word (splitmix64's finaliser).
inline uint64_t spreadBits(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

/// Keys are compared with ==; `Hash` gives a well-spread 64-bit hash of a key.
template <typename Key, typename Hash>
class FlatIndex {
  public:
    size_t size() const { return count_; }

    /// Makes room for `more` entries beyond those held, so they go in without a rehash.
    void reserve(size_t more) {
        size_t want = 16;
        while (want < (count_ + more) * 2) want *= 2;
        if (want > slots_.size()) rehash(want);
    }

    std::optional<uint32_t> find(const Key& key) const {
        if (slots_.empty()) return std::nullopt;
        for (size_t at = slotOf(key);; at = (at + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[at];
            if (!slot.used) return std::nullopt;
            if (slot.key == key) return slot.value;
        }
    }

    /// The value held for the key, or `value` stored for it; true when it was stored.
    std::pair<uint32_t, bool> tryEmplace(const Key& key, uint32_t value) {
        if ((count_ + 1) * 2 > slots_.size()) rehash(slots_.empty() ? 16 : slots_.size() * 2);
        for (size_t at = slotOf(key);; at = (at + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[at];
            if (!slot.used) {
                slot = Slot{key, value, true};
                ++count_;
                return {value, true};
            }
            if (slot.key == key) return {slot.value, false};
        }
    }

  private:
    struct Slot {
        Key key{};
        uint32_t value = 0;
        bool used = false;
    };

    size_t slotOf(const Key& key) const {
        return static_cast<size_t>(Hash()(key)) & (slots_.size() - 1);
    }
    void rehash(size_t capacity) {
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (!slot.used) continue;
            size_t at = slotOf(slot.key);
            while (slots_[at].used) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

}  // namespace pathwright::roads
