// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/subsystem_states.h"

namespace pathwright::app {

class AppModel;

namespace Snapshot {

/// The demo state the words after the output path ask for.
struct Request {
    std::string state = "unplugged";
    std::optional<HistoryView> historyView;
    std::optional<std::string> selection;
    std::optional<std::string> edit;
    std::optional<std::int64_t> graphSample;
    std::optional<std::string> save;
    bool groupSheet = false;
    bool onGPS = false;
    bool tickTracks = false;
    /// The file words, in their order (each was opened as it was read).
    std::vector<std::filesystem::path> files;

    friend bool operator==(const Request&, const Request&) = default;
};

/// Reads the words in order; the first rule that fits a word decides, a later word of a kind
/// replaces an earlier one. File, graph and offline words act on the model at once.
Request read(const std::vector<std::string>& words, AppModel& model);

/// An optional sign and decimal digits, nothing else; none for any other text or out of range.
std::optional<std::int64_t> wholeNumber(std::string_view text);

/// The words that name a file to open: a last extension of gpx, img or zip in any case.
bool isFileWord(std::string_view word);

}  // namespace Snapshot
}  // namespace pathwright::app
