// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/dispatch.h"

namespace pathwright::bridge::routes {

/// route.*: GPS routes from tracks and routes, their parts, points and warnings.
call::Table commands();
/// names.*: route versions and part names.
call::Table nameCommands();

}  // namespace pathwright::bridge::routes
