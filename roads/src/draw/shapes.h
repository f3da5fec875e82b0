// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tile/rgn.h"

namespace pathwright::roads {

/// The objects of one subdivision, shared read-only between the cache and its callers.
struct Shapes {
    std::vector<RgnPoint> points;  ///< points, then indexed points
    std::vector<Polyline> lines;
    std::vector<Polyline> areas;
};

/// The memory estimate of one Shapes, counted the same way in and out of the cache.
uint64_t shapeCost(const Shapes& shapes);

/// Decoded subdivisions by (tile, subdivision), bounded by their estimated memory and emptied
/// least recently used first. Safe to use from several threads.
class ShapeCache {
  public:
    using Key = std::pair<size_t, size_t>;
    static constexpr uint64_t defaultLimit = 200ull * 1024 * 1024;

    explicit ShapeCache(uint64_t limit = defaultLimit) : limit_(limit) {}

    /// The cached shapes, now the most recently used; null when absent.
    std::shared_ptr<const Shapes> find(Key key);
    /// Adds or replaces an entry, then evicts from the least recently used end while over the
    /// limit, never the entry just added.
    void insert(Key key, std::shared_ptr<const Shapes> shapes);

    uint64_t bytes() const;
    size_t size() const;
    /// The keys held, least recently used first.
    std::vector<Key> keys() const;

  private:
    struct KeyHash {
        size_t operator()(const Key& key) const {
            return std::hash<uint64_t>()(uint64_t{key.first} << 32 ^ key.second);
        }
    };
    struct Entry {
        std::shared_ptr<const Shapes> shapes;
        uint64_t cost = 0;
        std::list<Key>::iterator place;
    };

    mutable std::mutex lock_;
    std::list<Key> order_;  ///< least recently used at the front
    std::unordered_map<Key, Entry, KeyHash> entries_;
    uint64_t bytes_ = 0;
    uint64_t limit_;
};

}  // namespace pathwright::roads
