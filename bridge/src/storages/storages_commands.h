// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/dispatch.h"

namespace pathwright::bridge::storages {

/// storages.check: {"seen", "unit", "present"} to {"seen", "missing", "message"}.
call::Answer check(const call::Request& request);

/// The storages.* names, the dispatcher's own.
call::Table commands();

}  // namespace pathwright::bridge::storages
