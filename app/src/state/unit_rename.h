// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Renaming routes and tracks on the unit and re-sending the routes it skipped: members of
// AppModel (rename, resendable, resendSkipped), defined in unit_rename.cpp.
#include "state/app_model.h"
