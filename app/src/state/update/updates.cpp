// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/update/updates.h"

#include <QMetaObject>
#include <QUrl>

#include "async/background.h"
#include "log/app_log.h"
#include "log/build_info.h"
#include "log/device_log_app.h"
#include "platform/desktop.h"
#include "platform/timers.h"
#include "state/app_model.h"
#include "state/update/update_steps.h"
#include "update/version_number.h"

namespace pathwright::app {

using kit::AppLog;

/// The updater's running work: whether the hourly check waits for its answer, and an update
/// in place waiting out a GPS action before its swap.
struct Updates::UpdateWork {
    // Kept so that a later swapInUpdate() or the destructor can cut the wait.
    QMetaObject::Connection waitingForGPS;
    // Set by the hourly check alone; a check asked for through checkForUpdate() leaves it as it
    // is.
    bool checking = false;
};

namespace {

constexpr auto checkInterval = std::chrono::hours(1);

// Gives the release's link back unchanged when it parses strictly and has a scheme. The scheme is
// tested apart because a relative text such as "downloads/app.zip" is a valid QUrl with an empty
// scheme.
std::optional<std::string> validLink(const std::optional<Release>& release) {
    if (!release || !release->url) return std::nullopt;
    const QUrl url(QString::fromStdString(*release->url), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    return release->url;
}

}  // namespace

Updates::Updates(AppModel& model) : model_(model), work_(std::make_unique<UpdateWork>()) {}

// The waiting slot captures this but is tied to the model's lifetime, so without the disconnect it
// could run on a destroyed Updates.
Updates::~Updates() { QObject::disconnect(work_->waitingForGPS); }

// The signal follows the change, so listeners read the finished state; fields that belong together
// go in one call.
void Updates::edit(const std::function<void(UpdateState&)>& change) {
    model_.assertMain();
    change(update_);
    model_.emitGroup(&AppModel::updateChanged);
}

void Updates::start() {
    // What a killed update left goes at the next start, checked or not.
    Background::run(
        &model_, "sweeping old update downloads", [] { kit::Updater::sweepScratch(); },
        [](const Background::Value<void>&) {});
    checkForUpdateEveryHour();
}

void Updates::checkForUpdate(std::function<void(const std::string&)> done) {
    model_.assertMain();
    // The check runs without the postponed version: LATER may be pressed while it runs.
    Background::run(
        &model_, "update check", [] { return UpdateSteps::current().check(); },
        [this, done = std::move(done)](Background::Value<kit::UpdateCheck> value) {
            kit::UpdateCheck check;
            // An empty value means the task itself failed. It becomes a failed check, so the
            // logging and `done` below run the same way for it.
            if (value) {
                check = std::move(*value);
            } else {
                check.line = "could not check for a newer version: " + value.error().line();
                check.failed = true;
            }
            // A failed check leaves the offer on show as it was, while a successful one without an
            // offer clears it.
            if (!check.failed) {
                std::optional<Release> offer = check.offer;
                // With 2.1.0 running, an offer of 2.1.0 compares as 0 and is dropped, and 2.2.0
                // compares as 1 and stays. Once 2.2.0 is postponed it is dropped too, but 2.3.0 is
                // still offered.
                if (offer &&
                    (kit::VersionNumber::compare(offer->version, kit::BuildInfo::version()) != 1 ||
                     model_.updates().state().postponedVersion == offer->version))
                    offer.reset();
                model_.updates().edit([&](UpdateState& s) { s.newerRelease = offer; });
            }
            // Compared before the line is stored below, so an hourly check that keeps getting the
            // same answer logs it once.
            if (model_.updates().state().lastUpdateLine != check.line)
                AppLog::note("update: " + check.line);
            update_.lastUpdateLine = check.line;
            // Called after failures too: the hourly check relies on it to clear its flag and set
            // its next timer.
            if (done) done(check.line);
        });
}

bool Updates::checksForUpdates() const {
    return kit::UpdateCheck::checksOnItsOwn(
        model_.settings().value<bool>(kit::UpdateCheck::settingKey),
        UpdateSteps::current().runningApp().has_value());
}

void Updates::setChecksForUpdates(bool on) {
    model_.assertMain();
    // Taken before the setting is stored, because an unset setting may already count as on;
    // storing "on" then starts no extra check.
    const bool was = checksForUpdates();
    model_.settings().set(kit::UpdateCheck::settingKey, on);
    AppLog::note(std::string("update: the check for updates is turned ") + (on ? "on" : "off"));
    if (on && !was) checkForUpdateEveryHour();
    // This stops only a waiting timer. A check in flight sets the timer again when it ends, and
    // that tick returns at checksForUpdates().
    if (!on && updateTimer_) updateTimer_->stop();
    // The setting lies outside UpdateState, so no edit() signals its change.
    emit model_.updateChanged();
}

void Updates::checkForUpdateEveryHour() {
    // Only asked for, or a copy that can replace itself, calls the web site on its own.
    if (!checksForUpdates()) return;
    // A check that is still waiting for its answer is not doubled.
    if (work_->checking) return;
    work_->checking = true;
    checkForUpdate([this](const std::string&) {
        // Cleared before the timer starts, otherwise the next tick would take the finished check
        // for a running one and the chain would end.
        work_->checking = false;
        if (!updateTimer_) updateTimer_ = model_.parts_.timers.make();
        // The hour counts from the end of the check: one that ends at 10:02 is followed by the
        // next at 11:02.
        updateTimer_->start(checkInterval, false, [this] { checkForUpdateEveryHour(); });
    });
}

void Updates::postponeUpdate() {
    // The version is copied before the release is reset, since it can't be read afterwards. With
    // no release on show, this clears an earlier postponement.
    model_.updates().edit([](UpdateState& s) {
        s.postponedVersion =
            s.newerRelease ? std::optional<std::string>(s.newerRelease->version) : std::nullopt;
        s.newerRelease.reset();
    });
}

bool Updates::updatesInPlace() const {
    // A link that is no address goes to the browser too, so the strip's help says so.
    return validLink(model_.updates().state().newerRelease) &&
           !UpdateSteps::current().cannotReplaceReason();
}

// Runs in stages: the conditions for replacing this copy, the download on the pool, then
// swapInUpdate() on the main thread. Where this copy can't be replaced or a stage fails,
// downloadUpdate() takes over with the browser.
void Updates::installUpdate() {
    model_.assertMain();
    // `updating` stays set from the download to the quit or a failure, so a second press meanwhile
    // does nothing.
    if (model_.updates().state().updating) return;
    const auto link = validLink(model_.updates().state().newerRelease);
    if (!link) {
        downloadUpdate();
        return;
    }
    const UpdateSteps& steps = UpdateSteps::current();
    if (auto reason = steps.cannotReplaceReason()) {
        AppLog::note("update: not updating in place: this copy is " + *reason);
        downloadUpdate();
        return;
    }
    const auto app = steps.runningApp();
    if (!app) {
        AppLog::note("update: not updating in place: this copy is not run as an app");
        downloadUpdate();
        return;
    }
    // Nothing has been changed yet, so the user can simply press again later.
    if (const auto& working = model_.working()) {
        model_.show("Busy with the GPS (" + *working + "). Update when that is done.", false,
                    std::nullopt);
        return;
    }
    // Copied because a check or a postponement may reset newerRelease during the download. The
    // dereference holds because validLink() gave a link.
    const Release release = *model_.updates().state().newerRelease;
    AppLog::note("update: updating to " + release.version + " from " + *link);
    model_.updates().edit([](UpdateState& s) { s.updating = "DOWNLOADING…"; });

    const std::string url = kit::UpdateDownload::url(*link, kit::BuildInfo::version());
    auto receiver = std::make_shared<Receiver>(&model_);
    using Fetched = base::Result<kit::FetchedUpdate, kit::UpdateFailure>;
    Background::run(
        &model_, "update download",
        [url, receiver, model = &model_] {
            return UpdateSteps::current().fetch(url, [receiver, model](const std::string& word) {
                // Progress arrives on the worker's thread, and the state may only change on the
                // main one. A word still queued when the download fails finds `updating` empty and
                // is dropped; setting it again would block every later installUpdate().
                MainThread::post(*receiver, [model, word] {
                    if (model->updates().state().updating)
                        model->updates().edit([&](UpdateState& s) { s.updating = word; });
                });
            });
        },
        [this, release, app = *app](Background::Value<Fetched> value) {
            // Two layers can fail: the background task itself, or the fetch inside it. Both end in
            // the browser.
            std::optional<std::string> failure;
            if (!value)
                failure = value.error().line();
            else if (!*value)
                failure = value->error().description();
            if (failure) {
                model_.updates().edit([](UpdateState& s) { s.updating.reset(); });
                AppLog::error("update: could not update in place: " + *failure);
                downloadUpdate();
                return;
            }
            swapInUpdate(release, app, (*value)->app, (*value)->scratch, (*value)->hold);
        });
}

void Updates::swapInUpdate(const Release& release, std::filesystem::path app,
                           std::filesystem::path fresh, std::filesystem::path scratch,
                           std::shared_ptr<const int> hold) {
    // When workingChanged led here, this drops that connection; left in place, a later GPS
    // action's end would start a second swap.
    QObject::disconnect(work_->waitingForGPS);
    // A GPS action that started during the download ends before anything is swapped.
    if (model_.working()) {
        // The slot keeps copies of all the arguments, `hold` among them, so the downloaded copy
        // stays protected during the wait. It passes over changes that still leave an action
        // running.
        work_->waitingForGPS =
            QObject::connect(&model_, &AppModel::workingChanged, &model_,
                             [this, release, app, fresh, scratch, hold] {
                                 if (!model_.working())
                                     swapInUpdate(release, app, fresh, scratch, hold);
                             });
        return;
    }
    model_.updates().edit([](UpdateState& s) { s.updating = "OPENING…"; });
    using Swapped = base::Result<void, kit::SwapFailure>;
    Background::run(
        &model_, "update swap",
        [app, fresh, scratch, hold] {
            // The swap comes first because it needs the downloaded copy. The folder is then
            // removed whether or not the swap worked, with `hold` captured until that is done.
            auto swapped = UpdateSteps::current().swap(fresh, app);
            kit::AppSwap::remove(scratch, "the update's download folder", kit::appDeviceLog(),
                                 "update");
            return swapped;
        },
        [this, release, app](Background::Value<Swapped> value) {
            std::optional<std::string> failure;
            if (!value) {
                failure = value.error().line();
            } else if (!*value) {
                const kit::SwapFailure& swap = value->error();
                // A stranded swap is worded by UpdateFailure, which takes the stranded value
                // along; other failures describe themselves.
                failure = swap.stranded ? kit::UpdateFailure{kit::UpdateFailure::Kind::stranded,
                                                             *swap.stranded}
                                              .description()
                                        : swap.description();
            }
            if (failure) {
                model_.updates().edit([](UpdateState& s) { s.updating.reset(); });
                AppLog::error("update: could not update in place: " + *failure);
                downloadUpdate();
                return;
            }
            AppLog::note("update: version " + release.version + " is in " +
                         app.parent_path().string() +
                         "; this one is in the Trash. Opening the new one");
            // Reopening is arranged before the quit, while this process can still do it. If that
            // fails it is only logged and the quit goes ahead, since the new version is already in
            // place.
            const UpdateSteps& steps = UpdateSteps::current();
            if (auto reopened = steps.reopen(app); !reopened)
                AppLog::error("update: could not arrange for " + app.string() +
                              " to open once this copy has quit: " + reopened.error() +
                              "; open it yourself");
            // Flushed here because the program ends next.
            AppLog::flush();
            steps.quit();
        });
}

// The way out for each case installUpdate() can't finish. Without a usable link it opens the
// website instead, so it also works with no release on show.
void Updates::downloadUpdate() {
    model_.assertMain();
    const auto link = validLink(model_.updates().state().newerRelease);
    const std::string version = kit::BuildInfo::version();
    const std::string target =
        link ? kit::UpdateDownload::forBrowser(link, version) : kit::BuildInfo::website();
    AppLog::note("update: opening " + link.value_or(target) + " for version " +
                 (model_.updates().state().newerRelease
                      ? model_.updates().state().newerRelease->version
                      : std::string("?")));
    if (!Desktop::current().openUrl(QUrl(QString::fromStdString(target))))
        AppLog::error("update: the browser did not open " + target);
    model_.show(
        "The new version is downloading in your browser. Quit Pathwright before you open it, so "
        "the old and the new are not open together.",
        false, std::nullopt);
}

}  // namespace pathwright::app
