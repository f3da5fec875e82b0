// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/handles.h"

namespace pathwright::bridge::call {

// Starts null, so Handles::find calls nothing until a test sets a hook.
std::atomic<HeldHook> heldHook{nullptr};

void setHeldHookForTests(HeldHook hook) { heldHook.store(hook); }

}  // namespace pathwright::bridge::call
