// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "support/iso_time.h"

namespace pathwright::kit {

/// The planner's clock times, driving hours, stays and day labels, made by the core (words) so
/// every view and log line writes them alike. None throws.
class TripWords {
  public:
    TripWords() = delete;

    /// "07:30", "01:00 +1"; empty when the core cannot be asked (logged).
    static std::string clock(std::int64_t minutes);
    /// "1 h 05"; empty on failure.
    static std::string hours(double seconds);
    /// "45 min", "2 h", "2 h 30"; empty on failure.
    static std::string stay(std::int64_t minutes);
    /// "Mon 5 Jan" for the moment's calendar day in UTC; on failure the "2026-01-05" text sent.
    static std::string day(SystemTime date);
};

}  // namespace pathwright::kit
