// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pathwright::kit {

/// One release's notes: its version as its heading writes it, and at least one item.
struct ReleaseNote {
    std::string version;
    std::vector<std::string> items;

    friend bool operator==(const ReleaseNote&, const ReleaseNote&) = default;
};

/// The release notes the program carries ("## 1.4" headings over "- " items) and what of them a
/// user has not seen yet.
class ReleaseNotes {
  public:
    ReleaseNotes() = delete;

    /// The notes of the text in file order; malformed lines are ignored or joined, never errors.
    static std::vector<ReleaseNote> parse(std::string_view text);
    /// The notes up to `upTo` that someone who last ran `after` has not seen, newest first; with
    /// no `after`, only the note of `upTo` itself.
    static std::vector<ReleaseNote> unseen(const std::vector<ReleaseNote>& notes,
                                           const std::optional<std::string>& after,
                                           std::string_view upTo);
    /// The version of the last launch line with a build number in a piece of the log.
    static std::optional<std::string> lastVersion(std::string_view log);
};

}  // namespace pathwright::kit
