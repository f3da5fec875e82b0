// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/dispatch.h"

namespace pathwright::bridge::places {

/// places.*: the saved places, their file, symbols, texts and GPX.
call::Table commands();

}  // namespace pathwright::bridge::places
