// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/track_history.h"
#include "state/app_model.h"

namespace pathwright::app {

// Replaces one part of the unit's read state at a time, asserting the main thread first and
// announcing unitChanged afterwards; new storages and drive volumes let the send list rebuild
// before that announcement, and new items end with a pruning of the selection.
void AppModel::setItems(std::vector<DeviceItem> items) {
    assertMain();
    read_.items = std::move(items);
    emitGroup(&AppModel::unitChanged);
    pruneSelection();
}

void AppModel::setMaps(std::vector<DeviceFile> maps) {
    assertMain();
    read_.maps = std::move(maps);
    emitGroup(&AppModel::unitChanged);
}

void AppModel::setStorages(std::vector<DeviceStorage> storages) {
    assertMain();
    read_.storages = std::move(storages);
    sendList_->rebuildIfRulesChanged();
    emitGroup(&AppModel::unitChanged);
}

void AppModel::setDriveVolumes(std::vector<std::filesystem::path> volumes) {
    assertMain();
    read_.driveVolumes = std::move(volumes);
    sendList_->rebuildIfRulesChanged();
    emitGroup(&AppModel::unitChanged);
}

}  // namespace pathwright::app
