// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/dispatch.h"

namespace pathwright::bridge::lines {

/// lines.*: the planned lines, strays and fix counts of a lines folder.
call::Table commands();

}  // namespace pathwright::bridge::lines
