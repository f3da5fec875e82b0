// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pathwright::app {

/// What one send did, fixed as the send went, for the notice that reports it.
struct SendFacts {
    /// A ticked stage: its name, the sentence on how it went to a unit that takes its GPX folder
    /// as it is, and how many parts it was cut into.
    struct StageSent {
        std::string name;
        std::string handheldText;
        std::int64_t parts = 1;
    };
    /// Whether the upload of routes and stops took place and succeeded.
    bool uploaded = false;
    std::vector<StageSent> stages;
    std::int64_t newStops = 0;
    std::int64_t tracksToFollow = 0;
    std::vector<std::string> mapTitles;  ///< of the maps that arrived, in order
    std::vector<std::string> pinWarnings;
    bool handheld = false;   ///< the unit's layout is handheld
    bool onDrive = false;    ///< the unit is mounted as a drive
    bool readsAsIs = false;  ///< the unit takes its GPX folder as it is
    double spacingKm = 0;    ///< the effective spacing of the route rules
    /// The sentence of a failure after the routes went, when a map did not arrive.
    std::optional<std::string> failure;
};

/// "1 route", "2 stops", "the map Alps" ... of what arrived, in the report's order.
std::vector<std::string> sentParts(const SendFacts& facts);

/// The notice after a send: what went and what the user does next; after a failure, what went
/// followed by the error.
std::string sendReport(const SendFacts& facts);

}  // namespace pathwright::app
