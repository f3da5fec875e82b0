// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/device_snapshot.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"
#include "device/device_identity.h"
#include "log/app_log.h"
#include "operations/leftovers.h"
#include "service/watch_files.h"
#include "support/file_read.h"
#include "support/text.h"

namespace pathwright::kit {
namespace fs = std::filesystem;
namespace {

// The copy is read with the snapshot's own limit: a drive file can grow after it was listed.
DeviceError grewPast(GPSSession& session, const DeviceFile& file) {
    return DeviceError::failed("Could not read " + session.path(file) + ": it grew past " +
                               DeviceIdentity::bytes(SnapshotReader::sizeLimit) +
                               " while it was copied.");
}

// A drive's file is read where it is; over MTP it comes through a copy in the scratch folder,
// named `prefix` + its id + ".gpx"; the path is made only then, as a drive reads all in place.
Result<std::vector<std::uint8_t>> fetch(GPSSession& session, const DeviceFile& file,
                                        const fs::path& scratch, std::string_view prefix) {
    // No value at all means the session does not read this file in place, and the copy below is
    // made. A value that is an error goes back to the caller as it is, so a failed read in place
    // is not tried again as a download.
    if (auto inPlace = session.readInPlace(file, SnapshotReader::sizeLimit)) {
        // The limit is inclusive: a file of exactly 33554432 bytes passes, one byte more is
        // refused.
        if (*inPlace && (*inPlace)->size() > SnapshotReader::sizeLimit)
            return grewPast(session, file);
        return std::move(*inPlace);
    }
    const fs::path copy = scratch / (std::string(prefix) + std::to_string(file.id) + ".gpx");
    if (auto got = session.download(file, copy); !got) return std::move(got).error();
    FileRead read = readWholeFile(copy, SnapshotReader::sizeLimit);
    // Tested before the general failure, so that the message names the file on the unit and its
    // growth, not the copy on this computer.
    if (read.failure == FileRead::Failure::tooBig) return grewPast(session, file);
    if (!read)
        return DeviceError::failed("Could not read " + copy.string() +
                                   " on this computer: " + read.error.message() + ".");
    return std::move(read.bytes);
}

// A text as its JSON tree would print it: most names need no escape and go in as they are.
void appendJSONString(const std::string& text, std::string& out) {
    // Without the cast, a byte of a multi-byte UTF-8 character is negative where char is signed
    // and would count as a control character, sending every accented name through the tree.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\';
    });
    if (plain) {
        out += '"';
        out += text;
        out += '"';
    } else {
        // Dumping throws on text that is not UTF-8, which is why archiveKeys repairs the names
        // before they get here.
        out += Json(text).dump();
    }
}

// A JSON array of strings of printable ASCII without escapes, as the core prints archive keys;
// none for any other text, which the tree reads.
std::optional<std::vector<std::string>> plainStrings(std::string_view text) {
    std::vector<std::string> strings;
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
    std::size_t at = 1;
    // The index of the closing bracket. For ["a","b"] it is 8: the first pass takes the text from
    // 2 to 3 and leaves at on the comma at 4, the second takes 6 to 7 and ends at 8. For [] the
    // loop does not run, and the answer is an empty list, not none.
    const std::size_t end = text.size() - 1;
    while (at < end) {
        if (!strings.empty()) {
            if (text[at] != ',') return std::nullopt;
            ++at;
        }
        // Also turns down a trailing comma: in ["a",] stepping over the comma brings at to the
        // closing bracket. A space between the elements fails here or at the comma test, and the
        // text goes to the tree.
        if (at >= end || text[at] != '"') return std::nullopt;
        const std::size_t from = ++at;
        while (at < end && text[at] != '"') {
            const auto c = static_cast<unsigned char>(text[at]);
            if (c < 0x20 || c > 0x7E || c == '\\') return std::nullopt;
            ++at;
        }
        if (at >= end) return std::nullopt;
        strings.emplace_back(text.substr(from, at - from));
        ++at;
    }
    return strings;
}

}  // namespace

SnapshotReader::SnapshotReader(TopicLog& log, fs::path temporary,
                               std::function<void(const DeviceIdentity&)> sawGPS)
    : log_(log), temporary_(std::move(temporary)), sawGPS_(std::move(sawGPS)) {}

// A failure is logged here and thrown on, so the caller gets no made-up key.
std::string SnapshotReader::archiveKey(const std::string& name, std::uint64_t size) {
    try {
        // A drive can hold names that are no UTF-8; the key is made of the name as shown.
        return Bridge::call<std::string>(
            "history.archiveKey", {{"name", Json(repairedUtf8(name))}, {"size", Json(size)}});
    } catch (const std::exception& error) {
        SharedCodeLog::failed("history.archiveKey", error);
        throw;
    }
}

std::vector<std::string> SnapshotReader::archiveKeys(const std::vector<DeviceFile>& files) {
    // Thousands of recordings: their names and keys go through the boundary as text printed and
    // read here, without a tree of either on this side.
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const DeviceFile& file : files) names.push_back(repairedUtf8(file.name));
    // Both printers hold references to names and files, so they must not be used after this
    // function returns.
    const auto printNames = [&names](std::string& out) {
        out += '[';
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) out += ',';
            appendJSONString(names[i], out);
        }
        out += ']';
    };
    const auto printSizes = [&files](std::string& out) {
        out += '[';
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (i > 0) out += ',';
            out += std::to_string(files[i].size);
        }
        out += ']';
    };
    try {
        const std::string answer = Bridge::callText("history.archiveKeys",
                                                    {{"names", Argument::printedBy(printNames)},
                                                     {"sizes", Argument::printedBy(printSizes)}},
                                                    std::nullopt);
        // The quick reader comes first; an answer it cannot take is decoded in full, so the shape
        // of the text changes the speed and not the keys.
        auto keys = plainStrings(answer);
        if (!keys) keys = Bridge::decode<std::vector<std::string>>(answer);
        // The caller pairs keys with files by index alone, so a list of another length would give
        // recordings the wrong keys or be read past its end.
        if (keys->size() != files.size())
            throw DecodingError("history.archiveKeys gave " + std::to_string(keys->size()) +
                                " keys for " + std::to_string(files.size()) + " files");
        return std::move(*keys);
    } catch (const std::exception& error) {
        SharedCodeLog::failed("history.archiveKeys", error);
        throw;
    }
}

Result<DeviceSnapshot> SnapshotReader::read(
    GPSSession& session, const std::optional<std::set<std::string>>& archiveKnown) {
    std::error_code failure;
    // One error code serves both steps: if the system's folder cannot be found, nothing is created
    // and the same message reports it. A folder given by the caller is created when missing.
    const fs::path base = temporary_.empty() ? fs::temp_directory_path(failure) : temporary_;
    if (!failure) fs::create_directories(base, failure);
    if (failure)
        return DeviceError::failed("Could not make a scratch folder in " + base.string() + ": " +
                                   failure.message() + ".");
    // Runs that were killed left theirs; a living run holds its own, which stays.
    removeLeftovers(base, isScratchName, "a scratch folder", log_.log());
    // Declared before the cleanup below and so destroyed after it: the folder is removed while
    // this run still holds it.
    HeldPath held;
    if (auto problem = HeldPath::makeScratch(base, held))
        return DeviceError::failed("Could not make a scratch folder in " + base.string() + ": " +
                                   *problem + ".");
    // A destructor, so the folder goes on every way out of readInto, whether it returns a
    // snapshot, returns an error or throws.
    struct Cleanup {
        fs::path folder;
        ~Cleanup() { AppLog::remove(folder, "the scratch folder of a GPS read"); }
    } cleanup{held.path()};
    return readInto(session, archiveKnown, held.path());
}

Result<DeviceSnapshot> SnapshotReader::readInto(
    GPSSession& session, const std::optional<std::set<std::string>>& archiveKnown,
    const fs::path& scratch) {
    const DeviceLog& out = log_.log();
    DeviceSnapshot snapshot;
    const DeviceIdentity identity = session.identity(scratch);
    log_.logOnChange(joined(identity.logLines(), "\n"), "identity");
    if (sawGPS_) sawGPS_(identity);
    const bool watch = session.layout() == DeviceLayout::watch;

    auto gpx = session.gpxFiles();
    if (!gpx) return std::move(gpx).error();
    // What was read ahead and not taken, as when a read fails part way, goes with the reader.
    struct DropReadAhead {
        GPSSession& session;
        ~DropReadAhead() { session.readAhead({}, sizeLimit); }
    } dropReadAhead{session};
    std::vector<DeviceFile> toRead;
    for (const auto& file : *gpx)
        if (file.size <= sizeLimit) toRead.push_back(file);
    // Announces the files the loop below will fetch, in the same order and with those over the
    // limit left out.
    session.readAhead(toRead, sizeLimit);
    std::vector<std::string> listed;
    std::uint64_t listedBytes = 0;
    for (const auto& file : *gpx) {
        const std::string path = session.path(file);
        if (file.size > sizeLimit) {
            out.note("not reading " + path + ": " + DeviceIdentity::bytes(file.size) +
                     " is too big");
            snapshot.tooBig.push_back(file);
            continue;
        }
        auto bytes = fetch(session, file, scratch, "");
        // Only this kind of error is confined to its file. Any other kind falls through to the
        // return below and ends the whole read, with no partial snapshot.
        if (!bytes && bytes.error().kind() == DeviceError::Kind::failed) {
            // One file the unit will not give must not hide every other one.
            out.error("could not read " + path + ": " + bytes.error().errorDescription() +
                      "; listed as not readable");
            snapshot.unreadable.push_back(file);
            continue;
        }
        if (!bytes) return std::move(bytes).error();
        // The path is compared in lower case, so a file under /NewFiles/ counts as well. Off a
        // watch nothing is ever waiting.
        const bool waiting =
            watch && DeviceRules::lowerCased(path).find("/newfiles/") != std::string::npos;
        if (watch && DeviceRules::lowerCased(file.name).ends_with(".gpx")) {
            // Already GPX: taken as it is, and waiting like a course until the watch takes it in.
            if (waiting) snapshot.waitingCourses.insert(file.id);
            snapshot.files.push_back({file, std::move(*bytes)});
        } else if (watch) {
            // Three outcomes: an error is logged and the file left out, no value means it holds no
            // course to show and is left out too, and bytes are the GPX that takes the place of
            // the file's own content.
            auto read = WatchFiles::courseGPX(*bytes);
            if (!read) {
                out.error("watch: could not read the course " + path + ": " + read.error().message +
                          "; not listed");
                continue;
            }
            std::optional<std::vector<std::uint8_t>> converted = std::move(read).value();
            if (!converted) {
                out.note("watch: " + path + " is not a course with a line; not listed");
                continue;
            }
            if (waiting) snapshot.waitingCourses.insert(file.id);
            snapshot.files.push_back({file, std::move(*converted)});
        } else {
            snapshot.files.push_back({file, std::move(*bytes)});
        }
        // Reached only by files that went into the snapshot. The size is the one the unit listed,
        // not that of the converted GPX.
        listed.push_back(path + " " + DeviceIdentity::bytes(file.size));
        listedBytes += file.size;
    }

    if (archiveKnown) {
        auto archive = session.archiveFiles();
        if (!archive) return std::move(archive).error();
        std::size_t fresh = 0;
        std::size_t withTrack = 0;
        const std::vector<std::string> keys = archiveKeys(*archive);
        // Runs parallel to the archive and its keys, so the second loop takes exactly the files
        // chosen here without looking up their keys again.
        std::vector<bool> toTake(archive->size());
        toRead.clear();
        for (std::size_t i = 0; i < archive->size(); ++i) {
            const DeviceFile& file = (*archive)[i];
            if (file.size > sizeLimit || archiveKnown->count(keys[i])) continue;
            toTake[i] = true;
            toRead.push_back(file);
        }
        session.readAhead(toRead, sizeLimit);
        for (std::size_t i = 0; i < archive->size(); ++i) {
            if (!toTake[i]) continue;
            const DeviceFile& file = (*archive)[i];
            ++fresh;
            // The prefix keeps these copies apart from those of the first loop, which share the
            // scratch folder and are named by id alone.
            auto bytes = fetch(session, file, scratch, "archive-");
            // Stricter than the first loop: any failed fetch of a recording ends the read,
            // whatever the kind of error.
            if (!bytes) return std::move(bytes).error();
            if (watch) {
                auto converted = WatchFiles::activityGPX(*bytes, identity.displayName());
                if (!converted) {
                    out.error("watch: could not read the activity " + session.path(file) + ": " +
                              converted.error().message + "; it is read again next time");
                    continue;
                }
                *bytes = converted->value_or(std::vector<std::uint8_t>{});
            }
            // A watch activity without a track has empty bytes here. It is not counted but still
            // goes into the snapshot. With ten files, seven known, one unreadable and one without
            // a track, the log says three not read before and one of them outdoors.
            if (!bytes->empty()) ++withTrack;
            snapshot.archive.push_back({file, std::move(*bytes)});
        }
        if (!archive->empty()) {
            log_.logOnChange(
                watch ? "watch activities: " + std::to_string(archive->size()) + " files, " +
                            std::to_string(fresh) + " not read before, " +
                            std::to_string(withTrack) + " of them outdoors (with a track)"
                      : "GPS archive: " + std::to_string(archive->size()) + " track files, " +
                            std::to_string(fresh) + " not read before",
                "archive");
        }
    }

    // Maps are only listed, never fetched, so the size limit does not apply to them.
    auto maps = session.mapFiles();
    if (!maps) return std::move(maps).error();
    std::vector<std::string> mapTexts;
    for (const auto& map : *maps)
        mapTexts.push_back(session.path(map) + " " + DeviceIdentity::bytes(map.size));
    std::string contents = "GPS contents: " + std::to_string(listed.size()) + " .gpx files (" +
                           DeviceIdentity::bytes(listedBytes) + "): " + joined(listed, ", ") +
                           "; " + std::to_string(maps->size()) + " .img maps";
    if (!mapTexts.empty()) contents += ": " + joined(mapTexts, ", ");
    log_.logOnChange(contents, "contents");

    snapshot.storages = session.storages();
    // The first primary storage gives the sizes; when none is marked primary, both keep their
    // initial values.
    for (const auto& storage : snapshot.storages) {
        if (!storage.primary) continue;
        snapshot.freeBytes = storage.freeBytes;
        snapshot.totalBytes = storage.totalBytes;
        break;
    }
    snapshot.model = session.model();
    // Moved only now, since the log text above still needed the list.
    snapshot.maps = std::move(*maps);
    snapshot.identity = identity;
    snapshot.volumes = session.volumes();
    return snapshot;
}

}  // namespace pathwright::kit
