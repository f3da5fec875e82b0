// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call/request.h"

namespace pathwright::bridge::history {

/// history.archiveKey: {"name", "size"} to the key text; needs no open history.
call::Answer archiveKey(const call::Request& request);

/// history.archiveKeys: {"names", "sizes"}, one size for each name, to their keys in order, so a
/// unit's whole archive takes one call.
call::Answer archiveKeys(const call::Request& request);

}  // namespace pathwright::bridge::history
