// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <QString>
#include <filesystem>

#include "async/background.h"
#include "history/track_history.h"
#include "log/app_log.h"
#include "platform/desktop.h"
#include "platform/file_dialogs.h"
#include "state/app_model.h"
#include "state/history/history_keeper.h"
#include "state/history/history_table.h"
#include "state/history/history_text.h"
#include "support/app_folders.h"
#include "support/atomic_file.h"

namespace pathwright::app {

using kit::AppLog;
namespace fs = std::filesystem;

namespace {

// Turns the history into CSV and moves it between folders. The clipboard copy and the saved file
// both take their text from historyCSV(). A move takes trackHistory_ away on the main thread, lets
// a background worker move the files, then opens a history on the target, or on the old folder
// after a failure, and reloads. While historyMoving_ is set, new recordings collect in
// keepsWaiting_; they go to keep() at the end, once the flag is down and the new history is in
// place.
constexpr const char* movingWords = "Moving the history";

}  // namespace

// The table.

void HistoryKeeper::sortTable(TableColumn column) {
    model_.historyKeeper().edit([&](HistoryState& s) {
        // A first click on another column sorts it descending and each further click flips it:
        // clicking km gives km descending, then ascending, then descending again.
        if (s.tableSort.column == column)
            s.tableSort.ascending = !s.tableSort.ascending;
        else
            s.tableSort = {column, false};
    });
}

std::string HistoryKeeper::historyCSV() const {
    auto entries = chosenHistory();
    // With nothing selected the whole history is exported. Both cases then go through the table's
    // current sort, so the rows come out as the table orders them.
    if (entries.empty()) entries = model_.historyKeeper().state().history;
    return HistoryTable::csv(
        HistoryTable::sorted(std::move(entries), model_.historyKeeper().state().tableSort,
                             model_.historyKeeper().state().historyFigures),
        model_.historyKeeper().state().historyFigures);
}

void HistoryKeeper::copyHistoryCSV() {
    Desktop::current().setClipboardText(QString::fromStdString(historyCSV()));
}

void HistoryKeeper::saveHistoryCSV() {
    FileRequest request;
    request.kind = FileRequest::Kind::save;
    request.title = "Save the table as CSV";
    request.fileName = "Pathwright history.csv";
    request.nameFilters = {"CSV files (*.csv)"};
    request.directory = QString::fromStdString(kit::AppFolders::home().string());
    // The text is built here, before the dialog is answered, so the file holds the rows and the
    // sort as they were when saving was asked for.
    FileDialogs::current().ask(request, [this, text = historyCSV()](const QStringList& paths) {
        if (paths.isEmpty()) return;
        const fs::path target = paths.front().toStdString();
        Background::run(
            &model_, "saving the history as CSV",
            [target, text] { return kit::writeFileAtomically(target, text, 0644); },
            [this, target](Background::Value<std::optional<std::string>> failed) {
                // Two failures meet here: no value means the background run itself failed, and a
                // value that holds a string is the write's own message. Only a value with an empty
                // optional is a success.
                if (!failed || *failed)
                    model_.show("The table could not be saved as " +
                                    HistoryText::homeShort(target) + ": " +
                                    (failed ? **failed : failed.error().line()),
                                true, {});
                else
                    model_.show("Saved the table as " + HistoryText::homeShort(target) + ".", false,
                                target.string());
            });
    });
}

// The folder.

void HistoryKeeper::chooseHistoryFolder() {
    FileRequest request;
    request.kind = FileRequest::Kind::folder;
    request.title = "Choose the history folder";
    request.message = "The tracks move there, with their list and groups.";
    request.acceptLabel = "Move Here";
    request.directory = QString::fromStdString(kit::AppFolders::home().string());
    FileDialogs::current().ask(request, [this](const QStringList& paths) {
        if (!paths.isEmpty()) moveHistory(fs::path(paths.front().toStdString()));
    });
}

void HistoryKeeper::moveHistory(std::optional<std::filesystem::path> to) {
    model_.assertMain();
    const fs::path from = historyFolder();
    const fs::path defaultFolder = kit::AppFolders::tracks();
    const fs::path target = to ? *to : defaultFolder;
    if (historyMoving_) return;
    if (model_.working()) {
        model_.historyKeeper().edit([](HistoryState& s) {
            s.settingsProblem = "The GPS is busy. Move the history once it is done.";
        });
        return;
    }
    // Compared in normal form, so /a/./b counts as /a/b. Nothing moves then, and a problem left
    // from an earlier try is cleared.
    if (target.lexically_normal() == from.lexically_normal()) {
        model_.historyKeeper().edit([](HistoryState& s) { s.settingsProblem.reset(); });
        return;
    }
    // Keeping waits, and the old history finishes what it was asked before the files move.
    historyMoving_ = true;
    model_.setWorking(std::string(movingWords));
    model_.historyKeeper().edit([](HistoryState& s) { s.settingsProblem.reset(); });
    auto old = std::move(trackHistory_);
    trackHistory_.reset();
    const bool toDefault = target == defaultFolder;
    // The extra shared_ptr layer lets the worker drop this reference itself: held->reset() empties
    // the shared slot, so no copy of the lambda still holds the old history while the files move.
    auto held = std::make_shared<std::shared_ptr<kit::TrackHistory>>(std::move(old));
    using Moved = base::Result<std::int64_t, kit::TrackHistory::MoveError>;
    Background::run(
        &model_, "moving the history",
        [held, from, target, toDefault]() -> Moved {
            if (*held) (*held)->isAvailable().get();
            held->reset();
            std::error_code error;
            if (toDefault) fs::create_directories(target, error);
            return kit::TrackHistory::move(from, target, true);
        },
        [this, from, target, toDefault](Background::Value<Moved> moved) {
            // The outer value says that the run finished, the inner one that the move succeeded.
            const bool worked = moved && *moved;
            const fs::path folder = worked ? target : from;
            if (worked) {
                // The default folder is stored as no setting at all, which historyFolder() reads
                // as the default. A failed move never gets here, so the setting keeps naming the
                // old folder.
                if (toDefault)
                    model_.settings().remove(historyFolderSetting);
                else
                    model_.settings().set(historyFolderSetting, target.string());
                AppLog::note(fmt::format("history: moved {} tracks from {} to {}", **moved,
                                         from.string(), target.string()));
            } else {
                const std::string why =
                    !moved ? moved.error().line() : moved->error().description();
                AppLog::error("history: could not move " + from.string() + " to " +
                              target.string() + ": " + why);
                model_.historyKeeper().edit([&](HistoryState& s) { s.settingsProblem = why; });
            }
            trackHistory_ =
                std::make_shared<kit::TrackHistory>(folder, folder == kit::AppFolders::tracks());
            // Must be cleared before the waiting recordings go to keep(), which would otherwise
            // put them straight back into keepsWaiting_.
            historyMoving_ = false;
            model_.setWorking(std::nullopt);
            // Emptied so that the figures are read anew from the files in the folder now in use.
            model_.historyKeeper().edit([](HistoryState& s) { s.historyFigures.clear(); });
            loadHistory();
            auto waiting = std::move(keepsWaiting_);
            keepsWaiting_.clear();
            for (auto& pending : waiting) keep(std::move(pending));
        });
}

}  // namespace pathwright::app
