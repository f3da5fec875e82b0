// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <system_error>

#include "base/stored_file.h"
#include "log/app_log.h"
#include "support/app_folders.h"
#include "support/atomic_file.h"
#include "support/file_read.h"

namespace pathwright::kit {
namespace {

// A settings file this large is not ours; reading it whole would only waste memory.
constexpr std::size_t largestFile = 16 * 1024 * 1024;

// Reads the whole file, or gives the reason it could not.
std::optional<std::string> readWhole(const std::filesystem::path& path, std::string& reason) {
    const FileRead read = readWholeFile(path, largestFile);
    // tooBig carries no system error code, so it needs words here; the size they name must change
    // together with largestFile.
    if (read.failure == FileRead::Failure::tooBig) {
        reason = "it is larger than 16 MiB";
        return std::nullopt;
    }
    if (!read) {
        reason = read.error.message();
        return std::nullopt;
    }
    return read.text();
}

}  // namespace

// The inode matters because a save renames a new file into place, which can show even when size
// and time are the same. Two stamps of an absent file are equal.
bool Settings::Stamp::operator==(const Stamp& other) const {
    return present == other.present && device == other.device && inode == other.inode &&
           size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
}

// The path is worked out on each call, so a changed config folder leads to another store. Stores
// are held by pointer and not erased here, so references given out earlier stay valid.
Settings& Settings::shared() {
    static std::mutex lock;
    static std::map<std::filesystem::path, std::unique_ptr<Settings>> stores;
    std::filesystem::path file = AppFolders::config() / (std::string(identifier) + ".json");
    std::lock_guard guard(lock);
    auto& store = stores[file];
    if (!store) store = std::make_unique<Settings>(file);
    return *store;
}

Settings::Settings(std::filesystem::path file) : file_(std::move(file)) {}

Settings::Stamp Settings::stampNow() const {
    struct stat info {};
    Stamp stamp;
    // Any failure of stat, not just a missing file, gives the absent stamp, and refresh() then
    // falls back to an empty object.
    if (::stat(file_.c_str(), &info) != 0) return stamp;
    stamp.present = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified = info.st_mtim;
    return stamp;
}

// Brings values_ in line with the disk when the stamp has changed. The caller must hold mutex_, as
// this const method replaces the mutable members.
void Settings::refresh() const {
    Stamp now = stampNow();
    if (loaded_ && *loaded_ == now) return;
    // The stamp is taken before the read, so a change that lands during it differs from the stamp
    // and causes another read next time. Storing it before the outcome is known also keeps a bad
    // file from being read and reported again on each call.
    loaded_ = now;
    frozen_ = false;
    values_ = nlohmann::json::object();
    if (!now.present) return;

    std::string reason;
    if (auto text = readWhole(file_, reason)) {
        // With exceptions turned off, bad JSON comes back as a discarded value instead of a throw.
        auto parsed = nlohmann::json::parse(*text, nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object()) {
            values_ = std::move(parsed);
            return;
        }
        reason = parsed.is_discarded() ? "it is not JSON" : "it does not hold a JSON object";
    }
    if (auto aside = base::setAside(file_)) {
        report("the settings file " + file_.string() + " could not be read (" + reason +
               "); it is kept as " + aside->string() + " and the defaults are used");
        // Moving the file changed what is on disk; without a new stamp the next refresh would take
        // that for an outside edit.
        loaded_ = stampNow();
    } else {
        frozen_ = true;
        report("the settings file " + file_.string() + " could not be read (" + reason +
               ") nor set aside; the defaults are used and changes are not saved");
    }
}

void Settings::report(std::string problem) const {
    AppLog::error("settings: " + problem);
    problem_ = std::move(problem);
}

// Saves the whole object, with mutex_ held by the caller. On false the change stays in values_,
// and the old stamp stays too, so it lasts until the file changes on disk.
bool Settings::write() {
    if (frozen_) return false;
    // The replace handler swaps invalid UTF-8 for a substitute character, where the default one
    // would throw.
    std::string text = values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (auto failure = writeFileAtomically(file_, text)) {
        report("the settings could not be saved: " + *failure);
        return false;
    }
    loaded_ = stampNow();
    return true;
}

std::optional<nlohmann::json> Settings::raw(std::string_view key) const {
    std::lock_guard guard(mutex_);
    refresh();
    auto found = values_.find(std::string(key));
    if (found == values_.end()) return std::nullopt;
    return *found;
}

bool Settings::setRaw(std::string_view key, nlohmann::json value) {
    std::lock_guard guard(mutex_);
    refresh();
    // Callers store whole lists on every read of a unit; an unchanged value costs no write
    // and no fsync, and leaves the file alone.
    auto found = values_.find(std::string(key));
    // While frozen, an equal value in memory is not proof that it was saved, so the call goes on
    // to write() and returns false.
    if (!frozen_ && found != values_.end() && *found == value) return true;
    values_[std::string(key)] = std::move(value);
    return write();
}

bool Settings::remove(std::string_view key) {
    std::lock_guard guard(mutex_);
    refresh();
    // Removing a key that is not there succeeds without a write, even while frozen.
    if (values_.erase(std::string(key)) == 0) return true;
    return write();
}

std::vector<std::string> Settings::keys() const {
    std::lock_guard guard(mutex_);
    refresh();
    std::vector<std::string> out;
    for (const auto& [key, ignored] : values_.items()) out.push_back(key);
    return out;
}

// Gives the last problem recorded without looking at the disk; a later success does not clear it.
std::optional<std::string> Settings::lastProblem() const {
    std::lock_guard guard(mutex_);
    return problem_;
}

}  // namespace pathwright::kit
