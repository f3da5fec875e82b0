// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <iostream>

#include "cli/cli.h"
#include "log/app_log.h"
#include "log/build_info.h"
#include "log/device_log_app.h"
#include "update/app_swap.h"
#include "update/update_check.h"
#include "update/updater.h"

namespace pathwright::app {
namespace {

// The network calls need an application object; a command runs before any window makes one.
void needApplication() {
    // An application that already exists is used as it is; otherwise the first call makes one.
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are static like the application itself.
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "pathwright";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

}  // namespace

void CLI::updateCheck() {
    needApplication();
    // A failed check is not thrown here, unlike in the install: its line is printed and the
    // command ends normally.
    const auto check = kit::UpdateCheck::run();
    kit::AppLog::note("update: " + check.line);
    std::cout << check.line << '\n';
    if (check.offer)
        std::cout << "the window would offer " << check.offer->version << '\n';
    else
        std::cout << "the window would offer nothing\n";
}

void CLI::installUpdate() {
    needApplication();
    const auto check = kit::UpdateCheck::run();
    kit::AppLog::note("update: " + check.line);
    // Asked before the offer, or a failed check without one would pass for "nothing newer to
    // install".
    if (check.failed) throw Failure(check.line);
    if (!check.offer) {
        std::cout << "nothing newer to install\n";
        return;
    }
    // Settled before the download, so that nothing is fetched for a copy that cannot be replaced.
    if (auto reason = kit::Updater::cannotReplaceReason())
        throw Failure("this copy cannot replace itself: " + *reason);
    const auto app = kit::Updater::runningApp();
    // Both are dereferenced from here on, the address for the download and the running app's path
    // for the swap.
    if (!check.offer->url || !app)
        throw Failure("version " + check.offer->version + " names no download to install");

    kit::AppLog::note("update: updating to " + check.offer->version + " from " + *check.offer->url);
    auto fetched = kit::Updater::fetch(
        kit::UpdateDownload::url(*check.offer->url, kit::BuildInfo::version()),
        [](const std::string& word) { std::cout << word << '\n'
                                                << std::flush; });
    if (!fetched) {
        kit::AppLog::error("update: could not update in place: " + fetched.error().description());
        throw Failure(fetched.error().description());
    }
    const auto swapped =
        kit::AppSwap::install(fetched->app, *app, kit::appDeviceLog(), "update", true);
    // The download folder goes only after the swap has used the fetched app, and before the result
    // is looked at, since the throw below would otherwise leave it behind.
    kit::AppSwap::remove(fetched->scratch, "the update's download folder", kit::appDeviceLog(),
                         "update");
    if (!swapped) {
        const auto& failure = swapped.error();
        // A stranded failure carries a value of its own, which goes into the updater's wording for
        // that case. Log and command line get the same text.
        const std::string text =
            failure.stranded
                ? kit::UpdateFailure{kit::UpdateFailure::Kind::stranded, *failure.stranded}
                      .description()
                : failure.description();
        kit::AppLog::error("update: could not update in place: " + text);
        throw Failure(text);
    }
    kit::AppLog::note("update: version " + check.offer->version + " is in " +
                      app->parent_path().string() + "; this one is in the Trash");
    std::cout << "version " << check.offer->version << " is in " << app->string() << '\n';
}

// The command line reaches both commands through this table, filled by position: the check first,
// then the install.
void installUpdateCommands() { CLI::updateCommands() = {&CLI::updateCheck, &CLI::installUpdate}; }

}  // namespace pathwright::app
