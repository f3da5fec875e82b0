// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "async/background.h"
#include "async/main_thread.h"
#include "device/byte_count.h"
#include "device/device_error.h"
#include "device/device_records.h"
#include "log/app_log.h"
#include "maps/garmin_image.h"
#include "maps/garmin_image_builder.h"
#include "maps/zip_entries.h"
#include "platform/timers.h"
#include "state/app_model.h"
#include "state/send_list.h"

namespace pathwright::app {

using kit::AppLog;
namespace fs = std::filesystem;

namespace {

// Prepares maps for sending, from an .img as it lies, an .img inside a .zip, or a map bundle
// packed into one image, and keeps them as stages in mapStages_. A job starts on the main thread,
// background work reads and writes the files, and a completion handler adds the stage or shows the
// failure before it ends the job. One job runs at a time, marked by model_.working_; a map that
// arrives meanwhile waits in queuedMaps_ for takeNextMap(). A stage owns its scratch folder, which
// goes when the stage is removed or replaced.
constexpr std::uint64_t mapRoomBytes = 64ULL * 1024 * 1024;

std::string lowerText(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<std::uint64_t> statvfsFree(const fs::path& folder) {
    struct statvfs facts {};
    if (::statvfs(folder.c_str(), &facts) != 0) return std::nullopt;
    // f_bavail leaves out the blocks reserved for root and is counted in units of f_frsize, not
    // f_bsize. The cast comes first so that the product is 64 bits wide.
    return static_cast<std::uint64_t>(facts.f_bavail) * facts.f_frsize;
}

// scratch is set only for an image unpacked into a folder made for it. For an .img used where it
// lies it stays unset, which keeps removeMapStage() from deleting the user's own file.
struct Unpacked {
    fs::path image;
    std::optional<fs::path> scratch;
    kit::GarminImage checked;
};

// The IMG to stage and its scratch folder; a failure is the user's sentence, with libarchive's
// own words only in the log.
base::Result<Unpacked, std::string> unpackAndCheck(const fs::path& url, const fs::path& scratch,
                                                   const SendList::FreeSpace& freeSpace) {
    const std::string name = url.filename().string();
    if (lowerText(url.extension().string()) != ".zip") {
        auto checked = kit::GarminImage::check(url);
        if (!checked) return checked.error().description();
        return Unpacked{url, std::nullopt, std::move(*checked)};
    }
    const std::string cannot = "Could not unpack " + name + ".";
    auto entries = kit::ZipEntries::list(url);
    if (!entries) {
        AppLog::error("unpacking " + name + ": " + entries.error().detail);
        return cannot;
    }
    // Archives made on macOS can hold companion files under __MACOSX whose names also end in .img;
    // they are not maps.
    std::erase_if(*entries, [](const auto& e) { return e.name.starts_with("__MACOSX"); });
    const kit::ZipEntries::Entry* chosen = nullptr;
    // The first file named .img that counts as a vector map wins, and later ones are ignored.
    // chosen points into *entries, so the list must not change from here on.
    for (const auto& e : *entries)
        if (!e.folder && lowerText(e.name).ends_with(".img") &&
            kit::MapFileKinds::byName(kit::ZipEntries::lastComponent(e.name)) ==
                kit::MapFileKind::vector) {
            chosen = &e;
            break;
        }
    if (!chosen) {
        // With no usable map, a raster one is looked for first and a locked one second, so the
        // user reads why the content cannot be used instead of that there is none.
        for (auto kind : {kit::MapFileKind::raster, kit::MapFileKind::locked})
            for (const auto& e : *entries) {
                const auto last = kit::ZipEntries::lastComponent(e.name);
                if (!e.folder && kit::MapFileKinds::byName(last) == kind)
                    return kit::GarminImageError(kind == kit::MapFileKind::raster
                                                     ? kit::GarminImageError::Case::raster
                                                     : kit::GarminImageError::Case::locked,
                                                 last)
                        .description();
            }
        return "There is no .img map file inside " + name + ".";
    }
    auto noRoom = [](std::uint64_t bytes) {
        return "Not enough free space on this computer to unpack the map (" +
               kit::formatByteCount(bytes) + " needed).";
    };
    // The scratch folder does not exist yet, so its parent is asked. An unset answer means the
    // space is unknown, and unpacking goes ahead.
    const auto free = freeSpace ? freeSpace(scratch.parent_path()) : std::nullopt;
    // Leaves 64 MiB free beyond the map: an entry of 300 MiB needs more than 364 MiB. An entry
    // without a stated size passes here and is held by the limit below.
    if (free && chosen->size && *chosen->size + mapRoomBytes >= *free) return noRoom(*chosen->size);
    std::error_code error;
    fs::create_directories(scratch, error);
    if (error) return error.message();
    // The same reserve, as a limit for the writing. With 64 MiB or less free it is 0, where a
    // plain subtraction could wrap to a huge number; with unknown space there is no real limit.
    const std::uint64_t most =
        free ? (*free > mapRoomBytes ? *free - mapRoomBytes : 0) : UINT64_MAX;
    auto written = kit::ZipEntries::extract(url, chosen->name, scratch, most);
    if (!written) {
        AppLog::error("unpacking " + chosen->name + " from " + name + ": " +
                      written.error().detail);
        // No stage owns the folder yet, so a failure has to delete it here.
        AppLog::remove(scratch, "the unzipped map's scratch folder");
        if (written.error().kind == kit::ZipEntries::Failure::Kind::tooBig)
            return noRoom(chosen->size.value_or(most));
        return cannot;
    }
    auto checked = kit::GarminImage::check(*written);
    if (!checked) {
        AppLog::remove(scratch, "the unpacked map's scratch folder");
        return checked.error().description();
    }
    return Unpacked{*written, scratch, std::move(*checked)};
}

// A bundle's name comes from its own Info.xml: keep it to one file name inside the scratch folder.
std::string imageFileName(std::string name) {
    // A slash would lead into another folder, and an empty or dot name is no file name: "a/b"
    // gives "a_b.img" and ".." gives "gmapsupp.img".
    std::replace(name.begin(), name.end(), '/', '_');
    if (name.empty() || name == "." || name == "..") name = "gmapsupp";
    return name + ".img";
}

}  // namespace

void SendList::setFreeSpace(FreeSpace freeSpace) { freeSpace_ = std::move(freeSpace); }

// Only makes up a path, a new one at each call, and does not create the folder. A job therefore
// calls it once and keeps the result.
fs::path SendList::scratchFolder() const {
    std::string id = Uuid::random().text();
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const fs::path root =
        model_.parts_.scratchRoot.empty() ? fs::temp_directory_path() : model_.parts_.scratchRoot;
    return root / ("pathwright-map-" + id);
}

// The number returned has to reach endJob() however the job turns out, or the working text stays
// and later maps keep queueing.
std::uint64_t SendList::startJob(std::string text) {
    const auto job = job_.start();
    model_.setWorking(std::move(text));
    return job;
}

void SendList::endJob(std::uint64_t job) {
    if (!job_.end(job)) return;
    model_.setWorking(std::nullopt);
}

void SendList::reportProgress(std::uint64_t job, const std::string& text, double fraction) {
    model_.assertMain();
    // Progress is posted from the packing work and can arrive after the job has ended; with
    // nothing running it is dropped.
    if (!model_.working_) return;
    job_.progress(job, text, fraction);
}

void SendList::queueMap(const fs::path& url) {
    // A path that is already waiting is not queued again, and no second message is shown.
    if (std::find(queuedMaps_.begin(), queuedMaps_.end(), url) != queuedMaps_.end()) return;
    queuedMaps_.push_back(url);
    const std::string name = url.filename().string();
    AppLog::note("map " + name + " waits until " + model_.working_.value_or("the current job") +
                 " is done");
    // The running job's text is lowered to fit into the sentence: "x.zip is next, once unpacking
    // the map is done."
    model_.show(name + " is next, once " +
                    (model_.working_ ? lowerText(*model_.working_) : std::string("this")) +
                    " is done.",
                false, std::nullopt);
}

void SendList::takeNextMap() {
    if (model_.working_ || queuedMaps_.empty()) return;
    // A copy, because erase() destroys the element front() refers to. The map leaves the queue
    // before it starts, or a later call would start it again.
    const fs::path url = queuedMaps_.front();
    queuedMaps_.erase(queuedMaps_.begin());
    if (kit::GarminImageBuilder::isMapFolder(url))
        packMap(url);
    else
        stageMap(url);
}

void SendList::stageMap(const fs::path& url) {
    model_.assertMain();
    if (model_.working_) {
        queueMap(url);
        return;
    }
    const auto job = startJob("Unpacking the map");
    // The function is copied here and the scratch path is made along with the lambda, so the
    // background work reads neither this object nor the model.
    FreeSpace freeSpace = freeSpace_ ? freeSpace_ : FreeSpace(statvfsFree);
    Background::run(
        &model_, "unpacking a map",
        [url, scratch = scratchFolder(), freeSpace] {
            return unpackAndCheck(url, scratch, freeSpace);
        },
        [this, url, job](Background::Value<base::Result<Unpacked, std::string>> value) {
            const std::string name = url.filename().string();
            // There are two layers of failure: the outer value is the background run's own, the
            // inner one holds the sentence from unpackAndCheck().
            if (!value || !*value) {
                model_.show(name + ": " + (value ? value->error() : value.error().message), true,
                            std::nullopt);
            } else {
                auto& unpacked = **value;
                // The stage carries the name of the file the user gave, while its image may lie in
                // the scratch folder. The last field is the tile count, 0 because nothing was
                // packed.
                MapStage stage{Uuid::random(),
                               unpacked.image,
                               unpacked.checked,
                               true,
                               name,
                               unpacked.scratch,
                               0};
                replaceMapStage(std::move(stage));
                model_.setTab(Tab::toSend);
                AppLog::note(fmt::format("staged map {} ({} bytes, \"{}\") from {}",
                                         unpacked.checked.fileName, unpacked.checked.bytes,
                                         unpacked.checked.description, name));
            }
            // Comes last on both outcomes, so working_ still holds other maps back while the stage
            // is being added.
            endJob(job);
        });
}

// Two background steps share one job number: inspect() reads the bundle, then build() writes the
// image. The handler between them makes the scratch folder and checks the space, for which it
// needs the payload size from the first step.
void SendList::packMap(const fs::path& url) {
    model_.assertMain();
    if (model_.working_) {
        queueMap(url);
        return;
    }
    const auto job = startJob("Reading the map bundle");
    const std::string name = url.filename().string();
    // The common way out for failures: it deletes the scratch folder if there is one, shows the
    // sentence and ends the job. It captures by value because it runs after packMap() has
    // returned.
    auto fail = [this, name, job](const std::string& sentence,
                                  const std::optional<fs::path>& scratch) {
        if (scratch && fs::exists(*scratch))
            AppLog::remove(*scratch, "the packed map's scratch folder");
        model_.show(name + ": " + sentence, true, std::nullopt);
        endJob(job);
    };
    Background::run(
        &model_, "reading a map bundle", [url] { return kit::GarminImageBuilder::inspect(url); },
        [this, url, name, job, fail](auto value) {
            if (!value) return fail(value.error().message, std::nullopt);
            if (!*value) return fail(value->error().description(), std::nullopt);
            kit::GarminMapBundle bundle = std::move(**value);
            const fs::path scratch = scratchFolder();
            std::error_code error;
            fs::create_directories(scratch, error);
            if (error) return fail(error.message(), scratch);
            // Here the scratch folder already exists, so it is asked directly instead of its
            // parent.
            const auto free = freeSpace_ ? freeSpace_(scratch) : statvfsFree(scratch);
            if (!free)
                AppLog::note("packing " + bundle.name +
                             ": the free space on this computer could not be read; packing anyway");
            // The same reserve as for unpacking: a payload of 1024 MiB needs more than 1088 MiB.
            if (free && bundle.payloadBytes + mapRoomBytes >= *free)
                return fail("Not enough free space on this computer to pack the map (" +
                                kit::formatByteCount(bundle.payloadBytes) + " needed).",
                            scratch);
            // The output path and the tile count are read from the bundle now, because it is moved
            // into the next background step.
            const fs::path output = scratch / imageFileName(bundle.name);
            const auto tiles = static_cast<std::int64_t>(bundle.tileCount());
            AppLog::note(fmt::format("packing {}: {} tiles, {} bytes from {}", bundle.name, tiles,
                                     bundle.payloadBytes, name));
            Background::run(
                &model_, "packing a map",
                [bundle = std::move(bundle), output, job, model = QPointer<AppModel>(&model_)] {
                    // Starts at -1 so that 0 percent is reported too.
                    long long shownPercent = -1;
                    return kit::GarminImageBuilder::build(bundle, output, [&](double fraction) {
                        const auto percent = static_cast<long long>(std::trunc(fraction * 100));
                        // Passes on whole percents only: 0.374 and 0.379 both give 37, so the
                        // second is dropped and the main thread gets about a hundred posts at most
                        // while the fraction rises from 0 to 1.
                        if (percent == shownPercent) return;
                        shownPercent = percent;
                        // The model may be gone when the posted call runs; the QPointer is null
                        // then and the progress is dropped.
                        MainThread::post(model.data(), [model, job, fraction] {
                            if (model)
                                model->sendList().reportProgress(job, "Packing the map", fraction);
                        });
                    });
                },
                [this, name, scratch, output, tiles, job, fail](auto built) {
                    // The scratch folder may hold a half-written image by now, so a failure hands
                    // it to fail() for deletion. On success the stage takes it over.
                    if (!built) return fail(built.error().message, scratch);
                    if (!*built) return fail(built->error().description(), scratch);
                    const kit::GarminImage image = **built;
                    replaceMapStage(
                        MapStage{Uuid::random(), output, image, true, name, scratch, tiles});
                    model_.setTab(Tab::toSend);
                    AppLog::note(fmt::format("packed {}: {} bytes", image.fileName, image.bytes));
                    endJob(job);
                });
        });
}

// Keeps one stage per name to be sent, compared without regard to case: staging Alps.img removes
// an earlier alps.img together with its scratch folder.
void SendList::replaceMapStage(MapStage stage) {
    const std::string key = lowerText(stage.sendName());
    // The ids are gathered first because removeMapStage() erases from mapStages_, which would
    // invalidate a loop over it. They are copies, so they outlast the stages they came from.
    std::vector<Uuid> same;
    for (const auto& m : mapStages_)
        if (lowerText(m.sendName()) == key) same.push_back(m.id);
    for (const auto& id : same) removeMapStage(id);
    mapStages_.push_back(std::move(stage));
    model_.emitGroup(&AppModel::sendListChanged);
}

void SendList::removeMapStage(const Uuid& id) {
    auto found = std::find_if(mapStages_.begin(), mapStages_.end(),
                              [&](const MapStage& m) { return m.id == id; });
    if (found == mapStages_.end()) return;
    // The folder goes before the entry, since erase() invalidates found.
    if (found->scratch)
        AppLog::remove(*found->scratch, "the scratch folder of " + found->image.fileName);
    mapStages_.erase(found);
    model_.emitGroup(&AppModel::sendListChanged);
}

// Deletes the folders but leaves the stages in the list, where their image paths no longer lead to
// a file, and sends no signal. To drop a stage as well, removeMapStage() is the one to call.
void SendList::removeScratch() {
    for (const auto& m : mapStages_)
        if (m.scratch) AppLog::remove(*m.scratch, "the scratch folder of " + m.image.fileName);
}

}  // namespace pathwright::app
