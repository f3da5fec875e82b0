// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_store.h"

#include "bridge/shared_code_log.h"

namespace pathwright::kit {

// Each method makes one named call to the core through Bridge::tryCall, passing the folder's path,
// and hands a failed call's error back as its own result. all() and leftOut() walk the returned
// list item by item, while save() and remove() expect a null and report only success or failure.
// Nothing is cached between calls, so each one asks the core afresh.
CoreResult<std::vector<Trip>> TripStore::all() const {
    auto answer = Bridge::tryCall<Json>("trips.all", {{"folder", Bridge::value(folder_.string())}});
    if (!answer) return std::move(answer).error();
    if (!answer->is_array())
        return Bridge::failure("trips.all",
                               DecodingError("expected a list, found " + answer->dump()));
    // One by one: the core lists a trip whose id is no UUID, and that one trip must not hide
    // every other from the planner.
    std::vector<Trip> trips;
    trips.reserve(answer->size());
    for (const Json& item : *answer) {
        try {
            // decode() runs before anything is appended, so an item that throws leaves the trips
            // gathered so far untouched.
            trips.push_back(Codec<Trip>::decode(item));
        } catch (const std::exception& e) {
            SharedCodeLog::failed("trips.all", e);
        }
    }
    return trips;
}

CoreResult<std::vector<TripStore::LeftOut>> TripStore::leftOut() const {
    auto answer =
        Bridge::tryCall<Json>("trips.leftOut", {{"folder", Bridge::value(folder_.string())}});
    if (!answer) return std::move(answer).error();
    std::vector<LeftOut> files;
    // An answer that is no list gives an empty result here, where all() turns the same case into a
    // failure.
    if (!answer->is_array()) return files;
    for (const Json& item : *answer) {
        // This loop has no try block, so the type is checked before get<std::string>(). An item
        // without a text "file" names nothing and is skipped; a missing reason only becomes empty
        // text.
        if (!item.is_object() || !item.contains("file") || !item["file"].is_string()) continue;
        const auto reason = item.find("reason");
        files.push_back({item["file"].get<std::string>(),
                         reason != item.end() && reason->is_string() ? reason->get<std::string>()
                                                                     : std::string()});
    }
    return files;
}

CoreResult<void> TripStore::save(const Trip& trip) const {
    auto saved = Bridge::tryCall<JSONNull>(
        "trips.save",
        {{"folder", Bridge::value(folder_.string())}, {"trip", printedArgument(trip)}});
    if (!saved) return std::move(saved).error();
    return {};
}

CoreResult<void> TripStore::remove(const Uuid& id) const {
    auto removed = Bridge::tryCall<JSONNull>(
        "trips.delete", {{"folder", Bridge::value(folder_.string())}, {"id", Bridge::value(id)}});
    if (!removed) return std::move(removed).error();
    return {};
}

}  // namespace pathwright::kit
