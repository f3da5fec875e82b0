// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <QPointer>
#include <QStandardPaths>
#include <filesystem>
#include <set>
#include <string_view>

#include "async/background.h"
#include "log/app_log.h"
#include "platform/desktop.h"
#include "platform/file_dialogs.h"
#include "state/app_model.h"
#include "state/unit_changes.h"
#include "support/atomic_file.h"

namespace pathwright::app {
namespace {

// Two logs of one minute share a name; the second becomes "… 2.gpx" rather than overwrite the
// first. A file left by an earlier save is still replaced.
std::string unclashed(const std::string& fileName, std::set<std::string>& used) {
    // The stem is the name less its last four characters, the length of ".gpx". A name of four
    // characters or fewer gets an empty stem.
    const std::string stem = fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : "";
    std::string candidate = fileName;
    // Counts up from 2 until the name is free within this save: "a.gpx" asked for three times
    // gives "a.gpx", "a 2.gpx" and "a 3.gpx". Numbered names go into the set as well, so a later
    // log whose own name is "a 2.gpx" moves on to "a 2 2.gpx".
    for (int i = 2; used.contains(candidate); ++i) candidate = fmt::format("{} {}.gpx", stem, i);
    used.insert(candidate);
    return candidate;
}

// What writeLogs hands back to the main thread. No problem means that each log was written; with
// one, written holds just the files finished before it.
struct SavedLogs {
    std::vector<std::filesystem::path> written;
    /// The error notice of the write that failed; the files before it stay.
    std::optional<std::string> problem;
};

// Writes the logs in order and stops at the first failure. It runs off the main thread, so it
// works on its arguments alone and never touches the model. The set of used names starts empty on
// each call, which is why names clash only within one save.
SavedLogs writeLogs(const std::filesystem::path& folder, const std::vector<TripLog>& logs) {
    SavedLogs saved;
    std::set<std::string> used;
    for (const auto& log : logs) {
        const std::string name = unclashed(log.fileName(), used);
        // A log without bytes is handled as a failed write, so no empty file is left in the
        // folder. Otherwise the answer is the error text of the write, or none when it succeeded.
        const std::optional<std::string> problem =
            log.data.empty() ? std::optional<std::string>("the GPS gave no points for it")
                             : kit::writeFileAtomically(
                                   folder / name,
                                   std::string_view(reinterpret_cast<const char*>(log.data.data()),
                                                    log.data.size()),
                                   0644);
        if (problem) {
            saved.problem = "Could not write " + name + ": " + *problem;
            return saved;
        }
        saved.written.push_back(folder / name);
    }
    return saved;
}

}  // namespace

// Goes through the logs of the last read, so the result keeps their order whatever the order of
// selection. A selection that holds only things other than logs also counts as none selected and
// gives all of them.
std::vector<TripLog> UnitChanges::logsToSave() const {
    std::vector<TripLog> chosen;
    for (const auto& log : model_.read_.logs)
        if (model_.selection_.contains(Selection::log(log.id))) chosen.push_back(log);
    return chosen.empty() ? model_.read_.logs : chosen;
}

void UnitChanges::saveLogs(const std::vector<TripLog>& logs) {
    model_.assertMain();
    if (logs.empty()) return;
    FileRequest request;
    request.kind = FileRequest::Kind::folder;
    request.title = QStringLiteral("Save Trip Logs");
    request.message = QString::fromStdString(
        logs.size() == 1 ? "Choose a folder for the log " + logs.front().title(model_.now())
                         : fmt::format("Choose a folder for the {} logs", logs.size()));
    request.acceptLabel = QStringLiteral("Save Here");
    request.directory = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The dialog answers later; the model may be gone by then.
    FileDialogs::current().ask(
        request, [self = QPointer<AppModel>(&model_), logs](const QStringList& paths) {
            // An answer that names no folder ends the save without a notice.
            if (!self || paths.isEmpty() || paths.front().isEmpty()) return;
            AppModel* const model = self.data();
            const std::filesystem::path folder = paths.front().toStdString();
            // The writes are synchronised to disk, which is no work for the main thread.
            Background::run(
                model, "saving trip logs", [folder, logs] { return writeLogs(folder, logs); },
                [model, folder](Background::Value<SavedLogs> saved) {
                    // Two kinds of failure arrive here. This one means the background work itself
                    // failed and there is no SavedLogs to look at; the next is a write that
                    // writeLogs reported, after which the files before it are neither logged nor
                    // shown.
                    if (!saved) {
                        model->show("Could not save the trip logs: " + saved.error().line(), true,
                                    std::nullopt);
                        return;
                    }
                    if (saved->problem) {
                        model->show(*saved->problem, true, std::nullopt);
                        return;
                    }
                    const auto& written = saved->written;
                    kit::AppLog::note(
                        fmt::format("Saved {} trip logs to {}", written.size(), folder.string()));
                    // A path that ends in a slash has an empty last component, so the name is
                    // taken from its parent: "/data/Logs/" and "/data/Logs" both give "Logs".
                    const std::string folderName = folder.filename().empty()
                                                       ? folder.parent_path().filename().string()
                                                       : folder.filename().string();
                    // The notice for a single log carries the path of the file, the one for
                    // several the path of the folder.
                    if (written.size() == 1)
                        model->show("Saved " + written.front().filename().string() + " in " +
                                        folderName + ".",
                                    false, written.front().string());
                    else
                        model->show(fmt::format("Saved {} logs in {}.", written.size(), folderName),
                                    false, folder.string());
                    QStringList shown;
                    for (const auto& f : written)
                        shown.push_back(QString::fromStdString(f.string()));
                    Desktop::current().showFiles(shown);
                });
        });
}

}  // namespace pathwright::app
