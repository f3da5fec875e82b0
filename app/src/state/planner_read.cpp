// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <algorithm>

#include "device/name_order.h"
#include "lines/line_store.h"
#include "log/app_log.h"
#include "state/app_model.h"
#include "state/app_settings.h"
#include "state/read_lists.h"
#include "state/unit_watch.h"

namespace pathwright::app {

using kit::AppLog;
namespace keys = SettingKeys;

// Ties the stored settings to what was last read from the unit: the storage to send to, the
// storages present and the deleted trips. The destination is stored by name under a key that ends
// in the unit's model, and its id is looked up among the storages as last read. None stands for
// the primary storage, and also for no stored name or one that matches no storage.
std::optional<std::uint32_t> AppModel::Watch::rememberedDestination(
    const std::string& unitModel) const {
    const auto name =
        model.parts_.settings.value<std::string>(std::string(keys::sendTo) + unitModel);
    if (!name) return std::nullopt;
    for (const auto& s : model.read_.storages)
        if (s.name == *name) return s.primary ? std::nullopt : std::optional<std::uint32_t>(s.id);
    return std::nullopt;
}

void AppModel::Watch::checkStorages(const std::string& unit,
                                    const std::vector<std::string>& present) {
    std::vector<PendingLogLine> log;
    const auto message = ReadLists::checkStorages(model.parts_.settings, unit, present, log);
    for (const auto& line : log) AppLog::error(line.text.value_or(""));
    if (message) model.show(*message, false, std::nullopt);
}

void AppModel::forgetDeletedTrip(const std::string& base) {
    assertMain();
    // The base leaves both the stored list and the one in memory before unitChanged goes out.
    auto seenList = parts_.settings.value<std::vector<std::string>>(keys::plannerBasesSeen)
                        .value_or(std::vector<std::string>{});
    std::erase(seenList, base);
    parts_.settings.set(keys::plannerBasesSeen, seenList);
    std::erase(read_.deletedTrips, base);
    emitGroup(&AppModel::unitChanged);
}

}  // namespace pathwright::app
