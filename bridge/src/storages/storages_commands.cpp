// SPDX-License-Identifier: GPL-3.0-or-later
#include "storages/storages_commands.h"

#include "storages/storage_check.h"

namespace pathwright::bridge::storages {
namespace {

namespace model = core::model;
using Counts = std::map<std::string, std::uint32_t>;

call::Read<Counts> readCounts(const call::Json& value) {
    return model::readMap(value, model::readCount32);
}

// Two levels deep: each outer key holds its own map of counts, as in {"a": {"b": 2}}.
call::Read<core::storages::SeenStorages> readSeen(const call::Json& value) {
    return model::readMap(value, readCounts);
}

}  // namespace

// Reads the arguments in turn and answers the first failure, so the core check runs only when all
// three could be read. Nothing is kept here between calls; what was seen goes back to the caller
// in the answer.
call::Answer check(const call::Request& request) {
    const auto seen = request.record("seen", readSeen);
    if (!seen) return seen.failure();
    const auto unit = request.text("unit");
    if (!unit) return unit.failure();
    const auto present = request.texts("present");
    if (!present) return present.failure();
    const auto checked = core::storages::check(*seen, *unit, *present);
    // "message" starts as null, so the key is there even when the check has nothing to tell.
    call::Json answer{{"seen", checked.seen}, {"missing", checked.missing}, {"message", nullptr}};
    if (checked.message) answer["message"] = *checked.message;
    return answer;
}

call::Table commands() {
    static constexpr call::Command names[] = {
        {"storages.check", check},
    };
    return {"storages.", call::Step::own, names};
}

}  // namespace pathwright::bridge::storages
