// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "history/history_records.h"

namespace pathwright::app::edit_text {

/// The base of a made track's default name: the entry's name unless a unit gave it by itself.
std::optional<std::string> nameBase(const kit::HistoryEntry& entry);
/// The name trimmed of blanks and line breaks, or the fallback when nothing is left.
std::string cleaned(const std::string& name, const std::string& fallback);

}  // namespace pathwright::app::edit_text
