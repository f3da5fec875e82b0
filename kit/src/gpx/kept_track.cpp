// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/kept_track.h"

#include <utility>

#include "bridge/logged_call.h"

namespace pathwright::kit {

KeptTrack::KeptTrack(KeptTrack&& other) noexcept : number_(std::exchange(other.number_, 0)) {}

KeptTrack& KeptTrack::operator=(KeptTrack&& other) noexcept {
    if (this != &other) {
        release();
        number_ = std::exchange(other.number_, 0);
    }
    return *this;
}

KeptTrack::~KeptTrack() { release(); }

std::uint64_t KeptTrack::taken() { return std::exchange(number_, 0); }

void KeptTrack::release() noexcept {
    if (number_ == 0) return;
    const std::uint64_t number = std::exchange(number_, 0);
    try {
        (void)loggedCall<JSONNull>("gpx.release", {{"kept", Json::array({number})}});
    } catch (...) {
        // A track not let go of costs memory until the end of the run, nothing else.
    }
}

}  // namespace pathwright::kit
