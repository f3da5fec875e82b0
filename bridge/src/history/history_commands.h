// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/dispatch.h"

namespace pathwright::bridge::history {

/// The history.* names, the history step.
call::Table commands();

}  // namespace pathwright::bridge::history
