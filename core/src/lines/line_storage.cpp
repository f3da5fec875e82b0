// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/line_storage.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/stored_file.h"
#include "logging/logging.h"
#include "model/json_text.h"
#include "text/utf8.h"

namespace pathwright::core::lines {

namespace {

namespace fs = std::filesystem;
namespace logging = core::logging;

using Found = base::StoredRead::Found;

// One bad entry refuses the whole map, with the reason in `error`, rather than dropping that count
// unnoticed. An empty object is valid and gives an empty map.
std::optional<FixCountMap> parseCounts(std::string_view text, std::string& error) {
    if (text::utf8::firstFault(text)) {
        error = "the file is not UTF-8 text";
        return std::nullopt;
    }
    auto parsed = model::parseJson(text);
    if (auto* syntax = std::get_if<model::JsonSyntaxError>(&parsed)) {
        error = syntax->text();
        return std::nullopt;
    }
    const auto& value = std::get<model::Json>(parsed);
    if (!value.is_object()) {
        error = "invalid type: expected a map of counts";
        return std::nullopt;
    }
    FixCountMap counts;
    for (const auto& [name, count] : value.items()) {
        if (!count.is_number_integer()) {
            error = "invalid type: the count of " + name + " is not a whole number";
            return std::nullopt;
        }
        // Counts are kept as signed 64-bit numbers. 9223372036854775807 still fits, but one more
        // would turn negative in the conversion, so it is refused. Negative whole numbers pass.
        if (count.is_number_unsigned() && count.get<std::uint64_t>() > INT64_MAX) {
            error = "invalid value: the count of " + name + " is too large";
            return std::nullopt;
        }
        counts.emplace(name, count.get<std::int64_t>());
    }
    return counts;
}

// A file past the cap was never read, so it may hold what a person wants back: before it is
// written over it is copied aside; why not, when it could not be.
std::optional<std::string> keptIfTooLarge(const fs::path& path) {
    // An empty answer means the caller may go on to write, either because there was nothing to
    // keep or because the copy was made; a text means it must not write.
    struct stat facts {};
    // lstat does not follow a symbolic link, so a link is not a regular file here and is not
    // copied. A file of exactly 67108864 bytes is within the cap, and its size is looked at only
    // after lstat has succeeded.
    if (base::systemCalls().lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) ||
        static_cast<std::uint64_t>(facts.st_size) <= mostFileBytes)
        return std::nullopt;
    // No cap is passed, unlike in DirStorage::read, because the copy needs all the bytes of a file
    // that is known to exceed it.
    const base::StoredRead there = base::readStoredFile(path);
    std::string why = there.problem();
    if (there.found == Found::read) {
        const base::KeptAside kept = base::keepAside(path, there.bytes);
        if (kept.copy) {
            logging::note(fmt::format("lines: {} is larger than {} bytes; it is kept as {}",
                                      path.string(), mostFileBytes, kept.copy->string()));
            return std::nullopt;
        }
        // The file was read but not copied, so the reason given below is the failed copy and not
        // the read.
        why = kept.error;
    }
    const std::string text = fmt::format(
        "{} is larger than {} bytes and could not be kept aside ({}), so it is not "
        "written over",
        path.string(), mostFileBytes, why);
    logging::error("lines: " + text);
    return text;
}

}  // namespace

// An empty answer is success. A caller that ignores the result loses no message, since a failure
// is logged before its text is returned.
std::optional<std::string> writeAtomic(const fs::path& path, std::string_view bytes) {
    base::StoreOptions options;
    options.makeFolders = true;
    const auto stored = base::storeFile(path, bytes, options);
    if (stored) return std::nullopt;
    const base::StoreError& failure = stored.error();
    std::string text;
    // When the folder could not be made, the message names both the folder and the file that is
    // lost with it.
    if (failure.step == base::StoreStep::folder) {
        text = fmt::format("could not make the folder {}: {}; {} is not written",
                           path.parent_path().string(), failure.systemText(),
                           path.filename().string());
    } else {
        // The message names the path that was being worked on: the temporary file for a failed
        // step before the rename, the target itself for the rename or when there is no temporary
        // name.
        const bool temporary =
            failure.step != base::StoreStep::rename && !failure.temporary.empty();
        text = fmt::format("could not write {}: {}",
                           (temporary ? failure.temporary : path).string(), failure.systemText());
    }
    logging::error("lines: " + text);
    return text;
}

// The lock lasts as long as the returned pointer, so a caller must keep it in a variable until its
// write is done. LineStore keeps it in `held` for the rest of each changing method.
std::unique_ptr<base::ListLock> DirStorage::hold() {
    return std::make_unique<base::ListLock>(folder_, true);
}

DirStorage::DirStorage(fs::path folder, fs::path fixCountsFile)
    : folder_(std::move(folder)), fixCountsFile_(std::move(fixCountsFile)) {}

// The caller gets the same empty answer for a missing file and a failed read; only the log tells
// them apart. The cap is the one LineStore::remember checks before it writes, so a line is not
// stored that would be too long to read here.
std::optional<std::string> DirStorage::read(std::string_view file) {
    const fs::path path = folder_ / fs::path(file);
    base::StoredRead found = base::readStoredFile(path, mostFileBytes);
    if (found.found == Found::read) return std::move(found.bytes);
    if (found.found == Found::failed)
        logging::errorRepeated(
            fmt::format("lines: could not read {}: {}", path.string(), found.problem()));
    return std::nullopt;
}

std::optional<std::string> DirStorage::write(std::string_view file, std::string_view bytes) {
    const fs::path path = folder_ / fs::path(file);
    // Has to come before the write, which replaces the old file and with it the only copy of its
    // bytes.
    if (auto kept = keptIfTooLarge(path)) return kept;
    return writeAtomic(path, bytes);
}

void DirStorage::remove(std::string_view file) {
    const fs::path path = folder_ / fs::path(file);
    std::error_code code;
    // The overload with an error code reports through `code` instead of throwing.
    fs::remove(path, code);
    if (code && code != std::errc::no_such_file_or_directory)
        logging::error(
            fmt::format("lines: could not remove {}: {}", path.string(), code.message()));
}

// The state belongs with the counts: a caller that changes them hands it back to setFixCounts,
// which decides from it what happens to the old file.
FixCounts DirStorage::fixCounts() {
    const base::StoredRead found = base::readStoredFile(fixCountsFile_, mostFileBytes);
    // The state stays `read` by default, so the first count can be written with nothing to keep
    // aside.
    if (found.found == Found::missing) return {};
    // Tested before the general failure, because the two states differ in effect: a file that is
    // too large can be kept aside and replaced, while an unreadable one blocks the write.
    if (found.error == base::tooLarge) {
        logging::errorRepeated(
            fmt::format("lines: {} is not readable: {}; the fix counts start again from none",
                        fixCountsFile_.string(), found.problem()));
        return {{}, FixCountsState::unparsable};
    }
    if (found.found == Found::failed) {
        logging::errorRepeated(
            fmt::format("lines: could not read {}: {}; the fix counts start again from none",
                        fixCountsFile_.string(), found.problem()));
        return {{}, FixCountsState::unreadable};
    }
    std::string error;
    auto counts = parseCounts(found.bytes, error);
    if (!counts) {
        logging::errorRepeated(
            fmt::format("lines: {} is not readable: {}; the fix counts start again from none",
                        fixCountsFile_.string(), error));
        return {{}, FixCountsState::unparsable};
    }
    return {std::move(*counts), FixCountsState::read};
}

// `found` has to be the state that came with these counts from fixCounts(). Passing `read` for a
// damaged file would replace it without a copy.
void DirStorage::setFixCounts(const FixCountMap& counts, FixCountsState found) {
    if (found == FixCountsState::unreadable) {
        // Whatever is there may still hold counts; a later run may read it again.
        logging::error(fmt::format("lines: {} is not written, since it could not be read",
                                   fixCountsFile_.string()));
        return;
    }
    if (found == FixCountsState::unparsable) {
        // Read anew and without a cap, since fixCounts() did not hand on the bytes and the file
        // may be unparsable just for its size. If it has gone since, there is nothing to keep and
        // the write goes ahead.
        const base::StoredRead there = base::readStoredFile(fixCountsFile_);
        if (there.found == Found::failed) {
            logging::error(fmt::format("lines: {} is not written, since it could not be read",
                                       fixCountsFile_.string()));
            return;
        }
        if (there.found == Found::read) {
            // The copy must exist before the file is replaced; without one the new counts are
            // given up and the old file stays.
            if (const base::KeptAside kept = base::keepAside(fixCountsFile_, there.bytes);
                !kept.copy) {
                logging::error(fmt::format("lines: could not keep {} aside: {}; it is not written",
                                           fixCountsFile_.string(), kept.error));
                return;
            }
        }
    }
    // Starts as an object so that an empty map is written as {}, which parseCounts accepts, and
    // not as null, which it refuses.
    model::Json map = model::Json::object();
    for (const auto& [name, count] : counts) map[name] = count;
    // The result is dropped because writeAtomic has already logged a failure and this method has
    // no way to return it.
    writeAtomic(fixCountsFile_, model::printJson(map));
}

}  // namespace pathwright::core::lines
