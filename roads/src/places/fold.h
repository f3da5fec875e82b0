// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace pathwright::roads {

/// The form names are compared in: full Unicode lower case, the common Latin accents taken off
/// their letters, ß as "ss", and each run of punctuation and white space one space between words,
/// none at the ends. "Saint-Étienne" folds to "saint etienne".
std::string fold(std::string_view text);

}  // namespace pathwright::roads
