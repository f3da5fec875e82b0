// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/send_report.h"

#include <fmt/format.h>

#include <cmath>

namespace pathwright::app {

namespace {

// Words the notice shown after a send, from nothing but the facts in SendFacts, so the same facts
// give the same text. sentParts turns them into short phrases: routes and stops count only when
// the upload succeeded, maps count on their own. sendReport joins the phrases and puts them before
// the failure, or at the head of a success text that goes on with the steps for this kind of unit.
std::string joined(const std::vector<std::string>& parts, const std::string& by) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? by : "") + parts[i];
    return text;
}

std::string counted(std::int64_t n, const std::string& one) {
    return n == 1 ? "1 " + one : fmt::format("{} {}s", n, one);
}

}  // namespace

// Returns an empty list when nothing arrived, which sendReport relies on to show a failure alone.
// After a good upload of three stages and one new stop, with one map titled Alps, it gives "3
// routes", "1 stop" and "the map Alps".
std::vector<std::string> sentParts(const SendFacts& facts) {
    std::vector<std::string> parts;
    if (facts.uploaded) {
        if (!facts.stages.empty())
            parts.push_back(counted(static_cast<std::int64_t>(facts.stages.size()), "route"));
        if (facts.newStops > 0) parts.push_back(counted(facts.newStops, "stop"));
    }
    if (facts.mapTitles.size() == 1)
        parts.push_back("the map " + facts.mapTitles.front());
    else if (facts.mapTitles.size() > 1)
        parts.push_back(fmt::format("{} maps", facts.mapTitles.size()));
    return parts;
}

std::string sendReport(const SendFacts& facts) {
    const auto parts = sentParts(facts);
    // A failure ends the report here, so no advice on unplugging or choosing a map follows it.
    if (facts.failure) {
        if (parts.empty()) return *facts.failure;
        return "Sent " + joined(parts, " and ") + "; then: " + *facts.failure;
    }
    const bool routes = facts.uploaded && !facts.stages.empty();
    const std::string place =
        facts.handheld ? "its list of saved routes" : "Apps \u2192 Route Planner";
    std::string text = "Sent " + joined(parts, " and ");
    if (facts.onDrive) {
        text += ". Click Eject, then unplug the GPS: it loads what was sent as it starts.";
        if (routes) text += " The routes are then in " + place + ".";
    } else {
        text += ". Unplug the GPS and let it restart.";
        if (routes) text += " The routes then appear in " + place + ".";
    }
    // Brings its own full stop, so the sentences that end with it add none.
    const std::string trackEnding =
        "the track to follow, the exact line (Track Manager \u2192 Navigate).";
    if (routes && facts.readsAsIs) {
        if (facts.stages.size() == 1) {
            const auto& s = facts.stages.front();
            text += " " + s.name + " went as " + s.handheldText +
                    (facts.tracksToFollow > 0 ? ", and " + trackEnding : ".");
        } else {
            // Among several stages only those cut into more than one part get a sentence of their
            // own.
            for (const auto& s : facts.stages)
                if (s.parts > 1) text += " " + s.name + ": " + s.handheldText + ".";
            // The spacing is cut to whole kilometres, not rounded: 2.9 reads as 2.
            if (facts.tracksToFollow > 0)
                text += fmt::format(
                            " Routes from a track have a point at least every {} km on "
                            "this GPS, and each went with ",
                            static_cast<long long>(std::trunc(facts.spacingKm))) +
                        trackEnding;
        }
    }
    if (routes) {
        if (facts.readsAsIs)
            text +=
                " If the GPS says there are no roads: it needs a map it can route on that "
                "covers the route and where you are now, or set its routing to Off Road to go "
                "straight from point to point.";
        if (!facts.pinWarnings.empty()) text += " " + joined(facts.pinWarnings, " ");
    }
    // Depends on the maps alone, so a send without routes gets this advice too.
    if (!facts.mapTitles.empty())
        text +=
            " Then, in Settings \u2192 Map & Vehicle \u2192 myMaps, tick the one map your trip "
            "was planned on (" +
            joined(facts.mapTitles, ", ") +
            ") and untick any other map of the same area, Garmin's own included: the GPS "
            "cannot route on two at once.";
    return text;
}

}  // namespace pathwright::app
