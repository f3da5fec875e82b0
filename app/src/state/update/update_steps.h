// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "update/app_swap.h"
#include "update/update_check.h"
#include "update/updater.h"

namespace pathwright::app {

/// The outside steps of an update in place, the system's by default; a test puts its own in
/// place while its object lives.
struct UpdateSteps {
    using Progress = std::function<void(const std::string&)>;

    /// Looks at the version file; blocking, off the main thread.
    std::function<kit::UpdateCheck()> check;
    std::function<std::optional<std::string>()> cannotReplaceReason;
    std::function<std::optional<std::filesystem::path>()> runningApp;
    /// Downloads and checks the new copy; blocking, off the main thread.
    std::function<base::Result<kit::FetchedUpdate, kit::UpdateFailure>(const std::string& url,
                                                                       const Progress& progress)>
        fetch;
    /// Puts the new copy in place of the running one; blocking, off the main thread.
    std::function<base::Result<void, kit::SwapFailure>(const std::filesystem::path& fresh,
                                                       const std::filesystem::path& old)>
        swap;
    std::function<base::Result<void, std::string>(const std::filesystem::path& app)> reopen;
    /// Ends the program once the reopening is arranged.
    std::function<void()> quit;

    /// The steps of the system.
    static UpdateSteps system();
    /// The steps in use.
    static const UpdateSteps& current();
    /// Puts `steps` in place until called again; nullptr goes back to the system's.
    static void use(const UpdateSteps* steps);
};

}  // namespace pathwright::app
