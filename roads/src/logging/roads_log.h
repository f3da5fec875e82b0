// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace pathwright::roads::logging {

/// A plain note line, not counted. Never fails.
void note(std::string_view text);

/// A plain error line, not counted. Never fails.
void error(std::string_view text);

/// An error counted by its kind: the 1st, 2nd and 3rd of a kind are written as they are, later
/// ones only at every hundredth, as message + " ({n} like it)". Never fails.
void errorOfKind(std::string_view kind, std::string_view message);

}  // namespace pathwright::roads::logging
