// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/release_notes.h"

namespace pathwright::kit {
class Settings;
}

namespace pathwright::app {

class AppModel;

/// The release notes the program carries, and the page of what changed that the first start
/// after an update shows.
class WhatsNew {
  public:
    WhatsNew() = delete;

    /// One page of notes: `previous` is the version updated from, none for the page of all.
    struct Page {
        std::optional<std::string> previous;
        std::vector<kit::ReleaseNote> notes;

        friend bool operator==(const Page&, const Page&) = default;
    };

    /// The notes of the carried WhatsNew.md, read afresh; none (with an error logged) when it is
    /// missing or not UTF-8.
    static std::vector<kit::ReleaseNote> notes();
    /// Every note up to the running version, in file order.
    static Page everything();
    /// The page prepared at this start, if an update brought unseen notes.
    static const std::optional<Page>& afterUpdate();
    /// Puts the page prepared at this start on show when no page is shown (the main window,
    /// as it opens).
    static void showAfterUpdate(AppModel& model);
    /// Puts every note up to the running version on show (the menu's what's new).
    static void showEverything(AppModel& model);

    /// Launch step, before this run's launch line is logged: finds the version that ran before
    /// (the setting lastVersionRun, else the log's last launch line) and prepares the page.
    static void noteLaunch();
    /// Launch step, later: stores the running version as lastVersionRun.
    static void remember();

    /// noteLaunch's work on given parts: the page to show, storing what the log told.
    static std::optional<Page> launch(std::string_view running, kit::Settings& settings,
                                      const std::filesystem::path& log,
                                      const std::vector<kit::ReleaseNote>& notes);
    /// remember's work on given parts.
    static void remember(std::string_view running, kit::Settings& settings);
    /// The version of the last launch line within the last 64 KiB of the log file.
    static std::optional<std::string> versionInLog(const std::filesystem::path& log);
};

}  // namespace pathwright::app
