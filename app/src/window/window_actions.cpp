// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/window_actions.h"

#include <string>

#include "log/app_log.h"

namespace pathwright::app {
namespace {

// Fills every action with a closure that only logs the request, so callers can invoke each one
// before real functions are assigned. The closure owns its copy of the name, since it outlives
// this call.
std::function<void()> noted(std::string name) {
    return [name = std::move(name)] { kit::AppLog::note(name + ": not joined to the app state"); };
}

}  // namespace

WindowActions WindowActions::loggingDefaults() {
    WindowActions actions;
    // Written out because it takes an argument; two files log as "open (2)".
    actions.open = [](const QList<QUrl>& urls) {
        kit::AppLog::note("open (" + std::to_string(urls.size()) +
                          "): not joined to the app state");
    };
    actions.chooseFiles = noted("choose files");
    actions.refreshDevice = noted("read the GPS again");
    actions.showSettings = noted("show settings");
    actions.showWhatsNew = noted("show what's new");
    actions.showHistoryFolder = noted("show the track history");
    actions.removeScratch = noted("remove scratch folders");
    return actions;
}

}  // namespace pathwright::app
