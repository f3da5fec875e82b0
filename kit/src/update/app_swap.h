// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "device/device_log.h"
#include "update/swap_calls.h"

namespace pathwright::kit {

/// Why a new app folder is not in place. When `stranded` is set, neither copy is at the old path
/// and the old one lies at that path.
struct SwapFailure {
    std::string text;
    std::optional<std::string> stranded;

    /// The sentence for the log.
    std::string description() const;
};

/// Puts a new app folder in place of the running one so that the path always holds a whole
/// program, and reopens it once this process has ended.
class AppSwap {
  public:
    AppSwap() = delete;

    using Prepare = std::function<void(const std::filesystem::path&)>;
    /// Takes the replaced copy away; the error is the reason it could not.
    using Discard = std::function<base::Result<void, std::string>(const std::filesystem::path&)>;

    /// The name prefix of a staged copy beside the old one; a copy of ours nobody holds is the
    /// leftover of a run that ended and goes at the next install.
    static constexpr std::string_view stagedPrefix = ".Pathwright-updating-";

    /// Copies `fresh` beside `old` (modes and links kept, all synced), hands the copy to
    /// `prepare`, then exchanges the two in one step, or, without `swapInOneStep`, moves the old
    /// one aside and the new one in, putting the old one back when that fails. The replaced
    /// copy goes to `discard` (the Trash by default), else is removed. `fresh` stays as it is.
    static base::Result<void, SwapFailure> install(const std::filesystem::path& fresh,
                                                   const std::filesystem::path& old,
                                                   const DeviceLog& log, std::string_view purpose,
                                                   bool swapInOneStep, const Prepare& prepare = {},
                                                   const Discard& discard = {},
                                                   SwapCalls& calls = SwapCalls::system());

    /// Removes a leftover; only a failure other than its being gone is logged.
    static void remove(const std::filesystem::path& path, std::string_view what,
                       const DeviceLog& log, std::string_view purpose);

    /// Whether two folders in `folder` can trade places in one step: nothing when they can,
    /// otherwise the system's reason. Probes with two empty folders it removes again.
    static std::optional<std::string> exchangeRefused(const std::filesystem::path& folder,
                                                      SwapCalls& calls = SwapCalls::system());

    /// Starts, in a session of its own, a shell that waits for this process to end and then
    /// runs `<app>/bin/pathwright`; the path reaches it only as an argument.
    static base::Result<void, std::string> reopen(const std::filesystem::path& app);
};

}  // namespace pathwright::kit
