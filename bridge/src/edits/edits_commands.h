// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/dispatch.h"

namespace pathwright::bridge::edits {

/// The eight trim, split and join session names, answered with the dispatcher's own.
call::Table trackCommands();

/// The points.* names, the points step.
call::Table pointCommands();

}  // namespace pathwright::bridge::edits
