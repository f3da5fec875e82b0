// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include <algorithm>

#include "device/name_order.h"
#include "lines/line_store.h"
#include "log/app_log.h"
#include "state/app_model.h"
#include "state/app_settings.h"
#include "state/read_lists.h"

namespace pathwright::app {

using kit::AppLog;
namespace keys = SettingKeys;

PlannerRoute AppModel::checked(PlannerRoute route, std::vector<std::string> missing,
                               std::int64_t addOnMaps) const {
    return ReadLists::checked(std::move(route), std::move(missing), addOnMaps);
}

std::optional<std::uint32_t> AppModel::rememberedDestination(const std::string& model) const {
    const auto name = parts_.settings.value<std::string>(std::string(keys::sendTo) + model);
    if (!name) return std::nullopt;
    for (const auto& s : storages_)
        if (s.name == *name) return s.primary ? std::nullopt : std::optional<std::uint32_t>(s.id);
    return std::nullopt;
}

void AppModel::checkStorages(const std::string& unit, const std::vector<std::string>& present) {
    std::vector<PendingLogLine> log;
    const auto message = ReadLists::checkStorages(parts_.settings, unit, present, log);
    for (const auto& line : log) AppLog::error(line.text.value_or(""));
    if (message) show(*message, false, std::nullopt);
}

void AppModel::forgetDeletedTrip(const std::string& base) {
    assertMain();
    auto seenList = parts_.settings.value<std::vector<std::string>>(keys::plannerBasesSeen)
                        .value_or(std::vector<std::string>{});
    std::erase(seenList, base);
    parts_.settings.set(keys::plannerBasesSeen, seenList);
    std::erase(deletedTrips_, base);
    emitGroup(&AppModel::unitChanged);
}

}  // namespace pathwright::app
