// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace pathwright::testkit {

/// Turns the main thread's event loop until no result is on its way to it (the app's pending
/// deliveries), waiting on events rather than sleeping. False when some were still pending at the
/// limit, which only a lost delivery can cause.
bool settle(std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace pathwright::testkit
