// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/kept_tracks.h"

#include "model/json_read.h"

namespace pathwright::bridge::gpx {

// Holds the tracks in one table for the whole process, so a later call can name a track by number.
// keep fills the table, keptOf looks a track up and leaves it there, and release takes tracks out.
// The table hands out shared pointers, so a track found before its release lives as long as the
// finder holds it.
call::Handles<core::model::Track>& keptTracks() {
    static call::Handles<core::model::Track> kept;
    return kept;
}

std::vector<std::uint64_t> keep(std::vector<core::model::Track>&& tracks) {
    std::vector<std::uint64_t> numbers;
    numbers.reserve(tracks.size());
    for (auto& track : tracks) {
        // The calls that name a kept track read only its places and names.
        for (auto& point : track.points) point.time.reset();
        // The times have to go before this move, which leaves `track` emptied in the caller's
        // vector.
        numbers.push_back(keptTracks().add(std::make_shared<core::model::Track>(std::move(track))));
    }
    return numbers;
}

call::Read<std::shared_ptr<core::model::Track>> keptOf(const call::Request& request) {
    const auto number = request.count("kept");
    if (!number) return number.failure();
    auto track = keptTracks().find(static_cast<std::uintptr_t>(*number));
    if (!track) return call::Failure{"kept: no track is kept under that number"};
    return track;
}

call::Answer release(const call::Request& request) {
    // The whole list is read first, so one that fails to read releases nothing.
    const auto numbers = request.list("kept", &core::model::readCount);
    if (!numbers) return numbers.failure();
    for (const std::uint64_t number : *numbers)
        keptTracks().take(static_cast<std::uintptr_t>(number));
    return call::Json(nullptr);
}

}  // namespace pathwright::bridge::gpx
