// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The preview of the window's map: AppModel::preview() and its parts, defined in preview.cpp.
#include "state/app_model.h"
