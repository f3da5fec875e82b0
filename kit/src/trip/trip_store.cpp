#include "trip/trip_store.h"

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"

namespace pathwright::kit {

std::vector<Trip> TripStore::all() const {
    Json answer;
    try {
        answer = Bridge::call<Json>("trips.all", {{"folder", Bridge::value(folder_.string())}});
        if (!answer.is_array()) throw DecodingError("expected a list, found " + answer.dump());
    } catch (const std::exception& e) {
        SharedCodeLog::failed("trips.all", e);
        return {};
    }
    // One by one: the core lists a trip whose id is no UUID, and that one trip must not hide
    // every other from the planner.
    std::vector<Trip> trips;
    trips.reserve(answer.size());
    for (const Json& item : answer) {
        try {
            trips.push_back(Codec<Trip>::decode(item));
        } catch (const std::exception& e) {
            SharedCodeLog::failed("trips.all", e);
        }
    }
    return trips;
}

void TripStore::save(const Trip& trip) const {
    try {
        Bridge::call<JSONNull>("trips.save", {{"folder", Bridge::value(folder_.string())},
                                              {"trip", Bridge::value(trip)}});
    } catch (const std::exception& e) {
        SharedCodeLog::failed("trips.save", e);
        throw BridgeError(SharedCodeLog::message(e));
    }
}

void TripStore::remove(const Uuid& id) const {
    try {
        Bridge::call<JSONNull>("trips.delete", {{"folder", Bridge::value(folder_.string())},
                                                {"id", Bridge::value(id)}});
    } catch (const std::exception& e) {
        SharedCodeLog::failed("trips.delete", e);
        throw BridgeError(SharedCodeLog::message(e));
    }
}

}  // namespace pathwright::kit
