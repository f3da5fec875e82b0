#pragma once

#include "base/stored_file.h"

namespace pathwright::kit {

/// The system calls the drive code makes: base's one seam, handed to the drive files so tests can
/// make any step fail on one unit without touching the calls the rest of the program makes.
using DriveSystem = base::SystemCalls;

}  // namespace pathwright::kit
