// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <set>

#include "gpx/garmin_gpx_writer.h"
#include "gpx/gpx_editor.h"
#include "lines/line_store.h"
#include "log/app_log.h"
#include "route/route_builder.h"
#include "state/app_model.h"
#include "state/send_list.h"
#include "state/unit_changes.h"
#include "state/unit_delete.h"

namespace pathwright::app {
namespace {

// Sends skipped routes again under fresh file names, and renames an item together with its parts
// and tracks to follow. Both prepare all the bytes in memory before the first write, then run a
// chain: a step starts one call, and its callback moves the position on and runs the step again. A
// failure stops the chain, and what earlier steps wrote stays on the unit. Either way the working
// text is cleared and the unit is read again.
kit::Instant instantOf(std::chrono::system_clock::time_point at) {
    return kit::Instant(std::chrono::duration<double>(at.time_since_epoch()));
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// Trims blanks at both ends and keeps those inside: " A b " gives "A b".
std::string trimmedName(const std::string& text) {
    const auto blank = [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    };
    auto begin = std::find_if_not(text.begin(), text.end(), blank);
    // The backward search stops at begin, so a text of blanks alone gives an empty name instead of
    // running past the start.
    auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), blank);
    return std::string(begin, end.base());
}

// A GPX file name that neither the unit nor this re-send uses yet.
std::string freshFileName(const std::string& name, kit::Instant at, std::set<std::string>& taken,
                          const std::vector<AppModel::GPXFileRead>& onUnit) {
    // Names are compared in lower case, and against every file read from the unit, whichever
    // storage it is on.
    const auto used = [&](const std::string& candidate) {
        const std::string lower = kit::DeviceRules::lowerCased(candidate);
        if (taken.contains(lower)) return true;
        return std::any_of(onUnit.begin(), onUnit.end(), [&](const auto& f) {
            return kit::DeviceRules::lowerCased(f.file.name) == lower;
        });
    };
    // Tries the name itself, then "name 2", "name 3" and so on, until one is free.
    std::string candidate = kit::GarminGPXWriter::uniqueFileName(name, at);
    for (int i = 2; used(candidate); ++i)
        candidate = kit::GarminGPXWriter::uniqueFileName(fmt::format("{} {}", name, i), at);
    // Files of this run are not in onUnit yet, so without this two routes of the same name could
    // get one file name.
    taken.insert(kit::DeviceRules::lowerCased(candidate));
    return candidate;
}

// The state of one re-send, shared by its callbacks. files, storages, replaced, names and bans run
// in parallel: index i is the same route in each, so add to all five together. unpinned is a plain
// list for the messages.
struct Resend {
    std::vector<DeviceCalls::NamedData> files;
    std::vector<std::uint32_t> storages;
    std::vector<DeviceFile> replaced;
    std::vector<std::string> names;
    /// Per pair: the base name and the pins to ban once that pair is on the unit.
    std::vector<std::optional<std::pair<std::string, std::vector<Coordinate>>>> bans;
    std::vector<std::string> unpinned;
    std::vector<std::uint32_t> order;  ///< distinct storages, ascending
    // Position in order of the storage being sent to; it moves on only after a good upload.
    std::size_t next = 0;
};

// A hold pin is a route point within 50 m of a stray (as the read marks them), so the strays it
// stands for are those within that reach.
bool near(const Coordinate& a, const Coordinate& b) { return kit::Geo::distanceKm(a, b) < 0.05; }

}  // namespace

std::vector<DeviceItem> UnitChanges::resendable() const {
    std::vector<DeviceItem> routes;
    // The route must be alone in its file, because a file built again holds just that route and
    // would drop anything else. It must also be one of ours, skipped, and not blocked by another.
    for (const auto& i : model_.read_.items)
        if (i.kind == DeviceItem::Kind::route && i.status == DeviceItem::Status::skipped &&
            i.partsInFile == 1 && !i.blockedBy && model_.isOurs(i.file))
            routes.push_back(i);
    return routes;
}

void UnitChanges::resendSkipped() {
    model_.assertMain();
    if (!model_.connection_.is<Connection::Ready>() || model_.working_) return;
    const auto routes = resendable();
    if (routes.empty()) return;
    std::set<std::string> taken;
    const kit::Instant at = instantOf(model_.now());
    auto job = std::make_shared<Resend>();
    const kit::PlannedLines lines = kit::LineStore::store();
    for (const auto& route : routes) {
        // A route whose bytes cannot be found is left out, and the others still go.
        auto bytes = fileData(route);
        if (!bytes) {
            kit::AppLog::note("re-sending: " + route.name + " is left out");
            continue;
        }
        std::vector<std::uint8_t> data = std::move(*bytes);
        std::optional<std::pair<std::string, std::vector<Coordinate>>> ban;
        if (!route.holdPins.empty()) {
            const std::string base = kit::RouteNames::split(route.name).base;
            // Leaving pins out means building the route again from its planned line. Without a
            // stored line the bytes go as they are and nothing is banned.
            if (auto line = kit::LineStore::track(base)) {
                // The pins are banned once the route is on the unit without them; until then
                // they are only left out of this build, so a failed send keeps them.
                std::vector<Coordinate> strays = lines.strays(base).strays;
                // Drops the strays that the hold pins stand for: with a pin 30 m from a stray the
                // stray goes, at 80 m it stays and is still held in the new build.
                std::erase_if(strays, [&](const Coordinate& c) {
                    return std::any_of(route.holdPins.begin(), route.holdPins.end(),
                                       [&](const Coordinate& p) { return near(c, p); });
                });
                const auto hold = kit::RouteBuilder::places(strays, line->path());
                const auto built = kit::RouteBuilder::route(*line, route.name, {},
                                                            model_.sendList().routeOptions(), hold);
                // A failed build is turned into empty bytes, so it takes the same path below as a
                // writer that returns nothing.
                auto written = built ? kit::GarminGPXWriter::gpx({*built}, {}, {}, at)
                                     : std::vector<std::uint8_t>{};
                if (!written.empty()) {
                    data = std::move(written);
                    job->unpinned.push_back(route.name);
                    // Set only when the new bytes are used, so a route sent with its old pins
                    // never has them banned.
                    ban.emplace(base, route.holdPins);
                } else {
                    kit::AppLog::error(
                        "re-sending: " + route.name +
                        " could not be built again without its hold pins; it goes as "
                        "it was, pins and all");
                }
            }
        }
        const std::string fileName = freshFileName(route.name, at, taken, model_.read_.deviceFiles);
        job->files.push_back({fileName, std::move(data)});
        job->storages.push_back(route.file.storageID);
        job->replaced.push_back(route.file);
        job->names.push_back(route.name);
        job->bans.push_back(std::move(ban));
    }
    std::vector<std::string> fileNames;
    for (const auto& f : job->files) fileNames.push_back(f.name);
    kit::AppLog::note(fmt::format("re-sending {} skipped files: {}; without hold pins: {}",
                                  job->files.size(), joined(fileNames), joined(job->unpinned)));
    if (job->files.empty()) {
        // Every route was left out: saying nothing would look like a re-send that went.
        model_.show(
            "The skipped routes were not among the files read from the GPS. Reading it again; "
            "then try once more.",
            true, std::nullopt);
        model_.refreshDevice();
        return;
    }
    model_.setWorking("Re-sending");
    // There is one upload per storage. Files for storages 7, 3 and 7 give the order 3, 7: the
    // first upload carries the second file, the next one the first and third.
    std::set<std::uint32_t> distinct(job->storages.begin(), job->storages.end());
    job->order.assign(distinct.begin(), distinct.end());

    // The step holds itself only weakly, as a strong hold would be a cycle that is never freed.
    // Between uploads the pending callback's strong copy keeps it alive.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, job, weak = std::weak_ptr(step)] {
        // At least one file is certain here, because an empty job returned earlier, so
        // names.front() is valid.
        if (job->next == job->order.size()) {
            std::string text =
                job->files.size() == 1
                    ? "Re-sent " + job->names.front() + " under a fresh name."
                    : fmt::format("Re-sent {} routes under fresh names.", job->files.size());
            if (!job->unpinned.empty())
                text += " " + joined(job->unpinned) +
                        " go without their extra pins: the GPS has no road for one of those "
                        "stretches and will detour there.";
            text += " Unplug the GPS and let it restart.";
            model_.show(text, false, std::nullopt);
            model_.setWorking(std::nullopt);
            model_.refreshDevice();
            return;
        }
        const std::uint32_t storage = job->order[job->next];
        std::vector<DeviceCalls::NamedData> files;
        std::vector<DeviceFile> replacing;
        // Remembers which routes this upload carries, so that its callback bans pins for those
        // alone.
        std::vector<std::size_t> positions;
        for (std::size_t i = 0; i < job->files.size(); ++i)
            if (job->storages[i] == storage) {
                files.push_back(job->files[i]);
                replacing.push_back(job->replaced[i]);
                positions.push_back(i);
            }
        model_.calls_.upload(&model_, std::move(files), std::move(replacing), storage,
                             [this, job, positions, step = weak.lock()](kit::Result<void> result) {
                                 // The rest of the chain is dropped. Storages already done keep
                                 // their new files and bans; the pins of this upload and later
                                 // ones are not banned.
                                 if (!result) {
                                     unitActionFailed(
                                         result.error().errorDescription(),
                                         result.error().kind() == kit::DeviceError::Kind::changed);
                                     model_.setWorking(std::nullopt);
                                     model_.refreshDevice();
                                     return;
                                 }
                                 const kit::PlannedLines store = kit::LineStore::store();
                                 for (const std::size_t i : positions)
                                     if (job->bans[i])
                                         store.banStrays(job->bans[i]->first, job->bans[i]->second);
                                 // Must come before the step runs again, or the same storage would
                                 // be sent to once more.
                                 ++job->next;
                                 (*step)();
                             });
    };
    (*step)();
}

void UnitChanges::rename(const DeviceItem& item, const std::string& to) {
    model_.assertMain();
    if (model_.isWatch()) return;
    const std::string name = trimmedName(to);
    // A blank or unchanged name ends here without a message, as does any call while other work
    // runs.
    if (!item.canRename() || name.empty() || name == item.name || model_.working_) return;
    const UnitItems index(model_);
    auto group = index.routesSentTogether(item);
    // Puts the parts in the order they have in the file.
    std::stable_sort(group.begin(), group.end(),
                     [](const auto& a, const auto& b) { return a.index < b.index; });
    std::string oldWhole = item.name;
    std::string newWhole = name;
    if (group.size() >= 2) {
        // With several parts, only the whole name is taken from what was typed, and each part
        // keeps its own suffix.
        newWhole = kit::RouteNames::whole(name);
        oldWhole = index.wholeName(item);
    }
    // For a split route this also catches a new name that differs from the old one only in its
    // part suffix.
    if (oldWhole == newWhole) return;
    // Tracks follow their route's name, but renaming a track alone leaves the route as it is.
    const auto tracks =
        item.kind == DeviceItem::Kind::route ? index.tracksSent(group) : std::vector<DeviceItem>{};
    kit::AppLog::note("renaming " + item.name + " (" + item.file.name + ") to " + name +
                      (tracks.empty() ? "" : ", with its track"));
    model_.setWorking("Renaming");

    // Used only before the first write, so the unit's files are still untouched when it runs.
    auto fail = [this](const std::string& sentence, bool changed) {
        unitActionFailed(sentence, changed);
        model_.setWorking(std::nullopt);
        model_.refreshDevice();
    };
    auto bytes = fileData(item);
    if (!bytes) return fail(bytes.error().sentence(), false);
    std::vector<std::uint8_t> data = std::move(*bytes);
    // Each edit works on the bytes left by the one before, so all parts end up renamed in one
    // file. Returns the problem, or nothing on success; moving the bytes out of result does not
    // change whether it holds a value.
    const auto renamed = [&](const DeviceItem& i, const std::string& newName) {
        auto result = kit::GPXEditor::rename(data,
                                             i.kind == DeviceItem::Kind::track
                                                 ? kit::GPXEditor::ItemKind::track
                                                 : kit::GPXEditor::ItemKind::route,
                                             static_cast<std::uint64_t>(i.index), newName);
        if (result) data = std::move(*result);
        return result ? std::optional<std::string>{} : result.error().sentence();
    };
    if (group.size() >= 2) {
        for (const auto& part : group) {
            // With the old whole name "Alps", a part "Alps X" has the suffix " X" and becomes
            // "Jura X" when the new whole name is "Jura". A part named just "Alps" has no suffix.
            const std::string suffix =
                part.name.size() > oldWhole.size() ? part.name.substr(oldWhole.size()) : "";
            if (auto problem = renamed(part, newWhole + suffix)) return fail(*problem, false);
        }
    } else if (auto problem = renamed(item, name)) {
        return fail(*problem, false);
    }

    const kit::Instant at = instantOf(model_.now());
    const bool ours = model_.isOurs(item.file);
    std::string fileName = item.file.name;
    // A file of ours that holds only this item, or the parts of this route, gets a fresh name. A
    // file from another program is renamed only if it was named after the item; in all other cases
    // the file name stays.
    if ((item.partsInFile == 1 || group.size() >= 2) && ours) {
        fileName = kit::GarminGPXWriter::uniqueFileName(
            newWhole + (item.kind == DeviceItem::Kind::track ? " track" : ""), at);
    } else if (item.partsInFile == 1 && !ours &&
               item.file.name == kit::GarminGPXWriter::fileName(item.name)) {
        const std::string wanted = kit::GarminGPXWriter::fileName(name);
        // Another file of that name would be replaced by this one, so the old name stays.
        const bool clash = std::any_of(
            model_.read_.deviceFiles.begin(), model_.read_.deviceFiles.end(), [&](const auto& f) {
                // Only another file on the same storage can clash; the file being renamed is
                // skipped, so a change of case alone passes.
                return f.file.id != item.file.id && f.file.storageID == item.file.storageID &&
                       kit::DeviceRules::lowerCased(f.file.name) ==
                           kit::DeviceRules::lowerCased(wanted);
            });
        if (!clash) fileName = wanted;
    }

    // The tracks to follow are cut now, so a failure shows before anything is written.
    std::vector<std::tuple<DeviceFile, std::string, std::vector<std::uint8_t>>> writes;
    // The item's own file is written first and its tracks after it, so a failure in between can
    // leave tracks under the old name.
    writes.emplace_back(item.file, fileName, std::move(data));
    for (const auto& track : tracks) {
        auto trackBytes = fileData(track);
        if (!trackBytes) return fail(trackBytes.error().sentence(), false);
        auto result = kit::GPXEditor::rename(*trackBytes, kit::GPXEditor::ItemKind::track,
                                             static_cast<std::uint64_t>(track.index), newWhole);
        if (!result) return fail(result.error().sentence(), false);
        writes.emplace_back(track.file,
                            kit::GarminGPXWriter::uniqueFileName(newWhole + " track", at),
                            std::move(*result));
    }
    // Shared, because the writes go on after this function has returned.
    auto job = std::make_shared<decltype(writes)>(std::move(writes));
    auto next = std::make_shared<std::size_t>(0);
    // Held weakly by itself and strongly by the pending callback, as in resendSkipped.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, job, next, weak = std::weak_ptr(step)] {
        if (*next == job->size()) {
            model_.setWorking(std::nullopt);
            model_.refreshDevice();
            return;
        }
        // These names refer into the job's list, which the step keeps alive while the call is
        // pending.
        const auto& [file, newName, written] = (*job)[*next];
        model_.calls_.replace(&model_, file, newName, written,
                              [this, next, step = weak.lock()](kit::Result<void> result) {
                                  if (!result) {
                                      unitActionFailed(
                                          result.error().errorDescription(),
                                          result.error().kind() == kit::DeviceError::Kind::changed);
                                      model_.setWorking(std::nullopt);
                                      model_.refreshDevice();
                                      return;
                                  }
                                  // Moves on only after a good write, so a failed one ends the
                                  // chain at that file.
                                  ++*next;
                                  (*step)();
                              });
    };
    (*step)();
}

}  // namespace pathwright::app
