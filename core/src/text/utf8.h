// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/utf8.h"

namespace pathwright::core::text {

// The core's text code reaches the shared checker by its old name.
namespace utf8 = base::utf8;

}  // namespace pathwright::core::text
