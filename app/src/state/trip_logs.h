// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Saving the unit's trip logs into a folder, byte for byte: members of AppModel (logsToSave,
// saveLogs), defined in trip_logs.cpp.
#include "state/app_model.h"
