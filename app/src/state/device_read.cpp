// SPDX-License-Identifier: GPL-3.0-or-later
#include "async/background.h"
#include "gpx/gpx_editor.h"
#include "history/track_history.h"
#include "lines/line_store.h"
#include "log/app_log.h"
#include "state/app_model.h"
#include "state/history/history_keeper.h"
#include "state/read_lists.h"
#include "state/send_list.h"
#include "state/unit_changes.h"
#include "support/parallel_work.h"

namespace pathwright::app {
namespace {

struct ParsedRead {
    std::pair<ReadSnapshot, ReadLists> read;
    std::optional<std::string> serial;
};

}  // namespace

ReadSnapshot ReadSnapshot::parse(kit::DeviceSnapshot snapshot) {
    ReadSnapshot read;
    const auto isCurrent = [&](std::size_t i) {
        return kit::DeviceRules::lowerCased(snapshot.files[i].file.name) == "current.gpx";
    };
    std::optional<std::size_t> firstCurrent;
    for (std::size_t i = 0; i < snapshot.files.size() && !firstCurrent; ++i)
        if (isCurrent(i)) firstCurrent = i;
    using Cut = kit::GPXResult<std::vector<std::pair<std::string, kit::GPXEditor::Bytes>>>;
    std::optional<Cut> cut;
    const auto cutCurrent = [&](std::size_t i) {
        cut.emplace(kit::GPXEditor::tracksAsFiles(snapshot.files[i].data));
    };
    // A unit's files are read one to a core, and Current.gpx is cut into its tracks beside its
    // own read: a handheld's 200 route files took most of a second on one core, and a car's
    // Current.gpx is read and cut in about the same time each.
    constexpr std::size_t mostThreads = 4;
    const std::size_t files = snapshot.files.size();
    read.parsed.resize(files);
    kit::parallelWork(
        files + (firstCurrent ? 1 : 0), kit::workThreads(mostThreads), [&](std::size_t task) {
            // The cut, the longest task, is taken first.
            if (firstCurrent && task == 0) return cutCurrent(*firstCurrent);
            const std::size_t i = firstCurrent ? task - 1 : task;
            auto parsed =
                kit::GPXReader::read(std::span<const std::uint8_t>(snapshot.files[i].data));
            if (parsed) read.parsed[i] = std::move(*parsed);
        });
    for (std::size_t i = 0; i < files && !read.current; ++i)
        if (read.parsed[i] && isCurrent(i)) read.current = i;
    if (read.current && !read.parsed[*read.current]->tracks.empty()) {
        // The one cut ahead was of the first Current.gpx; a later one is cut now.
        if (read.current != firstCurrent) cutCurrent(*read.current);
        if (cut && *cut)
            for (auto& [name, bytes] : **cut) read.currentTracks.push_back(std::move(bytes));
    }
    const kit::PlannedLines lines = kit::LineStore::store();
    for (const auto& parsed : read.parsed) {
        if (!parsed) continue;
        for (const auto& route : parsed->routes) {
            const std::string base = kit::RouteNames::split(route.name).base;
            if (!read.strays.contains(base)) read.strays.emplace(base, lines.strays(base));
        }
    }
    read.snapshot = std::move(snapshot);
    return read;
}

void AppModel::refreshDevice() {
    assertMain();
    if (working_ || connection_.is<Connection::Reading>()) return;
    needsReread_ = false;
    setConnection(Connection::Reading{});
    readDriveKey_ = driveKey_;
    probeThen([this](const kit::UsbProbe& seen) {
        readDevice_ = seen.registryID;
        startRead();
    });
}

void AppModel::refreshDevice(const kit::UsbProbe& seen) {
    assertMain();
    if (working_ || connection_.is<Connection::Reading>()) return;
    needsReread_ = false;
    setConnection(Connection::Reading{});
    readDriveKey_ = driveKey_;
    readDevice_ = seen.registryID;
    startRead();
}

void AppModel::startRead() {
    auto start = [this](std::optional<std::set<std::string>> known) {
        calls_.snapshot(this, std::move(known),
                        [this](kit::Result<kit::DeviceSnapshot> result) { readFinished(result); });
    };
    // Without a history nothing would keep the unit's recordings, so they are not fetched.
    const auto& kept = historyKeeper_->trackHistory();
    if (!kept) {
        start(std::nullopt);
        return;
    }
    kept->seenArchive([receiver = Receiver(this),
                       start](base::Result<std::set<std::string>, kit::TaskFailure> known) mutable {
        auto keys = std::make_shared<std::optional<std::set<std::string>>>();
        if (known) *keys = std::move(*known);
        MainThread::post(std::move(receiver), [start, keys] { start(std::move(*keys)); });
    });
}

void AppModel::readFinished(kit::Result<kit::DeviceSnapshot>& result) {
    if (!result) {
        readFailed(result.error());
        return;
    }
    Background::run(
        this, "reading the GPS's files",
        [snapshot = std::make_shared<kit::DeviceSnapshot>(std::move(*result)),
         &settings = parts_.settings, checked = storagesCheckedFor_, probe = parts_.probe] {
            // The serial is the one the unit has at the end of the read; asked here, so the
            // main thread reads no /proc for it.
            return ParsedRead{ReadLists::parse(std::move(*snapshot), settings, checked),
                              probe().serial};
        },
        [this](Background::Value<ParsedRead> read) {
            if (!read) {
                setConnection(Connection::Failed{read.error().line()});
                return;
            }
            auto spent = std::make_shared<ReadSnapshot>(std::move(read->read.first));
            ReadLists::handOver(*spent, std::move(read->read.second));
            apply(*spent);
            unidentifiedSince_.reset();
            readSerial_ = std::move(read->serial);
            readEnded_ = parts_.clock();
            // The files and their parsed points are many small blocks: freed off the main thread.
            Background::pool().start([spent = std::move(spent)]() mutable { spent.reset(); });
        });
}

void AppModel::readFailed(const kit::DeviceError& error) {
    using Kind = kit::DeviceError::Kind;
    if (error.kind() == Kind::inUse || error.kind() == Kind::notConnected) {
        probeThen([this, error](const kit::UsbProbe& probe) { readFailed(error, probe); });
        return;
    }
    setConnection(Connection::Failed{error.errorDescription()});
}

void AppModel::readFailed(const kit::DeviceError& error, const kit::UsbProbe& probe) {
    using Kind = kit::DeviceError::Kind;
    if (error.kind() == Kind::inUse) {
        setConnection(Connection::InUse{error.payload(), probe.ownerPID.value_or(0)});
        clearDevice();
        return;
    }
    if (error.kind() == Kind::notConnected) {
        if (!probe.present || drivesThere()) {
            unidentifiedSince_.reset();
            setConnection(Connection::Unplugged{});
        } else {
            if (!unidentifiedSince_) unidentifiedSince_ = parts_.clock();
            if (parts_.clock() - *unidentifiedSince_ < std::chrono::seconds(15))
                setConnection(Connection::Searching{});
            else
                setConnection(Connection::Unidentified{probe.productID});
        }
        clearDevice();
        return;
    }
    setConnection(Connection::Failed{error.errorDescription()});
}

void AppModel::clearDevice() {
    storagesCheckedFor_.reset();
    plannerRoutes_.clear();
    savedPlaces_.clear();
    logs_.clear();
    maps_.clear();
    storages_.clear();
    sendList_->rebuildIfRulesChanged();
    driveVolumes_.clear();
    sendList_->rebuildIfRulesChanged();
    unitChanges_->forgetMarks();
    items_.clear();
    deviceFiles_.clear();
    emitGroup(&AppModel::unitChanged);
    pruneSelection();
}

}  // namespace pathwright::app
