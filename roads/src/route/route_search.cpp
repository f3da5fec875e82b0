// SPDX-License-Identifier: GPL-3.0-or-later
// The A* search over directed lines.
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_map>

#include "route/routing_graph.h"

namespace pathwright::roads {
namespace {

constexpr float kTopSpeedMs = 35.555557f;              // 128 km/h
constexpr double kTopSpeedMsWide = 35.55555555555556;  // the same, for the estimate

float costOf(float metres, const RoadLine& line, CostRule rule) {
    if (rule == CostRule::shortest) return metres / kTopSpeedMs;
    return metres / (line.speedKmh() / 3.6f);
}

float secondsOn(float metres, const RoadLine& line) { return metres / (line.speedKmh() / 3.6f); }

}  // namespace

// The search's own records; named, as the scratch a map keeps holds them.
namespace search {

// A state's line and direction are its number's: line × 2, plus 1 when forward; a state on a
// road closed to through traffic that the route has left a through road for, to arrive, is
// numbered past all those, by twice the number of lines.
constexpr uint32_t kNoState = 0xFFFFFFFFu;

struct Reached {
    double cost = 0;               // its estimate is its node's, which the search keeps by node
    uint32_t previous = kNoState;  // state, or none for a start state
    uint32_t node = 0;
};

// The states met by one search, by state number. State numbers are dense (two per line), so
// a record sits at its number's place in one table and no lookup probes; a stamp per slot says
// which search wrote it, so emptying the table between searches costs nothing. Kept between
// searches, the table grows with the graph only.
class ReachedMap {
  public:
    /// Empties the table for a search of `states` states.
    void clear(size_t states) {
        if (capacity_ < states) {
            // A large table is mapped, so its pages come zeroed when first touched and a short
            // search on a large graph touches only the pages of its own states; calloc would
            // zero the whole of a block it took from the heap again. Zero stamps mark every
            // slot empty.
            if (states > SIZE_MAX / sizeof(Slot)) throw std::bad_alloc();
            const size_t bytes = states * sizeof(Slot);
            void* grown = nullptr;
            if (bytes >= kMappedBytes) {
                grown = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                             -1, 0);
                if (grown == MAP_FAILED) throw std::bad_alloc();
            } else {
                grown = std::calloc(states, sizeof(Slot));
                if (grown == nullptr) throw std::bad_alloc();
            }
            slots_ = std::unique_ptr<Slot[], Freed>(static_cast<Slot*>(grown),
                                                    Freed{bytes >= kMappedBytes ? bytes : 0});
            capacity_ = states;
        }
        if (++stamp_ == 0) {
            // The stamp wrapped: old slots could pass for this search's.
            for (size_t k = 0; k < capacity_; ++k) slots_[k].stamp = slots_[k].expanded = 0;
            stamp_ = 1;
        }
    }
    Reached* find(uint64_t state) {
        if (state >= capacity_) return nullptr;
        Slot& slot = slots_[state];
        return slot.stamp == stamp_ ? &slot.value : nullptr;
    }
    /// Whether this search has gone on from the state already.
    bool expanded(uint64_t state) const {
        return state < capacity_ && slots_[state].stamp == stamp_ &&
               slots_[state].expanded == stamp_;
    }
    void markExpanded(uint64_t state) {
        if (state < capacity_) slots_[state].expanded = stamp_;
    }
    const Reached& at(uint64_t state) {
        Reached* found = find(state);
        expect(found != nullptr, "a state without a record");
        return *found;
    }
    /// The record of the state, made empty when there is none; true when it was made.
    std::pair<Reached*, bool> tryEmplace(uint64_t state) {
        expect(state < capacity_, "a state outside the search's table");
        Slot& slot = slots_[state];
        if (slot.stamp == stamp_) return {&slot.value, false};
        slot.stamp = stamp_;
        slot.value = Reached{};
        return {&slot.value, true};
    }

  private:
    struct Slot {
        Reached value;
        uint32_t stamp = 0;
        uint32_t expanded = 0;  // the stamp of the search that went on from it
    };
    static_assert(std::is_trivially_copyable_v<Slot>, "slots live in zeroed memory");
    static constexpr size_t kMappedBytes = size_t{64} << 10;
    struct Freed {
        size_t mapped;  // the bytes mapped, or 0 for calloc's
        void operator()(Slot* slots) const {
            if (mapped != 0)
                munmap(slots, mapped);
            else
                std::free(slots);
        }
    };

    std::unique_ptr<Slot[], Freed> slots_;
    size_t capacity_ = 0;
    uint32_t stamp_ = 0;
};

// Entries of one key are taken by the order of their states' lines (stateOrder), above their
// numbers, which follow the order the lines were made in.
struct HeapEntry {
    uint64_t key;
    uint64_t tie;  // the state's order above, its number below
    uint64_t state() const { return tie & 0xFFFFFFFFu; }
    // The two words compared as one number, key above: without a branch on which decides.
    bool operator<(const HeapEntry& other) const { return wide(*this) < wide(other); }
    __extension__ using Wide = unsigned __int128;
    static Wide wide(const HeapEntry& e) { return Wide{e.key} << 64 | e.tie; }
};

// The open states, least (key, tie) first: a heap of four children per entry, shallower than
// a binary one, so a pop reads fewer far-apart entries. Entries are wholly ordered, so the pops
// come in the one order any heap gives.
class OpenHeap {
  public:
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    void push(HeapEntry entry) {
        size_t at = entries_.size();
        entries_.push_back(entry);
        while (at > 0) {
            const size_t parent = (at - 1) / 4;
            if (!(entry < entries_[parent])) break;
            entries_[at] = entries_[parent];
            at = parent;
        }
        entries_[at] = entry;
    }
    HeapEntry pop() {
        const HeapEntry top = entries_.front();
        const HeapEntry last = entries_.back();
        entries_.pop_back();
        const size_t n = entries_.size();
        if (n == 0) return top;
        size_t at = 0;
        for (;;) {
            const size_t child = at * 4 + 1;
            if (child >= n) break;
            size_t least = child;
            if (child + 4 <= n) {
                // All four children, the usual case, in a fixed number of steps.
                const size_t lower = entries_[child + 1] < entries_[child] ? child + 1 : child;
                const size_t upper =
                    entries_[child + 3] < entries_[child + 2] ? child + 3 : child + 2;
                least = entries_[upper] < entries_[lower] ? upper : lower;
            } else {
                for (size_t c = child + 1; c < n; ++c)
                    if (entries_[c] < entries_[least]) least = c;
            }
            if (!(entries_[least] < last)) break;
            entries_[at] = entries_[least];
            at = least;
        }
        entries_[at] = last;
        return top;
    }

  private:
    std::vector<HeapEntry> entries_;
};

}  // namespace search

struct RouteScratch::Parts {
    search::ReachedMap reached;
    search::OpenHeap heap;
    // What the expansion reads of each line, side by side: lines are never changed once made,
    // so the entries of the lines added since the last search are all that is ever appended.
    struct LineCost {
        float length;
        uint8_t speedClass;
        bool open;
        bool loop;
        bool arriving;   ///< closed to through traffic: only at a route's start or end
        uint32_t order;  ///< from the line's lineOrder
    };
    std::vector<LineCost> lineCosts;
    // Each node's estimate, worked out once per search: a stamp per node says which search
    // wrote it.
    std::vector<double> estimates;
    std::vector<uint32_t> estimateStamps;
    uint32_t stamp = 0;
    const RoutingGraph* costsOf = nullptr;  // the graph lineCosts describe
    // A bit per node: set where some turn restriction turns there. Most nodes have none, and a
    // clear bit spares the search its look-ups in the turn tables.
    std::vector<uint64_t> turnVias;
};

RouteScratch::RouteScratch() : parts_(std::make_unique<Parts>()) {}
RouteScratch::~RouteScratch() = default;
RouteScratch::RouteScratch(RouteScratch&&) noexcept = default;
RouteScratch& RouteScratch::operator=(RouteScratch&&) noexcept = default;

std::optional<FoundRoute> RoutingGraph::route(const Snap& from, const Snap& to,
                                              CostRule rule) const {
    RouteScratch scratch;
    return route(from, to, rule, scratch);
}

std::optional<FoundRoute> RoutingGraph::route(const Snap& from, const Snap& to, CostRule rule,
                                              RouteScratch& scratch) const {
    bool fenced = false;
    return route(from, to, rule, scratch, nullptr, fenced);
}

std::optional<FoundRoute> RoutingGraph::route(const Snap& from, const Snap& to, CostRule rule,
                                              RouteScratch& scratch, const std::vector<bool>* fence,
                                              bool& fenced) const {
    fenced = false;
    expect(from.line < lines.size() && to.line < lines.size(), "a snap outside the graph");
    // State numbers, two per line, must stay below the none mark of 32 bits.
    expect(lines.size() < search::kNoState / 4, "a graph of more lines than a search can number");
    const uint32_t b = from.line, e = to.line;
    const RoadLine& lineB = lines[b];
    const RoadLine& lineE = lines[e];
    const float a = from.along, v = to.along;

    auto& parts = *scratch.parts_;
    if (parts.estimates.size() < positions.size()) {
        parts.estimates.resize(positions.size());
        parts.estimateStamps.resize(positions.size(), 0);
    }
    if (++parts.stamp == 0) {
        // The stamp wrapped: old entries could pass for this search's.
        std::fill(parts.estimateStamps.begin(), parts.estimateStamps.end(), 0);
        parts.stamp = 1;
    }
    auto estimate = [&](uint32_t node) {
        if (parts.estimateStamps[node] != parts.stamp) {
            parts.estimates[node] = flatMetres(positions[node], to.position) / kTopSpeedMsWide;
            parts.estimateStamps[node] = parts.stamp;
        }
        return parts.estimates[node];
    };
    auto keyOf = [](double cost) {
        const double ms = cost * 1000.0;
        return ms <= 0 ? uint64_t{0} : static_cast<uint64_t>(std::min(ms, 1.8e19));
    };

    using search::HeapEntry;
    using search::kNoState;
    using search::Reached;
    search::ReachedMap& reached = scratch.parts_->reached;
    // The states of the roads closed to through traffic past a through road, above the others:
    // most searches meet none, so that half of the table is never touched.
    const uint64_t arrivals = uint64_t{lines.size()} * 2;
    reached.clear(lines.size() * 4);
    auto lineOf = [arrivals](uint64_t state) {
        return static_cast<uint32_t>((state >= arrivals ? state - arrivals : state) >> 1);
    };
    auto& lineCosts = scratch.parts_->lineCosts;
    if (scratch.parts_->costsOf != this || lineCosts.size() > lines.size()) {
        lineCosts.clear();
        scratch.parts_->costsOf = this;
    }
    lineCosts.reserve(lines.size());
    for (size_t k = lineCosts.size(); k < lines.size(); ++k) {
        const RoadLine& l = lines[k];
        lineCosts.push_back({l.length(), static_cast<uint8_t>(l.speedClass), l.open(),
                             l.start == l.end, !l.through(),
                             static_cast<uint32_t>(lineOrder(static_cast<uint32_t>(k)))});
    }
    // A state's place among those of equal cost: its line's order, told apart by direction and
    // by arriving.
    auto orderOf = [arrivals](uint32_t lineOrder, uint64_t state) {
        return lineOrder ^ ((state & 1) != 0 ? 0x9E3779B9u : 0u) ^
               (state >= arrivals ? 0x85EBCA6Bu : 0u);
    };
    auto stateOrder = [&](uint64_t state) {
        return orderOf(lineCosts[lineOf(state)].order, state);
    };
    auto heapEntry = [&](double cost, uint64_t state, uint32_t order) {
        return HeapEntry{keyOf(cost), uint64_t{order} << 32 | state};
    };
    search::OpenHeap& heap = scratch.parts_->heap;
    heap.clear();
    auto push = [&heap](HeapEntry entry) { heap.push(entry); };

    // Made anew for each search, as restrictions come with the tiles added between searches.
    std::vector<uint64_t>& turnVias = parts.turnVias;
    const bool anyTurnBans = !turnBans.empty() || !chainBans.empty();
    if (anyTurnBans) {
        turnVias.assign(positions.size() / 64 + 1, 0);
        auto mark = [&](uint32_t via) {
            if (via / 64 < turnVias.size()) turnVias[via / 64] |= uint64_t{1} << (via % 64);
        };
        for (const auto& ban : turnBans) mark(ban.first.via);
        for (const auto& ban : chainBans) mark(ban.first.via);
    }
    // Whether a restriction may turn at the node; a node beyond the bits is looked up.
    auto turnsAt = [&](uint32_t via) {
        return anyTurnBans &&
               (via / 64 >= turnVias.size() || ((turnVias[via / 64] >> (via % 64)) & 1) != 0);
    };

    // The turn test: banned by a two-road restriction, or by a longer one whose earlier lines
    // the path came along.
    auto banned = [&](uint64_t state, uint32_t via, uint32_t fromLine, uint32_t toLine) {
        const TurnKey key{via, fromLine, toLine};
        if (!turnBans.empty())
            if (auto ban = turnBans.find(key);
                ban != turnBans.end() && (ban->second.second & 1) == 0)
                return true;
        if (chainBans.empty()) return false;
        auto chains = chainBans.find(key);
        if (chains == chainBans.end()) return false;
        for (const ChainBan& chain : chains->second) {
            if (chain.vehicles & 1) continue;
            uint64_t at = state;
            bool all = true;
            for (uint32_t earlier : chain.earlier) {
                at = reached.at(at).previous;
                if (at == kNoState || lineOf(at) != earlier) {
                    all = false;
                    break;
                }
            }
            if (all) return true;
        }
        return false;
    };

    struct Goal {
        double cost;
        int64_t state;  // -1: the direct piece of B
        bool forward;
    };
    std::optional<Goal> goal;
    if (b == e && lineB.open() && (lineB.twoWay() || a <= v))
        goal = Goal{costOf(std::fabs(v - a), lineB, rule), -1, a <= v};

    if (lineB.open()) {
        const uint64_t forward = uint64_t{b} * 2 + 1;
        const double g = costOf(lineB.length() - a, lineB, rule);
        const double h = estimate(lineB.end);
        *reached.tryEmplace(forward).first = {g, kNoState, lineB.end};
        push(heapEntry(g + h, forward, stateOrder(forward)));
        // A start exactly on a one-way line's first node leaves from that node too: no metre
        // of the line is travelled against its direction.
        if (lineB.twoWay() || a <= 0.0f) {
            const uint64_t backward = uint64_t{b} * 2;
            const double gb = costOf(a, lineB, rule);
            const double hb = estimate(lineB.start);
            *reached.tryEmplace(backward).first = {gb, kNoState, lineB.start};
            push(heapEntry(gb + hb, backward, stateOrder(backward)));
        }
    }

    // Each state is re-pushed only when its cost strictly falls, so the heap runs dry on any
    // graph; the cap only guards against a float cost that keeps falling by rounding.
    uint64_t pops = 0;
    const uint64_t maxPops = 16 * (uint64_t{lines.size()} * 2 + 2) + 1024;
    while (!heap.empty()) {
        const HeapEntry top = heap.pop();
        if (++pops > maxPops) {
            // Where the cap stops a search on part of a graph, the whole graph's may go on.
            fenced = fence != nullptr;
            break;
        }
        const uint64_t topState = top.state();
        const Reached* found = reached.find(topState);
        expect(found != nullptr, "a state popped without a record");
        const Reached here = *found;
        const double keySeconds = static_cast<double>(top.key) / 1000.0;
        if (goal && goal->cost <= keySeconds) break;
        if (keySeconds > here.cost + estimate(here.node) + 0.001) continue;
        reached.markExpanded(topState);

        const uint32_t n = here.node, i = lineOf(topState);
        // A road closed to through traffic is driven from the start until a through road, and
        // again from the last through road to the end, never between two through roads.
        const bool arrivingHere = lineCosts[i].arriving;
        const bool arrived = topState >= arrivals;
        if (fence != nullptr && n < fence->size() && (*fence)[n]) {
            fenced = true;
            return std::nullopt;
        }
        const bool loopE = lineE.start == lineE.end;
        const bool turnsHere = turnsAt(n);
        if (!(i == e && !loopE) && !(i != e && turnsHere && banned(topState, n, i, e)) &&
            lineE.open() && (lineCosts[e].arriving || !arrived)) {
            std::optional<std::pair<double, bool>> entry;
            if (n == lineE.start) entry = {costOf(v, lineE, rule), true};
            if (n == lineE.end && (lineE.twoWay() || v >= lineE.length())) {
                const double backCost = costOf(lineE.length() - v, lineE, rule);
                if (!entry || backCost < entry->first) entry = {backCost, false};
            }
            if (entry) {
                const double cost = here.cost + entry->first;
                if (!goal || cost < goal->cost)
                    goal = Goal{cost, static_cast<int64_t>(topState), entry->second};
            }
        }

        const auto& out = arcs[n];
        for (const GraphArc& arc : out) {
            const auto& l = lineCosts[arc.line];
            if (arc.line != i) {
                if (turnsHere && banned(topState, n, i, arc.line)) continue;
            } else if (!(out.size() < 2 || l.loop)) {
                continue;
            }
            if (!l.open) continue;
            uint64_t state = uint64_t{arc.line} * 2 + (arc.forward ? 1 : 0);
            if (!l.arriving) {
                if (arrived) continue;
            } else if (arrived || !arrivingHere) {
                state += arrivals;
            }
            const float step = rule == CostRule::shortest
                                   ? l.length / kTopSpeedMs
                                   : l.length / (kClassSpeedsKmh[l.speedClass] / 3.6f);
            const double g = here.cost + step;
            auto [record, inserted] = reached.tryEmplace(state);
            if (!inserted && record->cost < g) continue;
            if (!inserted && record->cost == g) {
                // Of two ways of one cost, the one from the state first in order, whichever was
                // met first; once the search has gone on from the state, the way it went on
                // from stays. Its entry in the heap stands.
                if (record->previous != kNoState && !reached.expanded(state) &&
                    stateOrder(topState) < stateOrder(record->previous))
                    record->previous = static_cast<uint32_t>(topState);
                continue;
            }
            const double h = estimate(arc.to);
            *record = {g, static_cast<uint32_t>(topState), arc.to};
            push(heapEntry(g + h, state, orderOf(l.order, state)));
        }
    }
    if (!goal) return std::nullopt;

    FoundRoute out;
    auto add = [&](uint32_t lineNumber, float start, float end) {
        std::vector<MapPoint> points = piece(lineNumber, start, end);
        auto first = points.begin();
        if (!out.points.empty() && out.points.back() == points.front()) ++first;
        out.points.insert(out.points.end(), first, points.end());
        out.lines.emplace_back(lineNumber, start <= end);
        const float metres = std::fabs(end - start);
        out.metres += metres;
        out.seconds += secondsOn(metres, lines[lineNumber]);
    };
    if (goal->state < 0) {
        add(b, a, v);
        return out;
    }
    std::vector<uint64_t> path;
    for (uint64_t at = static_cast<uint64_t>(goal->state); at != kNoState;
         at = reached.at(at).previous)
        path.push_back(at);
    std::reverse(path.begin(), path.end());
    for (size_t k = 0; k < path.size(); ++k) {
        const uint32_t line = lineOf(path[k]);
        const bool forward = (path[k] & 1) != 0;
        const float len = lines[line].length();
        if (k == 0)
            add(line, a, forward ? len : 0.0f);
        else
            add(line, forward ? 0.0f : len, forward ? len : 0.0f);
    }
    add(e, goal->forward ? 0.0f : lineE.length(), v);
    return out;
}

}  // namespace pathwright::roads
