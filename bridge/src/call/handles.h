// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace pathwright::bridge::call {

/// Tests only: called on the caller's thread each time a call has found and holds its object, so
/// a test can close the handle while the call runs.
using HeldHook = void (*)(std::uintptr_t handle);
void setHeldHookForTests(HeldHook hook);
extern std::atomic<HeldHook> heldHook;

/// The objects the C interface hands out under opaque handles. A call holds its object while it
/// runs, so a close meanwhile takes effect when the call ends and never frees what is in use.
/// Handles count up and never come back, so a closed or made-up one finds nothing rather than
/// another object that took its place.
template <class Item>
class Handles {
  public:
    /// Keeps the item under a new handle (never 0).
    std::uintptr_t add(std::shared_ptr<Item> item) {
        std::lock_guard hold(mutex_);
        const std::uintptr_t handle = ++last_;
        items_.emplace(handle, std::move(item));
        return handle;
    }

    /// The item open under the handle, held for the caller; null for a closed or made-up one.
    std::shared_ptr<Item> find(std::uintptr_t handle) const {
        std::shared_ptr<Item> item;
        {
            std::lock_guard hold(mutex_);
            const auto found = items_.find(handle);
            if (found == items_.end()) return nullptr;
            item = found->second;
        }
        if (const HeldHook hook = heldHook.load(std::memory_order_relaxed)) hook(handle);
        return item;
    }

    /// Takes the item out, so no later call finds it; it goes when the caller and every call
    /// still holding it let it go. Null when nothing was open under the handle.
    std::shared_ptr<Item> take(std::uintptr_t handle) {
        std::lock_guard hold(mutex_);
        const auto found = items_.find(handle);
        if (found == items_.end()) return nullptr;
        std::shared_ptr<Item> item = std::move(found->second);
        items_.erase(found);
        return item;
    }

  private:
    mutable std::mutex mutex_;
    std::uintptr_t last_ = 0;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Item>> items_;
};

/// The handle as the C interface gives it out, and back.
template <class Handle>
Handle* handleOf(std::uintptr_t number) {
    return reinterpret_cast<Handle*>(number);
}
template <class Handle>
std::uintptr_t numberOf(const Handle* handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

}  // namespace pathwright::bridge::call
