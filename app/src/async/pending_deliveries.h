// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

namespace pathwright::app {

/// Results on their way to the main thread, counted from the asking until the delivery has run
/// or been dropped, so tests can turn the event loop until none is left instead of sleeping.
class PendingDeliveries {
  public:
    /// Held while one result is on its way; its copies share the one count.
    using Mark = std::shared_ptr<void>;

    PendingDeliveries() = delete;

    /// Counts one more; the count falls again when the last copy of the mark goes.
    static Mark start();
    static int count();
};

}  // namespace pathwright::app
