// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/dispatch.h"

namespace pathwright::bridge::check {

/// check.route: how a route the unit calculated follows its planned line.
call::Table commands();

}  // namespace pathwright::bridge::check
