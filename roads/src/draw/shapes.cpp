// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/shapes.h"

namespace pathwright::roads {

// Keeps decoded subdivisions in a cache bounded by an estimate of their memory. A list holds the
// order of use and a map holds the entries, each with an iterator to its list node, so both must
// change together under the lock. The estimate is a fixed formula: two points and one line of ten
// points cost 64 + 48 + 48 + 80 = 240.
uint64_t shapeCost(const Shapes& shapes) {
    uint64_t cost = 64 + 24 * uint64_t{shapes.points.size()};
    for (const auto* group : {&shapes.lines, &shapes.areas})
        for (const Polyline& shape : *group) cost += 48 + 8 * uint64_t{shape.points.size()};
    return cost;
}

std::shared_ptr<const Shapes> ShapeCache::find(Key key) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = entries_.find(key);
    if (found == entries_.end()) return nullptr;
    // splice moves the node without invalidating iterators, so the entry's place stays right.
    order_.splice(order_.end(), order_, found->second.place);
    return found->second.shapes;
}

void ShapeCache::insert(Key key, std::shared_ptr<const Shapes> shapes) {
    std::lock_guard<std::mutex> hold(lock_);
    const uint64_t cost = shapeCost(*shapes);
    bytes_ += cost;
    const auto found = entries_.find(key);
    if (found != entries_.end()) {
        // Another thread decoded it meanwhile: keep its place in the order, count it once.
        bytes_ -= found->second.cost;
        found->second.shapes = std::move(shapes);
        found->second.cost = cost;
    } else {
        order_.push_back(key);
        entries_.emplace(key, Entry{std::move(shapes), cost, std::prev(order_.end())});
    }
    // A single entry over the limit stays, so the loop ends with at least one key.
    while (bytes_ > limit_ && order_.size() > 1) {
        auto victim = order_.begin();
        // A replaced entry keeps its old place and may be at the front; more than one key is left,
        // so a next one exists.
        if (*victim == key) ++victim;
        // Looked up before the erase, which destroys the key that victim points to. Callers still
        // holding the shapes keep them alive.
        const auto gone = entries_.find(*victim);
        order_.erase(victim);
        bytes_ -= gone->second.cost;
        entries_.erase(gone);
    }
}

uint64_t ShapeCache::bytes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return bytes_;
}

size_t ShapeCache::size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_.size();
}

std::vector<ShapeCache::Key> ShapeCache::keys() const {
    std::lock_guard<std::mutex> hold(lock_);
    return {order_.begin(), order_.end()};
}

}  // namespace pathwright::roads
