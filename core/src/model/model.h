// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The whole track model in one include: records, their JSON forms, distances and times.
#include "model/any_number.h"
#include "model/epoch_seconds.h"
#include "model/geo.h"
#include "model/model_json.h"
#include "model/track_model.h"
