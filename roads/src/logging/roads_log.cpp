// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging/roads_log.h"

#include "logging/logging.h"

namespace pathwright::roads::logging {

// The map reader writes through the core's log, so one sink and one count serve both layers.

void note(std::string_view text) { core::logging::note(text); }

void error(std::string_view text) { core::logging::error(text); }

void errorOfKind(std::string_view kind, std::string_view message) {
    core::logging::errorOfKind(kind, message);
}

}  // namespace pathwright::roads::logging
