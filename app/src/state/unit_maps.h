// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The unit's maps (backing up, deleting), ejecting its drives and asking the program that holds
// it to let go: members of AppModel, defined in unit_maps.cpp.
#include "state/app_model.h"
