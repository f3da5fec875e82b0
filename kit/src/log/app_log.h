// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pathwright::kit {

/// The program's one log: every line goes to the system log (syslog, ident com.pathwright.mac) and
/// to the file Pathwright.log in the state folder, both in order by one writer thread so no
/// caller waits for the disk or the log daemon. The file is rotated into Pathwright.old.log once it
/// passes 524288 bytes. Every operation may be called from any thread and never fails.
class AppLog {
  public:
    /// Past this many bytes the next entry first moves the file to oldFile().
    static constexpr std::uint64_t rotationBytes = 524288;

    static void note(std::string_view text);
    static void error(std::string_view text);

    /// Logs `text` as an error only when it differs from the last text of the topic, so a poll
    /// that finds the same fault every few seconds logs it once. No text forgets the topic.
    static void errorOnChange(std::string_view topic, std::optional<std::string_view> text);

    /// Removes a file or folder; logs "could not remove " + what + ... unless it went or was gone.
    static void remove(const std::filesystem::path& path, std::string_view what);

    /// Returns when every entry queued before the call is in the file and the system log.
    static void flush();

    /// The old file followed by the current file, after a flush; a missing file reads as empty.
    static std::string contents();

    /// The sizes of the current and the old file added (no flush; a missing file counts 0).
    static std::uint64_t size();

    static std::filesystem::path file();
    static std::filesystem::path oldFile();

    /// Sends later entries to the two files in `folder` (after flushing what is queued). The
    /// folder is AppFolders::state() unless this is called; tests give their own.
    static void useFolder(const std::filesystem::path& folder);

    /// Where the system-log copy goes: a function of (syslog priority, text). Tests look at what
    /// reaches it (after a flush); the default is syslog(3). Entries logged before the call keep
    /// the sink of their time.
    using SystemLog = void (*)(int priority, const char* text);
    static void useSystemLog(SystemLog sink);
};

}  // namespace pathwright::kit
