// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "history/history_records.h"
#include "state/app_records.h"

class QMessageBox;
class QPushButton;
class QWidget;

namespace pathwright::app {

class AppModel;

/// The three questions asked before something is deleted: a group of the history, files on
/// the unit, a map on the unit. Their texts are pure functions; the alerts are the contents of
/// the main window's sheet host, shown while the app state's flag is set.
namespace delete_confirmations {

/// The delete-from-GPS alert's title for the items about to go.
std::string deleteTitle(const std::vector<DeviceItem>& items);
/// The destructive button's title for that many items.
std::string deleteButton(std::size_t items);
/// The message for one item; `along` is what leaves the unit with it (AppModel::goingWith).
std::string deleteMessage(const DeviceItem& item, const std::vector<DeviceItem>& along);
/// The message for several items.
std::string deleteMessage(const std::vector<DeviceItem>& items,
                          const std::vector<DeviceItem>& along);
/// The sentence on the routes and tracks that go along; none when nothing does.
std::optional<std::string> alongText(const std::vector<DeviceItem>& along);

std::string groupTitle(const std::optional<kit::HistoryGroup>& group);
std::string groupMessage(const kit::HistoryGroup& group);

std::string mapTitle(const std::optional<DeviceFile>& map);
std::string mapMessage(const DeviceFile& map);

/// The alert for the app state's pendingDelete; its "Delete" deletes, anything else cancels.
QWidget* deleteItemsAlert(AppModel& model, QWidget* parent);
/// The alert for pendingMapDelete.
QWidget* deleteMapAlert(AppModel& model, QWidget* parent);
/// The alert for the history's deletingGroup.
QWidget* deleteGroupAlert(AppModel& model, QWidget* parent);

/// The destructive button of an alert made above, for tests.
QPushButton* destructiveButton(QMessageBox* alert);

}  // namespace delete_confirmations

}  // namespace pathwright::app
