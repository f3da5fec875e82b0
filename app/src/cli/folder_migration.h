// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <filesystem>
#include <functional>

namespace pathwright::app {

/// Brings the log, the data folder and the settings of the program's earlier name (Trailhand)
/// over to the current one. Runs at every start, before anything writes the log; logs what it
/// does and never fails.
class FolderMigration {
  public:
    FolderMigration() = delete;

    /// Renames $XDG_STATE_HOME/Trailhand/Trailhand.log to the current log file and
    /// $XDG_DATA_HOME/Trailhand to the data folder, each only while the new name is free
    /// (renameat2 with RENAME_NOREPLACE, so nothing existing is ever replaced). Does nothing
    /// while another copy of the program runs.
    static void moveFromOldName();

    /// Where the flag that the copy was done gets stored when nothing was copied: nothing reads
    /// it but the next start, so the window stores it after its first paint.
    using StoreFlag = std::function<void(std::function<void()> store)>;

    /// Once per settings store: copies every key of the earlier settings file
    /// ($XDG_CONFIG_HOME/trailhand/local.trailhand.json) that the current settings lack. What
    /// was copied is stored at once, with the flag; a flag alone is stored through storeFlag.
    static void copySettingsFromOldIdentifier(const StoreFlag& storeFlag = {});

    /// The earlier settings file.
    static std::filesystem::path oldSettingsFile();
};

}  // namespace pathwright::app
