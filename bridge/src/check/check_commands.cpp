// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/check_commands.h"

#include "check/route_check.h"
#include "model/model_json.h"

namespace pathwright::bridge::check {

namespace {

namespace model = core::model;
namespace route_check = core::route_check;
using call::Answer;
using call::Json;
using call::Request;

const char* verdictText(route_check::Verdict verdict) {
    switch (verdict) {
        case route_check::Verdict::follows:
            return "follows";
        case route_check::Verdict::close:
            return "close";
        case route_check::Verdict::off:
            return "off";
    }
    // Reached only by a value that none of the cases names, which is then reported as off.
    return "off";
}

Answer route(const Request& request) {
    const auto route = request.record("route", &model::readRoute);
    if (!route) return route.failure();
    const auto line = request.list("line", &model::readCoordinate);
    if (!line) return line.failure();
    const auto checked = route_check::check(*route, *line);
    // No result from the check is a successful answer of null, not a failure, so callers must
    // handle both.
    if (!checked) return Json(nullptr);
    Json worst = nullptr;
    // Without a worst leg the key is still sent, holding null. The leg's extraKm is signed:
    // planned 10 and routed 12.5 give 2.5, while a leg routed shorter than planned gives a
    // negative number.
    if (const auto& leg = checked->worstLeg) {
        worst = Json{{"pin", leg->pin},
                     {"plannedKm", leg->plannedKm},
                     {"routeKm", leg->routeKm},
                     {"extraKm", leg->routeKm - leg->plannedKm}};
    }
    // This extraKm comes from the core and describes the whole route; the one inside worstLeg is
    // worked out above for that leg alone.
    return Json{{"lineKm", checked->lineKm},
                {"routeKm", checked->routeKm},
                {"strayKm", checked->strayKm},
                {"missedKm", checked->missedKm},
                {"worstLeg", std::move(worst)},
                {"longLegs", checked->longLegs},
                {"strays", model::toJson(checked->strays)},
                {"verdict", verdictText(route_check::verdict(*checked))},
                {"extraKm", route_check::extraKm(*checked)},
                {"gapKm", route_check::gapKm(*checked)}};
}

}  // namespace

// The array is static, so it stays valid after the table is returned. A name added here must begin
// with the table's prefix.
call::Table commands() {
    static constexpr call::Command names[] = {{"check.route", route}};
    return {"check.", call::Step::routes, names};
}

}  // namespace pathwright::bridge::check
