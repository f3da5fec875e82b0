// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/storage_memory.h"

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"

namespace pathwright::kit::StorageMemory {

// Sends the remembered counts, the unit and its present storages to the core, and unpacks the
// answer into a new memory, the missing names and a notice. The caller's memory is left unchanged,
// so it can be kept when nothing comes back.
std::optional<Checked> check(const Seen& seen, const std::string& unit,
                             const std::vector<std::string>& present) {
    try {
        const Json answer = Bridge::call<Json>(
            "storages.check",
            {{"seen", Json(seen)}, {"unit", Json(unit)}, {"present", Json(present)}});
        Checked checked;
        // Both fields are required: at() throws when one is absent, while the message may be
        // absent or null.
        checked.seen = answer.at("seen").get<Seen>();
        checked.missing = answer.at("missing").get<std::vector<std::string>>();
        if (const auto message = answer.find("message");
            message != answer.end() && !message->is_null())
            checked.message = message->get<std::string>();
        return checked;
    } catch (const Json::exception& error) {
        SharedCodeLog::failed("storages.check", DecodingError(error.what()));
    } catch (const std::exception& error) {
        SharedCodeLog::failed("storages.check", error);
    }
    return std::nullopt;
}

}  // namespace pathwright::kit::StorageMemory
