// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip/trip_edit.h"

#include <algorithm>
#include <optional>
#include <string>

#include "bridge/shared_code_log.h"
#include "trip/day_cache.h"

namespace pathwright::kit {
namespace {

// Cheap fields first: most legs differ there, and equal ones then compare their lines.
bool sameLeg(const TripLeg& a, const TripLeg& b) {
    return a.from == b.from && a.to == b.to && a.fromAt == b.fromAt && a.toAt == b.toAt &&
           a.metres == b.metres && a.seconds == b.seconds && a.route == b.route && a.map == b.map &&
           a.line.size() == b.line.size() && a.line == b.line;
}

// Each leg of the edited trip as its position among the legs before, when it is one of them,
// else in full: an edit rarely makes a leg, and never needs to send a kept one again.
void printLegs(const Trip& before, const Trip& edited, std::string& out) {
    out += '[';
    for (std::size_t i = 0; i < edited.legs.size(); ++i) {
        if (i > 0) out += ',';
        const TripLeg& leg = edited.legs[i];
        std::optional<std::size_t> found;
        if (i < before.legs.size() && sameLeg(before.legs[i], leg)) found = i;
        for (std::size_t j = 0; !found && j < before.legs.size(); ++j)
            if (sameLeg(before.legs[j], leg)) found = j;
        if (found)
            out += std::to_string(*found);
        else
            printLeg(leg, out);
    }
    out += ']';
}

std::vector<std::size_t> positions(const Json& list, std::size_t below) {
    if (!list.is_array()) throw DecodingError("kept: expected a list");
    std::vector<std::size_t> out;
    out.reserve(list.size());
    for (const Json& at : list) {
        if (!at.is_number_unsigned() || at.get<std::uint64_t>() >= below)
            throw DecodingError("kept: not a leg of the trip: " + at.dump());
        out.push_back(static_cast<std::size_t>(at.get<std::uint64_t>()));
    }
    return out;
}

}  // namespace

CoreResult<TripEdit::Settled> TripEdit::settle(const Trip& before, Trip& edited) {
    const auto known = DayCache::shared().peek(before);
    const Trip head = withoutLegs(edited);
    // The lines stay here: the trip before goes without them, a new leg of the edit with its own,
    // and the days come back naming their legs.
    const Bridge::Arguments arguments{
        {"trip", printedWithoutLines(before)},
        {"edited", Bridge::value(head)},
        {"legs", Argument::printedBy([&](std::string& out) { printLegs(before, edited, out); })},
        {"allDays", Bridge::value(known == nullptr)},
        {"withoutLines", Bridge::value(true)}};
    auto answer = Bridge::tryCall<Settled>(
        "trip.edit", arguments, std::nullopt, [&](const std::string& text) {
            const Json worked = Bridge::decode<Json>(text);
            const Json& o = fields::object(worked, "Edited");
            const auto kept = positions(fields::required<Json>(o, "kept"), edited.legs.size());
            const auto count = fields::required<std::uint64_t>(o, "dayCount");
            const auto days = o.find("days");
            if (days == o.end()) throw DecodingError("missing field `days`");
            auto read = DaysToLine::read(*days, kept.size());
            for (const TripDay& day : read.days)
                if (day.number < 1 || static_cast<std::uint64_t>(day.number) > count)
                    throw DecodingError("days: no day " + std::to_string(day.number));
            auto missing = stopPairs(edited, fields::required<Json>(o, "missing"));
            // Each kept leg moved, not copied: its line is most of the trip. One named twice is
            // copied the second time.
            std::vector<TripLeg> legs;
            legs.reserve(kept.size());
            std::vector<bool> taken(edited.legs.size(), false);
            for (const std::size_t at : kept) {
                if (taken[at]) {
                    const auto first = std::find(kept.begin(), kept.end(), at) - kept.begin();
                    legs.push_back(legs[static_cast<std::size_t>(first)]);
                    continue;
                }
                taken[at] = true;
                legs.push_back(std::move(edited.legs[at]));
            }
            edited.legs = std::move(legs);
            auto changed = std::move(read).lined(edited.legs);
            auto all = std::make_shared<std::vector<TripDay>>();
            if (known) {
                *all = *known;
                all->resize(static_cast<std::size_t>(count));
                for (TripDay& day : changed)
                    (*all)[static_cast<std::size_t>(day.number - 1)] = std::move(day);
            } else {
                *all = std::move(changed);
            }
            return Settled{std::move(missing), all};
        });
    if (answer) DayCache::shared().put(edited, answer->days);
    return answer;
}

}  // namespace pathwright::kit
