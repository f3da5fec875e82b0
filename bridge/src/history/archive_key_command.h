#pragma once

#include "call/request.h"

namespace pathwright::bridge::history {

/// history.archiveKey: {"name", "size"} to the key text; needs no open history.
call::Answer archiveKey(const call::Request& request);

}  // namespace pathwright::bridge::history
