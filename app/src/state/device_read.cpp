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
#include "state/unit_watch.h"
#include "support/parallel_work.h"

namespace pathwright::app {
namespace {

// Reads the connected GPS unit and brings the result, or the reason it failed, into the model. A
// read marks the connection as Reading, asks the track history which recordings it has seen,
// fetches a snapshot, parses it in the background and then applies it to the model. A failure that
// may mean the unit is busy or gone is checked with a USB probe before the connection state is
// chosen. ParsedRead carries the parsed files and the unit's serial out of the background work.
struct ParsedRead {
    std::pair<ReadSnapshot, ReadLists> read;
    std::optional<std::string> serial;
};

}  // namespace

void AppModel::refreshDevice() {
    assertMain();
    // Reading is set below before the probe answers, so a second call during the probe stops here.
    if (working_ || connection_.is<Connection::Reading>()) return;
    watch_->needsReread = false;
    setConnection(Connection::Reading{});
    watch_->readDriveKey = watch_->driveKey;
    watch_->probeThen([this](const kit::UsbProbe& seen) {
        watch_->readDevice = seen.registryID;
        watch_->startRead();
    });
}

// Starts the same read for a caller that already has a probe, with the same guard, so no second
// probe is made.
void AppModel::Watch::refreshDevice(const kit::UsbProbe& seen) {
    model.assertMain();
    if (model.working_ || model.connection_.is<Connection::Reading>()) return;
    needsReread = false;
    model.setConnection(Connection::Reading{});
    readDriveKey = driveKey;
    readDevice = seen.registryID;
    startRead();
}

void AppModel::Watch::startRead() {
    auto start = [this](std::optional<std::set<std::string>> known) {
        model.calls_.snapshot(
            &model, std::move(known),
            [this](kit::Result<kit::DeviceSnapshot> result) { readFinished(result); });
    };
    // Without a history nothing would keep the unit's recordings, so they are not fetched.
    const auto& kept = model.historyKeeper_->trackHistory();
    if (!kept) {
        start(std::nullopt);
        return;
    }
    // The answer is posted back to the main thread, because start calls into the model. If the
    // history fails, keys stays empty and the read goes on as if there were no history.
    kept->seenArchive([receiver = Receiver(&model),
                       start](base::Result<std::set<std::string>, kit::TaskFailure> known) mutable {
        auto keys = std::make_shared<std::optional<std::set<std::string>>>();
        if (known) *keys = std::move(*known);
        MainThread::post(std::move(receiver), [start, keys] { start(std::move(*keys)); });
    });
}

void AppModel::Watch::readFinished(kit::Result<kit::DeviceSnapshot>& result) {
    if (!result) {
        readFailed(result.error());
        return;
    }
    // The work gets its inputs as captures taken here, so it does not go through the watch or the
    // model while it parses.
    Background::run(
        &model, "reading the GPS's files",
        [snapshot = std::make_shared<kit::DeviceSnapshot>(std::move(*result)),
         &settings = model.parts_.settings, checked = storagesCheckedFor,
         probe = model.parts_.probe] {
            // The serial is the one the unit has at the end of the read; asked here, so the
            // main thread reads no /proc for it.
            return ParsedRead{ReadLists::parse(std::move(*snapshot), settings, checked),
                              probe().serial};
        },
        [this](Background::Value<ParsedRead> read) {
            if (!read) {
                model.setConnection(Connection::Failed{read.error().line()});
                return;
            }
            auto spent = std::make_shared<ReadSnapshot>(std::move(read->read.first));
            ReadLists::handOver(*spent, std::move(read->read.second));
            model.apply(*spent);
            // A good read ends the wait for an unidentified unit; the next such wait gets its full
            // 15 seconds.
            unidentifiedSince.reset();
            readSerial = std::move(read->serial);
            readEnded = model.parts_.clock();
            // The files and their parsed points are many small blocks: freed off the main thread.
            Background::pool().start([spent = std::move(spent)]() mutable { spent.reset(); });
        });
}

void AppModel::Watch::readFailed(const kit::DeviceError& error) {
    using Kind = kit::DeviceError::Kind;
    // These two kinds need a probe to say more: who holds the unit, or whether it is there at all.
    // Other kinds fail at once and keep the lists of the last read.
    if (error.kind() == Kind::inUse || error.kind() == Kind::notConnected) {
        probeThen([this, error](const kit::UsbProbe& probe) { readFailed(error, probe); });
        return;
    }
    model.setConnection(Connection::Failed{error.errorDescription()});
}

void AppModel::Watch::readFailed(const kit::DeviceError& error, const kit::UsbProbe& probe) {
    using Kind = kit::DeviceError::Kind;
    if (error.kind() == Kind::inUse) {
        model.setConnection(Connection::InUse{error.payload(), probe.ownerPID.value_or(0)});
        clearDevice();
        return;
    }
    if (error.kind() == Kind::notConnected) {
        if (!probe.present || drivesThere()) {
            unidentifiedSince.reset();
            model.setConnection(Connection::Unplugged{});
        } else {
            // The wait is counted from the first such failure: one 10 seconds later still shows
            // Searching, one at 15 or more shows Unidentified.
            if (!unidentifiedSince) unidentifiedSince = model.parts_.clock();
            if (model.parts_.clock() - *unidentifiedSince < std::chrono::seconds(15))
                model.setConnection(Connection::Searching{});
            else
                model.setConnection(Connection::Unidentified{probe.productID});
        }
        clearDevice();
        return;
    }
    model.setConnection(Connection::Failed{error.errorDescription()});
}

void AppModel::Watch::clearDevice() {
    storagesCheckedFor.reset();
    model.read_.plannerRoutes.clear();
    model.read_.savedPlaces.clear();
    model.read_.logs.clear();
    model.read_.maps.clear();
    model.read_.storages.clear();
    model.sendList_->rebuildIfRulesChanged();
    model.read_.driveVolumes.clear();
    model.sendList_->rebuildIfRulesChanged();
    model.unitChanges_->forgetMarks();
    model.read_.items.clear();
    model.read_.deviceFiles.clear();
    // Signalled after the lists are emptied, so listeners do not see part of the old unit.
    model.emitGroup(&AppModel::unitChanged);
    model.pruneSelection();
}

}  // namespace pathwright::app
