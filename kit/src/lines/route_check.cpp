// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/route_check.h"

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"

namespace pathwright::kit {

// Carries the route check over the bridge: check() sends a route and a line to the core, and the
// codecs turn a verdict, a leg and a whole check into JSON and back. Each encode writes the same
// keys or words that its decode reads, so the two must change together. Nothing is kept between
// calls, and a std::exception on the way ends in check() as a log entry and an empty result.
Json Codec<RouteCheck::Verdict>::encode(RouteCheck::Verdict verdict) {
    switch (verdict) {
        case RouteCheck::Verdict::follows:
            return "follows";
        case RouteCheck::Verdict::close:
            return "close";
        case RouteCheck::Verdict::off:
            return "off";
    }
    // Reached only by a value outside the three enumerators; the switch has no default case, so a
    // compiler can still warn when a new verdict is not handled.
    return "off";
}

RouteCheck::Verdict Codec<RouteCheck::Verdict>::decode(const Json& value) {
    const std::string text = Codec<std::string>::decode(value);
    if (text == "follows") return RouteCheck::Verdict::follows;
    if (text == "close") return RouteCheck::Verdict::close;
    if (text == "off") return RouteCheck::Verdict::off;
    // The message quotes the JSON as it came, so the log shows which word was not understood.
    throw DecodingError("unknown verdict " + value.dump());
}

Json Codec<RouteCheck::Leg>::encode(const RouteCheck::Leg& leg) {
    return Json{{"pin", leg.pin},
                {"plannedKm", leg.plannedKm},
                {"routeKm", leg.routeKm},
                {"extraKm", leg.extraKm}};
}

RouteCheck::Leg Codec<RouteCheck::Leg>::decode(const Json& value) {
    const Json& o = fields::object(value, "Leg");
    // The braces fill Leg in the order its fields are declared. Three of them are doubles, so a
    // swapped pair would compile and quietly exchange distances.
    return {fields::required<std::int64_t>(o, "pin"), fields::required<double>(o, "plannedKm"),
            fields::required<double>(o, "routeKm"), fields::required<double>(o, "extraKm")};
}

Json Codec<RouteCheck>::encode(const RouteCheck& check) {
    Json o{{"lineKm", check.lineKm},
           {"routeKm", check.routeKm},
           {"strayKm", check.strayKm},
           {"missedKm", check.missedKm},
           {"worstLeg", nullptr},
           {"longLegs", check.longLegs},
           {"strays", Codec<std::vector<Coordinate>>::encode(check.strays)},
           {"extraKm", check.extraKm},
           {"gapKm", check.gapKm},
           {"verdict", Codec<RouteCheck::Verdict>::encode(check.verdict)}};
    // The key is already there as null, so a check without a worst leg still writes "worstLeg" and
    // the object has the same ten keys either way.
    if (check.worstLeg) o["worstLeg"] = Codec<RouteCheck::Leg>::encode(*check.worstLeg);
    return o;
}

RouteCheck Codec<RouteCheck>::decode(const Json& value) {
    const Json& o = fields::object(value, "RouteCheck");
    // Filled field by field, by name, so the order of the reads need not follow the struct, unlike
    // the leg above.
    RouteCheck check;
    check.lineKm = fields::required<double>(o, "lineKm");
    check.routeKm = fields::required<double>(o, "routeKm");
    check.strayKm = fields::required<double>(o, "strayKm");
    check.missedKm = fields::required<double>(o, "missedKm");
    check.worstLeg = fields::optional<RouteCheck::Leg>(o, "worstLeg");
    check.longLegs = fields::required<std::int64_t>(o, "longLegs");
    check.strays = fields::required<std::vector<Coordinate>>(o, "strays");
    check.extraKm = fields::required<double>(o, "extraKm");
    check.gapKm = fields::required<double>(o, "gapKm");
    check.verdict = fields::required<RouteCheck::Verdict>(o, "verdict");
    return check;
}

namespace RouteChecker {

// An empty answer from the core and a failed call both come back as none; only the log tells them
// apart.
std::optional<RouteCheck> check(const Route& route, const std::vector<Coordinate>& against) {
    try {
        return Bridge::call<std::optional<RouteCheck>>(
            "check.route", {{"route", Bridge::value(route)}, {"line", Bridge::value(against)}});
    } catch (const std::exception& e) {
        SharedCodeLog::failed("check.route", e);
        return std::nullopt;
    }
}

}  // namespace RouteChecker

}  // namespace pathwright::kit
