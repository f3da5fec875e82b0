// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/update/update_steps.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "log/device_log_app.h"

namespace pathwright::app {
namespace {

// Routes every outside step of an update through one replaceable set of functions. system() builds
// the real set, use() points inUse at another, and current() hands out whichever applies at the
// moment of the call. The pointer is not owned, so the object given to use() must stay alive until
// use() is called again.
const UpdateSteps* inUse = nullptr;

}  // namespace

UpdateSteps UpdateSteps::system() {
    UpdateSteps steps;
    steps.check = [] { return kit::UpdateCheck::run(); };
    steps.cannotReplaceReason = [] { return kit::Updater::cannotReplaceReason(); };
    steps.runningApp = [] { return kit::Updater::runningApp(); };
    steps.fetch = [](const std::string& url, const Progress& progress) {
        return kit::Updater::fetch(url, progress);
    };
    steps.swap = [](const std::filesystem::path& fresh, const std::filesystem::path& old) {
        return kit::AppSwap::install(fresh, old, kit::appDeviceLog(), "update", true);
    };
    steps.reopen = [](const std::filesystem::path& app) { return kit::AppSwap::reopen(app); };
    // The quit is queued, so the handler that asks for it returns to the event loop before the
    // program ends.
    steps.quit = [] {
        if (auto* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    return steps;
}

const UpdateSteps& UpdateSteps::current() {
    static const UpdateSteps systemSteps = system();
    return inUse ? *inUse : systemSteps;
}

void UpdateSteps::use(const UpdateSteps* steps) { inUse = steps; }

}  // namespace pathwright::app
