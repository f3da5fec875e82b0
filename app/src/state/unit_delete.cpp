// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/unit_delete.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "gpx/gpx_editor.h"
#include "log/app_log.h"
#include "route/route_builder.h"
#include "state/app_model.h"
#include "state/unit_changes.h"

namespace pathwright::app {
namespace {

// Works out what has to leave the unit along with the items the user chose, then removes it file
// by file. UnitItems indexes the model's items, so that the parts of a route and its tracks to
// follow are found by file and by name. UnitChanges keeps the ticks and the deletes waiting for an
// answer. confirmDelete widens the chosen items through goingWith, sorts them into files to delete
// and files to write back, and runs the calls in a chain in which each answer starts the next and
// the first failure ends it.
std::string described(const DeviceItem& item) { return item.name + " (" + item.file.name + ")"; }

std::string describedAll(const std::vector<DeviceItem>& items) {
    std::string text;
    for (const auto& i : items) text += (text.empty() ? "" : ", ") + described(i);
    return text;
}

// A part suffix ends in ")", so other names need no look into the core.
std::string wholeOf(const std::string& name) {
    return !name.empty() && name.back() == ')' ? kit::RouteNames::whole(name) : name;
}

// One delete: the whole files and the files written back, done one call at a time so that a
// failure part way can say how far it got.
struct DeleteJob {
    // Files that lose all their items. They are dealt with before the files in writeBack, which
    // hold the bytes that remain after the cuts.
    std::vector<DeviceFile> whole;
    std::vector<std::pair<DeviceFile, std::vector<std::uint8_t>>> writeBack;
    // Counts the calls that succeeded and so also points at the next one, running through whole
    // and then on through writeBack. With two whole files and one to write back, a value of 2
    // means writeBack[0] is next and 3 means the job is finished.
    std::size_t done = 0;
    std::size_t total() const { return whole.size() + writeBack.size(); }
};

}  // namespace

// Builds the lookups in one pass. whole_ and ours_ run parallel to items_, and the maps hold
// positions in items_, so none of them may be reordered or changed alone.
UnitItems::UnitItems(const AppModel& model)
    : items_(model.items()), asIs_(model.readsGPXFolderAsIs()) {
    const bool asIs = asIs_;
    whole_.reserve(items_.size());
    ours_.reserve(items_.size());
    std::unordered_map<std::uint32_t, bool> oursByFile;
    // Asks isOurs once for each file, not for each item in it. An item whose file is not found
    // here counts as not ours.
    for (const auto& f : model.deviceFiles()) oursByFile.emplace(f.file.id, model.isOurs(f.file));
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const DeviceItem& item = items_[i];
        const bool route = item.kind == DeviceItem::Kind::route;
        // Only a route on a unit that takes its GPX folder as it is loses its part suffix; any
        // other item is filed under its full name. This must be pushed before routesByWhole_ reads
        // whole_[i] below.
        whole_.push_back(route && asIs ? wholeOf(item.name) : item.name);
        const auto ours = oursByFile.find(item.file.id);
        ours_.push_back(ours != oursByFile.end() && ours->second);
        byID_.emplace(item.id, i);
        byFile_[item.file.id].push_back(i);
        if (route) routesByWhole_[whole_[i]].push_back(i);
        // Candidates for a track to follow: on the GPS, alone in its file, and the file ours.
        // Whether a route belongs to it is decided later by followsRoute.
        if (item.kind == DeviceItem::Kind::track && item.status == DeviceItem::Status::onGPS &&
            item.partsInFile == 1 && ours_[i])
            followersByName_[item.name].push_back(i);
    }
}

// The pointer leads into items_, so it must not be kept longer than this index.
const DeviceItem* UnitItems::find(const std::string& id) const {
    const auto found = byID_.find(id);
    return found == byID_.end() ? nullptr : &items_[found->second];
}

// Takes the stored name only when the item is the indexed one or equal to it. The same id alone is
// not enough, as an item kept from an earlier read may carry another name.
std::string UnitItems::wholeName(const DeviceItem& item) const {
    const auto found = byID_.find(item.id);
    if (found != byID_.end() && (&items_[found->second] == &item || items_[found->second] == item))
        return whole_[found->second];
    // An item from an earlier read: worked out alone.
    return item.kind == DeviceItem::Kind::route && asIs_ ? wholeOf(item.name) : item.name;
}

// All or nothing: the parts are returned only if each item in the file is a route of ours with the
// same whole name. One stray track, or a route of another name, and the answer is the given item
// alone, so that nothing unrelated is deleted with it.
std::vector<DeviceItem> UnitItems::routesSentTogether(const DeviceItem& item) const {
    if (item.kind != DeviceItem::Kind::route) return {item};
    const auto file = byFile_.find(item.file.id);
    if (file == byFile_.end()) return {item};
    const std::string whole = wholeName(item);
    std::vector<DeviceItem> together;
    for (const std::size_t i : file->second) {
        if (!ours_[i] || items_[i].kind != DeviceItem::Kind::route || whole_[i] != whole)
            return {item};
        together.push_back(items_[i]);
    }
    return together;
}

// Checks the kind, the status, and that both lie on the same storage in different files. It does
// not compare names; callers must have matched those through followersByName_ or routesByWhole_.
bool UnitItems::followsRoute(std::size_t track, const DeviceItem& route) const {
    return route.kind == DeviceItem::Kind::route && route.status == DeviceItem::Status::onGPS &&
           route.file.storageID == items_[track].file.storageID &&
           route.file.id != items_[track].file.id;
}

std::vector<DeviceItem> UnitItems::tracksSent(const std::vector<DeviceItem>& routes) const {
    // A set of positions, so a track reached through several parts of one route is listed once,
    // and the answer follows the order of items_.
    std::set<std::size_t> found;
    for (const auto& route : routes) {
        if (route.kind != DeviceItem::Kind::route || route.status != DeviceItem::Status::onGPS)
            continue;
        const auto tracks = followersByName_.find(wholeName(route));
        if (tracks == followersByName_.end()) continue;
        for (const std::size_t t : tracks->second)
            if (followsRoute(t, route)) found.insert(t);
    }
    std::vector<DeviceItem> answer;
    for (const std::size_t t : found) answer.push_back(items_[t]);
    return answer;
}

// The question of tracksSent asked from the track's side: is there a route on the unit that this
// track goes with?
bool UnitItems::isTrackToFollow(const DeviceItem& item) const {
    if (item.kind != DeviceItem::Kind::track) return false;
    const auto at = byID_.find(item.id);
    if (at == byID_.end()) return false;
    const auto& followers = followersByName_;
    const auto candidates = followers.find(item.name);
    // A matching name is not enough: the track itself must be among the candidates, or a user's
    // own track of the same name would pass.
    if (candidates == followers.end() ||
        std::find(candidates->second.begin(), candidates->second.end(), at->second) ==
            candidates->second.end())
        return false;
    const auto routes = routesByWhole_.find(item.name);
    if (routes == routesByWhole_.end()) return false;
    return std::any_of(routes->second.begin(), routes->second.end(),
                       [&](std::size_t r) { return followsRoute(at->second, items_[r]); });
}

// The model's side.

const std::vector<DeviceItem>& UnitChanges::pendingDelete() const { return pendingDelete_; }
const std::set<std::string>& UnitChanges::marked() const { return marked_; }
const std::optional<DeviceFile>& UnitChanges::pendingMapDelete() const { return pendingMapDelete_; }

void UnitChanges::setPendingDelete(std::vector<DeviceItem> items) {
    model_.assertMain();
    pendingDelete_ = std::move(items);
    model_.emitGroup(&AppModel::unitChanged);
}

void UnitChanges::setMarked(std::set<std::string> ids) {
    model_.assertMain();
    marked_ = std::move(ids);
    model_.emitGroup(&AppModel::unitChanged);
}

void UnitChanges::keepMarksOf(const std::vector<DeviceItem>& items) {
    std::set<std::string> ids;
    for (const auto& i : items) ids.insert(i.id);
    std::erase_if(marked_, [&](const std::string& id) { return !ids.contains(id); });
}

void UnitChanges::forgetMarks() {
    pendingMapDelete_.reset();
    marked_.clear();
    pendingDelete_.clear();
}

// erase gives 0 when the id was not ticked, and only then is it added. The change is made on a
// copy and goes through setMarked, which sends the signal.
void UnitChanges::toggleMark(const DeviceItem& item) {
    auto ids = marked_;
    if (!ids.erase(item.id)) ids.insert(item.id);
    setMarked(std::move(ids));
}

void UnitChanges::setPendingMapDelete(std::optional<DeviceFile> file) {
    model_.assertMain();
    pendingMapDelete_ = std::move(file);
    model_.emitGroup(&AppModel::unitChanged);
}

std::vector<DeviceItem> UnitChanges::markedItems() const {
    std::vector<DeviceItem> ticked;
    for (const auto& i : model_.read_.items)
        if (!i.file.isProtected() && marked_.contains(i.id)) ticked.push_back(i);
    return ticked;
}

// Adds to the ticks already set and removes none.
void UnitChanges::mark(const std::function<bool(const DeviceItem&)>& test) {
    auto ids = marked_;
    for (const auto& i : model_.read_.items)
        if (!i.file.isProtected() && test(i)) ids.insert(i.id);
    setMarked(std::move(ids));
}

// Widens the given routes to all their parts first and looks for tracks with that full set. With
// one part of three ticked, the answer is the other two parts and then the track. Given items are
// never repeated in the answer, and files that are protected are left out at the end.
std::vector<DeviceItem> UnitChanges::goingWith(const std::vector<DeviceItem>& items) const {
    const UnitItems index(model_);
    std::set<std::string> given;
    for (const auto& i : items) given.insert(i.id);
    std::vector<DeviceItem> routes;
    // Two ticked parts of one route each bring the whole set, so every id is let in once.
    std::set<std::string> inRoutes;
    for (const auto& i : items) {
        if (i.kind != DeviceItem::Kind::route) continue;
        for (auto& r : index.routesSentTogether(i))
            if (inRoutes.insert(r.id).second) routes.push_back(std::move(r));
    }
    std::vector<DeviceItem> answer;
    std::set<std::string> answered;
    for (const auto& r : routes)
        if (!given.contains(r.id) && answered.insert(r.id).second) answer.push_back(r);
    for (auto& t : index.tracksSent(routes))
        if (!given.contains(t.id) && answered.insert(t.id).second) answer.push_back(std::move(t));
    std::erase_if(answer, [](const DeviceItem& i) { return i.file.isProtected(); });
    return answer;
}

// Gives itemNotFound, with a line in the log, when the file is not among those last read.
kit::GPXResult<std::vector<std::uint8_t>> UnitChanges::fileData(const DeviceItem& item) const {
    for (const auto& f : model_.read_.deviceFiles)
        if (f.file.id == item.file.id) return f.data;
    kit::AppLog::error(fmt::format("{} (id {}) is not among the files read from the GPS",
                                   item.file.name, item.file.id));
    return kit::GPXFailure::itemNotFound();
}

void UnitChanges::unitActionFailed(const std::string& sentence, bool changed) {
    if (changed) model_.setNeedsReread();
    model_.show(sentence, true, std::nullopt);
}

// Runs on the main thread and starts the delete only when nothing else is working. Everything is
// prepared in memory before the first call, so a file that cannot be edited stops the delete with
// the unit untouched.
void UnitChanges::confirmDelete(std::vector<DeviceItem> items) {
    model_.assertMain();
    std::vector<DeviceItem> targets;
    for (auto& i : items)
        if (!i.file.isProtected()) targets.push_back(std::move(i));
    // Done before the early returns, so the sheet closes in each case. The targets were taken from
    // a parameter passed by value, so clearing pendingDelete_ cannot empty them.
    setPendingDelete({});
    if (targets.empty()) return;
    if (model_.working_) {
        // The confirmation closes either way; saying why keeps the user from thinking it went.
        std::string busy = *model_.working_;
        // Drops the progress after the middle dot and lowers the case, so that the text fits
        // inside a sentence: "Deleting · 40%" becomes "deleting".
        if (const auto dot = busy.find(" \u00b7 "); dot != std::string::npos) busy.resize(dot);
        std::transform(busy.begin(), busy.end(), busy.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        model_.show("Wait until " + busy + " is done, then delete again.", true, std::nullopt);
        return;
    }
    const std::vector<DeviceItem> going = goingWith(targets);
    std::vector<DeviceItem> all = targets;
    all.insert(all.end(), going.begin(), going.end());
    if (!going.empty()) kit::AppLog::note("with them: " + describedAll(going));
    kit::AppLog::note(
        fmt::format("deleting {} items from the GPS: {}", all.size(), describedAll(all)));
    // From here until finish clears it, this state turns a second delete away.
    model_.setWorking("Deleting");

    // The notice is settled now, from what the user chose.
    const bool withTracks = std::any_of(going.begin(), going.end(), [](const DeviceItem& i) {
        return i.kind == DeviceItem::Kind::track;
    });
    const std::string suffix =
        withTracks ? (targets.size() == 1 ? ", with its track" : ", with their tracks") : "";
    // Counts only what the user chose: two targets with three more items going along read as "2
    // items". A single target is named by its whole name, as all its parts go.
    const std::string done =
        targets.size() == 1 ? "Deleted " + UnitItems(model_).wholeName(targets.front()) +
                                  " from the GPS" + suffix + ". A copy is kept on this computer."
                            : fmt::format(
                                  "Deleted {} items from the GPS{}. A copy of each is kept on this "
                                  "computer.",
                                  targets.size(), suffix);

    // The one way out once work has begun. A failure is reported first, so that needsReread is
    // already set when refreshDevice runs.
    auto finish = [this](std::optional<std::pair<std::string, bool>> failure) {
        if (failure) unitActionFailed(failure->first, failure->second);
        model_.setWorking(std::nullopt);
        model_.refreshDevice();
    };

    auto job = std::make_shared<DeleteJob>();
    std::map<std::uint32_t, std::vector<DeviceItem>> groups;
    // Keeps the files in the order they were first met, since the map would sort them by id.
    std::vector<std::uint32_t> order;
    for (const auto& i : all) {
        auto& group = groups[i.file.id];
        if (group.empty()) order.push_back(i.file.id);
        group.push_back(i);
    }
    for (const std::uint32_t id : order) {
        auto& group = groups[id];
        // When the group holds as many items as the file, the file is deleted whole: three going
        // out of three. With two out of three, the file is written back with the one that stays.
        if (static_cast<std::int64_t>(group.size()) >= group.front().partsInFile) {
            job->whole.push_back(group.front().file);
            continue;
        }
        auto bytes = fileData(group.front());
        if (!bytes) {
            finish(std::pair{bytes.error().sentence(), false});
            return;
        }
        std::vector<std::uint8_t> data = std::move(*bytes);
        // Highest index first, so the lower indexes of the same kind stay valid.
        std::stable_sort(group.begin(), group.end(),
                         [](const auto& a, const auto& b) { return a.index > b.index; });
        // For indexes 0 and 2, 2 is cut first and then 0. The other way round, the item at 2 would
        // have moved to 1 and the wrong one would be cut.
        for (const auto& i : group) {
            if (i.kind == DeviceItem::Kind::stops) continue;
            auto cut = kit::GPXEditor::remove(data,
                                              i.kind == DeviceItem::Kind::route
                                                  ? kit::GPXEditor::ItemKind::route
                                                  : kit::GPXEditor::ItemKind::track,
                                              static_cast<std::uint64_t>(i.index));
            if (!cut) {
                finish(std::pair{cut.error().sentence(), false});
                return;
            }
            // Each cut works on the result of the one before, so the file is written to the unit
            // once, however many items leave it.
            data = std::move(*cut);
        }
        job->writeBack.emplace_back(group.front().file, std::move(data));
    }

    auto ids = std::make_shared<std::vector<std::string>>();
    for (const auto& i : all) ids->push_back(i.id);
    // Each call's answer holds the step for the next; the step holds itself only weakly.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, job, weak = std::weak_ptr(step), ids, done, finish] {
        auto next = [job, step = weak.lock(), finish](kit::Result<void> result) {
            if (!result) {
                const std::string sentence = result.error().errorDescription();
                const bool changed = result.error().kind() == kit::DeviceError::Kind::changed;
                // The unit went, during a file's call or between two: how far the whole delete
                // got, not the one call's failure.
                if (result.error().isUnplugged() ||
                    (job->done > 0 &&
                     result.error().kind() == kit::DeviceError::Kind::notConnected)) {
                    finish(std::pair{kit::DeviceError::unpluggedDeleting(job->done, job->total())
                                         .errorDescription(),
                                     false});
                    return;
                }
                // A first call that fails shows its own sentence. Later ones say how far the job
                // got, such as "Deleted 2 of 5 files", because those files are already gone.
                finish(std::pair{
                    job->done == 0
                        ? sentence
                        : fmt::format("Deleted {} of {} files (a copy of each is in Backups); "
                                      "then: {}",
                                      job->done, job->total(), sentence),
                    changed});
                return;
            }
            // Raised only after a success, and before the next step, which reads it to choose its
            // file.
            ++job->done;
            (*step)();
        };
        if (job->done < job->whole.size()) {
            model_.calls_.deleteFiles(&model_, {job->whole[job->done]}, next);
            return;
        }
        if (job->done < job->total()) {
            auto& [file, data] = job->writeBack[job->done - job->whole.size()];
            model_.calls_.replace(&model_, file, file.name, data, next);
            return;
        }
        // Starts from the ticks as they are now, so any set while the delete ran are kept. After a
        // failure this is not reached and the ticks stay as they were.
        auto left = marked_;
        for (const auto& id : *ids) left.erase(id);
        setMarked(std::move(left));
        model_.show(done, false, std::nullopt);
        finish(std::nullopt);
    };
    (*step)();
}

}  // namespace pathwright::app
