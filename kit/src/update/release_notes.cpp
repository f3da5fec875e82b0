// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/release_notes.h"

#include <algorithm>
#include <regex>

#include "update/version_number.h"

namespace pathwright::kit {
namespace {

// Turns the text of the notes into a list of releases in one pass over its trimmed lines, and
// picks and sorts those a user has not seen. The version lastVersion finds in a log has the form
// `unseen` takes as its lower bound. Order is decided by VersionNumber::compare, so the text need
// not list its releases in order.
std::string_view trimmed(std::string_view line) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    return line;
}

}  // namespace

std::vector<ReleaseNote> ReleaseNotes::parse(std::string_view text) {
    std::vector<ReleaseNote> notes;
    std::optional<ReleaseNote> open;
    const auto close = [&] {
        // A heading with no items under it is dropped here, which keeps the promise that a note
        // has at least one.
        if (open && !open->items.empty()) notes.push_back(std::move(*open));
        open.reset();
    };
    std::size_t at = 0;
    while (at <= text.size()) {
        const auto end = std::min(text.find('\n', at), text.size());
        const std::string_view line = trimmed(text.substr(at, end - at));
        at = end + 1;
        if (line.substr(0, 3) == "## ") {
            close();
            const std::string version(trimmed(line.substr(3)));
            // A heading that is no version leaves nothing open, so the lines under it are skipped
            // up to the next version heading.
            if (!VersionNumber::parts(version).empty()) open = ReleaseNote{version, {}};
        } else if (line.empty() || line.front() == '#' || !open) {
            continue;
        } else if (line.substr(0, 2) == "- ") {
            open->items.emplace_back(line.substr(2));
        } else if (!open->items.empty()) {
            // A plain line carries on the item before it, even across a blank line: "- Faster" and
            // then "maps" give "Faster maps".
            open->items.back() += ' ';
            open->items.back() += line;
        }
    }
    close();
    return notes;
}

std::vector<ReleaseNote> ReleaseNotes::unseen(const std::vector<ReleaseNote>& notes,
                                              const std::optional<std::string>& after,
                                              std::string_view upTo) {
    std::vector<ReleaseNote> kept;
    // With notes for 1.2 to 1.5, `after` 1.2 and `upTo` 1.4, this keeps 1.3 and 1.4; without
    // `after` it keeps 1.4 alone.
    for (const auto& note : notes) {
        if (VersionNumber::compare(note.version, upTo) > 0) continue;
        if (after ? VersionNumber::compare(note.version, *after) <= 0
                  : VersionNumber::compare(note.version, upTo) != 0)
            continue;
        kept.push_back(note);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const ReleaseNote& a, const ReleaseNote& b) {
        return VersionNumber::compare(a.version, b.version) > 0;
    });
    return kept;
}

std::optional<std::string> ReleaseNotes::lastVersion(std::string_view log) {
    static const std::regex launch(R"(for Linux ([0-9][0-9.]*) \(build [0-9]+\) starting)");
    std::optional<std::string> last;
    // Each match replaces the one before, so the launch nearest the end wins.
    for (std::cregex_iterator it(log.data(), log.data() + log.size(), launch), end; it != end; ++it)
        last = (*it)[1].str();
    return last;
}

}  // namespace pathwright::kit
