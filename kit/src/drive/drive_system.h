// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/stored_file.h"

namespace pathwright::kit {

/// The system calls the drive code makes: base's one seam. The drive files and sessions take the
/// calls in use (base::systemCalls()) unless handed others, so a test can make any step fail on
/// one unit without touching the calls the rest of the program makes.
using DriveSystem = base::SystemCalls;

}  // namespace pathwright::kit
