#pragma once
#include <filesystem>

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

    /// Once per settings store: copies every key of the earlier settings file
    /// ($XDG_CONFIG_HOME/trailhand/local.trailhand.json) that the current settings lack.
    static void copySettingsFromOldIdentifier();

    /// The earlier settings file.
    static std::filesystem::path oldSettingsFile();
};

}  // namespace pathwright::app
