// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/update/whats_new.h"

#include <QFile>
#include <fstream>

#include "base/utf8.h"
#include "log/app_log.h"
#include "log/build_info.h"
#include "state/app_model.h"
#include "state/update/updates.h"
#include "support/settings.h"
#include "update/version_number.h"

namespace pathwright::app {
namespace {

constexpr std::string_view settingKey = "lastVersionRun";
constexpr std::streamoff logTail = 65536;

std::optional<WhatsNew::Page>& prepared() {
    static std::optional<WhatsNew::Page> page;
    return page;
}

}  // namespace

std::vector<kit::ReleaseNote> WhatsNew::notes() {
    QFile file(":/WhatsNew.md");
    if (!file.exists()) {
        kit::AppLog::error("what's new: WhatsNew.md is not in the app; there are no notes to show");
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        kit::AppLog::error("what's new: could not read " + file.fileName().toStdString() + ": " +
                           file.errorString().toStdString() + "; there are no notes to show");
        return {};
    }
    const QByteArray bytes = file.readAll();
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // One bad byte rejects the whole file, unlike the log below, which is read leniently.
    if (auto fault = base::utf8::firstFault(text)) {
        kit::AppLog::error("what's new: could not read " + file.fileName().toStdString() +
                           ": it is not UTF-8 text at byte " + std::to_string(fault->index) +
                           "; there are no notes to show");
        return {};
    }
    return kit::ReleaseNotes::parse(text);
}

WhatsNew::Page WhatsNew::everything() {
    Page page;
    const std::string running = kit::BuildInfo::version();
    // Notes newer than the running version are left out; its own note compares as 0 and stays.
    for (auto& note : notes())
        if (kit::VersionNumber::compare(note.version, running) <= 0)
            page.notes.push_back(std::move(note));
    return page;
}

const std::optional<WhatsNew::Page>& WhatsNew::afterUpdate() { return prepared(); }

std::optional<std::string> WhatsNew::versionInLog(const std::filesystem::path& log) {
    std::ifstream in(log, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // tellg() gives -1 on failure; taken as 0, the read starts at the beginning.
    if (size < 0) size = 0;
    in.clear();
    // Only the tail is read: a log of 100000 bytes is read from byte 34464, a shorter one than
    // logTail from 0.
    in.seekg(size > logTail ? size - logTail : 0, std::ios::beg);
    in.clear();
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    // The cut may fall inside a character.
    return kit::ReleaseNotes::lastVersion(base::utf8::lenient(bytes));
}

std::optional<WhatsNew::Page> WhatsNew::launch(std::string_view running, kit::Settings& settings,
                                               const std::filesystem::path& log,
                                               const std::vector<kit::ReleaseNote>& notes) {
    if (kit::VersionNumber::parts(running).empty()) return std::nullopt;
    auto previous = settings.value<std::string>(settingKey);
    if (!previous) {
        // The version found in the log is stored at once, so later launches don't depend on the
        // log. With neither source there is nothing to compare, and no page.
        previous = versionInLog(log);
        if (!previous) return std::nullopt;
        (void)settings.set(settingKey, *previous);
    }
    // With 1.4 stored, running 1.6 goes on to the notes; running 1.4 again or going back to 1.3
    // stops here.
    if (kit::VersionNumber::compare(running, *previous) != 1) return std::nullopt;
    auto unseen = kit::ReleaseNotes::unseen(notes, previous, running);
    if (unseen.empty()) return std::nullopt;
    return Page{previous, std::move(unseen)};
}

void WhatsNew::remember(std::string_view running, kit::Settings& settings) {
    if (kit::VersionNumber::parts(running).empty()) return;
    // Most launches run the version already there, and each write syncs the settings to disk.
    if (settings.value<std::string>(settingKey) == std::string(running)) return;
    (void)settings.set(settingKey, std::string(running));
}

void WhatsNew::noteLaunch() {
    const std::string running = kit::BuildInfo::version();
    // A development build has no version to compare, so it reads and writes nothing.
    if (kit::VersionNumber::parts(running).empty()) return;
    // A page already prepared is kept, so a repeated call can't replace it.
    if (!prepared())
        prepared() = launch(running, kit::Settings::shared(), kit::AppLog::file(), notes());
}

void WhatsNew::remember() { remember(kit::BuildInfo::version(), kit::Settings::shared()); }

void WhatsNew::showAfterUpdate(AppModel& model) {
    // A page already on show is not replaced.
    if (model.updates().state().whatsNew || !afterUpdate()) return;
    model.updates().edit([](UpdateState& s) { s.whatsNew = afterUpdate(); });
}

void WhatsNew::showEverything(AppModel& model) {
    model.updates().edit([](UpdateState& s) { s.whatsNew = everything(); });
}

}  // namespace pathwright::app
