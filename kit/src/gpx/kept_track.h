// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace pathwright::kit {

/// A track of a read that the core kept under a number (gpx.read's "keep"), so the route and the
/// line made of a long track log are made of the core's own copy rather than of its points sent
/// back. The core lets go of it when this goes, unless a call took it.
class KeptTrack {
  public:
    explicit KeptTrack(std::uint64_t number) : number_(number) {}
    KeptTrack(KeptTrack&& other) noexcept;
    KeptTrack& operator=(KeptTrack&& other) noexcept;
    KeptTrack(const KeptTrack&) = delete;
    KeptTrack& operator=(const KeptTrack&) = delete;
    ~KeptTrack();

    std::uint64_t number() const { return number_; }
    /// The number for a call that takes the track; this then lets go of nothing.
    std::uint64_t taken();

  private:
    void release() noexcept;

    std::uint64_t number_ = 0;
};

}  // namespace pathwright::kit
