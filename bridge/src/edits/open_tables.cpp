// SPDX-License-Identifier: GPL-3.0-or-later
#include "edits/open_tables.h"

#include <map>
#include <mutex>
#include <string>

namespace pathwright::bridge::edits {

// Everything a table owns. The mutex guards the flag, the counter, the map and the fault hook; the
// two sentences are set in the constructor and only read afterwards.
template <class Item>
struct OpenTable<Item>::State {
    std::mutex mutex;
    // Once set it is never cleared, so every later with() fails and every later add() gives none.
    bool broken = false;
    std::uint64_t lastHandle = 0;
    std::map<std::uint64_t, std::unique_ptr<Item>> items;
    std::function<void(std::string_view)> fault;
    std::string brokenText;
    std::string closedText;
};

template <class Item>
OpenTable<Item>::OpenTable(std::string_view broken, std::string_view closed)
    : state_(std::make_unique<State>()) {
    state_->brokenText = broken;
    state_->closedText = closed;
}

template <class Item>
OpenTable<Item>::~OpenTable() = default;

template <class Item>
call::Answer OpenTable<Item>::with(std::string_view command, std::span<const std::uint64_t> handles,
                                   const Body& body) {
    State& s = *state_;
    // Held until the body returns, so close() on another thread cannot free an item in use. The
    // mutex is not recursive: a body must not call back into the same table.
    std::lock_guard lock(s.mutex);
    if (s.broken) return call::Failure{s.brokenText};
    std::vector<Item*> found;
    found.reserve(handles.size());
    for (const std::uint64_t handle : handles) {
        // The whole list is looked up before the body runs, so one closed handle fails the command
        // with nothing done. A handle given twice yields the same pointer twice.
        const auto at = s.items.find(handle);
        if (at == s.items.end()) return call::Failure{s.closedText};
        found.push_back(at->second.get());
    }
    try {
        if (s.fault) s.fault(command);
        return body(found);
    } catch (...) {
        // An exception may leave an item half changed, so the table is given up. A Failure the
        // body returns does not do this.
        s.broken = true;
        throw;
    }
}

template <class Item>
std::optional<std::uint64_t> OpenTable<Item>::add(std::unique_ptr<Item> item) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (s.broken) return std::nullopt;
    // Raised before use, so the first handle is 1 and the key is always new to the map.
    const std::uint64_t handle = ++s.lastHandle;
    try {
        s.items.emplace(handle, std::move(item));
    } catch (...) {
        s.broken = true;
        throw;
    }
    return handle;
}

template <class Item>
call::Answer OpenTable<Item>::close(
    const std::function<call::Read<std::vector<std::uint64_t>>()>& handles) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    if (s.broken) return nullptr;
    // Called outside the try, so an exception while reading the handles does not break the table.
    const auto read = handles();
    if (!read) return read.failure();
    try {
        // Erasing an unknown handle does nothing, so closing twice or naming a handle twice still
        // answers null.
        for (const std::uint64_t handle : *read) s.items.erase(handle);
    } catch (...) {
        s.broken = true;
        throw;
    }
    return nullptr;
}

template <class Item>
void OpenTable<Item>::setFaultForTests(std::function<void(std::string_view command)> fault) {
    std::lock_guard lock(state_->mutex);
    state_->fault = std::move(fault);
}

// The member bodies exist only in this source file, so each item type needs its own instantiation
// here or its users will not link.
template class OpenTable<Open>;
template class OpenTable<core::point_edit::PointEdit>;

OpenTable<Open>& openTracks() {
    // Never dropped, so no command outlives it at exit.
    static auto* table = new OpenTable<Open>("the open tracks are broken", "that track is closed");
    return *table;
}

OpenTable<core::point_edit::PointEdit>& openEdits() {
    static auto* table = new OpenTable<core::point_edit::PointEdit>("the open edits are broken",
                                                                    "that edit is closed");
    return *table;
}

}  // namespace pathwright::bridge::edits
