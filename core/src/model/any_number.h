// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/json_read.h"

namespace pathwright::core::model::any_number {

/// A coordinate number: any JSON number, or exactly "nan", "inf" or "-inf".
Read<double> deserialize(const Json& value);

/// The written form of a coordinate number: a JSON number when finite, else "nan", "inf", "-inf".
Json serialize(double value);

}  // namespace pathwright::core::model::any_number
