// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "history/history_records.h"
#include "model/json_text.h"

namespace pathwright::core::history {

/// "2024-05-01T07:30:00Z": UTC, whole seconds (a fraction is dropped, not rounded).
std::string stampText(const Instant& instant);

/// Any RFC 3339 time with any offset, converted to UTC; none when malformed.
std::optional<Instant> readStamp(std::string_view text);

/// history.json as stored: compact, keys in the order of the records, `madeFrom` only when not
/// empty, `groups` only once groups exist.
std::string printIndex(const Index& index);
/// The same into `out`, whose room is kept: a history saved at every change reuses one block
/// instead of faulting in a new one the size of the list each time.
void printIndex(const Index& index, std::string& out);

/// Reads history.json strictly: a missing required field, a key given twice, a wrong type or a
/// malformed stamp anywhere makes the whole text unreadable, with the reason.
std::variant<Index, std::string> readIndex(std::string_view text);

/// An entry as the commands answer it (the printer sorts the keys; the line goes preprinted).
model::Json entryJson(const HistoryEntry& entry);
model::Json groupJson(const HistoryGroup& group);

/// Appends entryJson(entry) as printJson prints it, without the tree: a history's thousands of
/// entries are answered on every change.
void appendEntryJson(const HistoryEntry& entry, std::string& out);
void appendEntryJson(const HistoryEntry& entry, model::JsonBuffer& out);

}  // namespace pathwright::core::history
