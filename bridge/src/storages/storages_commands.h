#pragma once

#include "call/request.h"

namespace pathwright::bridge::storages {

/// storages.check: {"seen", "unit", "present"} to {"seen", "missing", "message"}.
call::Answer check(const call::Request& request);

}  // namespace pathwright::bridge::storages
