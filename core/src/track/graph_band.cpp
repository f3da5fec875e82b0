// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/graph_band.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "track/track_text.h"

namespace pathwright::core::track_profile {
namespace {

using track_text::oneDecimal;
using track_text::roundToInt;
using track_text::thousands;

// Turns chosen track profiles into the content of a graph: title, figures, key, scales and note,
// or a message when there is nothing to draw. band first picks the profiles drawable in the chosen
// mode, heights or speed. If there are none, emptyState supplies the message and band returns with
// the title and that message only. Otherwise the figures and scales come from the drawn profiles,
// while title, key and note go by the whole selection. nice picks the steps of both scales.
constexpr const char* enDash = "–";

// For a single track the caller's name wins over the one stored in the profile. The count covers
// every chosen profile, including those that cannot be drawn.
std::string title(const std::vector<Profile>& profiles, const std::vector<std::string>& names) {
    if (profiles.empty()) return "GRAPH";
    if (profiles.size() == 1)
        return track_text::upperCase(names.empty() ? profiles.front().name : names.front());
    return fmt::format("{} TRACKS", profiles.size());
}

std::optional<Empty> emptyState(const std::vector<Profile>& profiles,
                                const std::vector<const Profile*>& shown, bool speed) {
    const std::string choose =
        "Click a row in the list, or a track on the map. Choose several to lay them over each "
        "other.";
    // Has to come before the tests on flags: all_of over no profiles is true, which would wrongly
    // report a missing map.
    if (profiles.empty()) {
        return Empty{
            speed ? "CHOOSE A TRACK TO SEE ITS SPEED" : "CHOOSE A TRACK TO SEE ITS HEIGHTS", choose,
            std::nullopt};
    }
    if (!shown.empty()) return std::nullopt;
    const auto all = [&](bool Profile::*flag) {
        return std::all_of(profiles.begin(), profiles.end(),
                           [&](const Profile& p) { return p.*flag; });
    };
    const auto any = [&](bool Profile::*flag) {
        return std::any_of(profiles.begin(), profiles.end(),
                           [&](const Profile& p) { return p.*flag; });
    };
    // The map's cases come first, in either mode: a planned line never has times either.
    if (all(&Profile::approximate)) {
        // Must be tested inside the approximate case and before the message below, which speaks of
        // a map that was read but had no heights.
        if (all(&Profile::noMap)) {
            return Empty{"NO MAP FOR THE HEIGHTS",
                         "A route's heights come from the contour lines of the Garmin map you "
                         "plan on. Choose one on the PLAN tab and they show here, roughly.",
                         std::nullopt};
        }
        return Empty{"THE MAP HAS NO HEIGHTS HERE",
                     "A planned route's heights come from the map's contour lines, and the map "
                     "has none with heights along this route.",
                     std::nullopt};
    }
    // From here on at least one profile is not approximate. The button to the other mode is
    // offered only if some chosen profile has data for it.
    const bool one = profiles.size() == 1;
    if (speed) {
        return Empty{
            one ? "THIS TRACK HAS NO TIMES" : "THESE TRACKS HAVE NO TIMES",
            "The file has no times in it, so there is no speed to draw. A planned route "
            "or track has none; a recorded one has.",
            any(&Profile::heights) ? std::optional<std::string>("SHOW HEIGHTS") : std::nullopt};
    }
    return Empty{one ? "THIS TRACK HAS NO HEIGHTS" : "THESE TRACKS HAVE NO HEIGHTS",
                 one ? "The GPS did not write heights into this file, so there is no height line "
                       "to draw. Its speed can still be shown."
                     : "The GPS did not write heights into these files, so there are no height "
                       "lines to draw. Their speed can still be shown.",
                 any(&Profile::times) ? std::optional<std::string>("SHOW SPEED") : std::nullopt};
}

double sum(const std::vector<const Profile*>& shown, std::optional<double> Profile::*field) {
    double total = 0;
    // A profile without the figure adds 0, so the sum covers those that have it.
    for (const Profile* p : shown) total += (p->*field).value_or(0);
    return total;
}

std::optional<double> extreme(const std::vector<const Profile*>& shown,
                              std::optional<double> Profile::*field, bool largest) {
    std::optional<double> best;
    for (const Profile* p : shown) {
        const auto& v = p->*field;
        // Profiles without the figure are passed over. The result stays empty only if none has it,
        // and metres then shows a dash.
        if (v && (!best || (largest ? *v > *best : *v < *best))) best = v;
    }
    return best;
}

std::string metres(std::optional<double> value) {
    // A read-back profile may lack the figure even though it draws.
    return value ? thousands(roundToInt(*value)) : enDash;
}

std::vector<Figure> figures(const std::vector<const Profile*>& shown, bool speed) {
    if (!speed) {
        return {figure("ASCENT", thousands(roundToInt(sum(shown, &Profile::ascentM))), "M"),
                figure("DESCENT", thousands(roundToInt(sum(shown, &Profile::descentM))), "M"),
                figure("HIGHEST", metres(extreme(shown, &Profile::highestM, true)), "M"),
                figure("LOWEST", metres(extreme(shown, &Profile::lowestM, false)), "M")};
    }
    double km = 0;
    for (const Profile* p : shown) km += p->km;
    const double seconds = sum(shown, &Profile::seconds);
    const double stopped = sum(shown, &Profile::stoppedSeconds);
    // Total distance over total time, not the mean of the tracks' averages: 10 km in 1800 s and 10
    // km in 7200 s give 20 km in 2.5 h, so 8.0 and not 12.5. Without any time a dash replaces the
    // division by 0.
    const std::string average = seconds > 0 ? oneDecimal(km / (seconds / 3600)) : enDash;
    const std::string moving =
        seconds - stopped > 0 ? oneDecimal(km / ((seconds - stopped) / 3600)) : enDash;
    const double fastest = std::max(extreme(shown, &Profile::fastestKmh, true).value_or(0), 0.0);
    // Whole minutes are split into hours and minutes afterwards: 5400 s is 90 minutes and reads
    // "1:30".
    const std::int64_t minutes = roundToInt(stopped / 60);
    return {figure("AVERAGE", average, "KM/H"), figure("MOVING", moving, "KM/H"),
            figure("FASTEST", oneDecimal(fastest), "KM/H"),
            figure("STOPPED", fmt::format("{}:{:02}", minutes / 60, minutes % 60), "HOURS")};
}

std::vector<KeyLine> key(const std::vector<Profile>& profiles,
                         const std::vector<std::string>& names, bool speed) {
    std::vector<KeyLine> lines;
    // A single track is already named by the title, so it needs no key.
    if (profiles.size() < 2) return lines;
    // Profiles and names are paired by position; whatever has no partner in the shorter list gets
    // no line.
    for (std::size_t i = 0; i < std::min(profiles.size(), names.size()); ++i) {
        const Profile& p = profiles[i];
        const std::string km = oneDecimal(p.km);
        // Stays as it is when the profile lacks the figure that belongs to the mode.
        std::string text = km + " km";
        if (speed && p.movingKmh)
            text = fmt::format("{} km · {} km/h moving", km, oneDecimal(*p.movingKmh));
        else if (!speed && p.ascentM)
            text = fmt::format("{} km · up {} m", km, thousands(roundToInt(*p.ascentM)));
        lines.push_back({names[i], std::move(text)});
    }
    return lines;
}

bool finite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

Figure figure(std::string label, std::string value, std::string unit) {
    return {std::move(label), std::move(value), std::move(unit)};
}

double nice(double x) {
    // Written as !(x > 0) so that 0 and negatives never reach log10, which has no finite value for
    // them.
    if (!std::isfinite(x) || !(x > 0)) return 1;
    // The power of ten at or below x. For 37 it is 10, and of 10, 20, 50 the first large enough is
    // 50; for 70 none is, so the result is 100.
    const double p = std::pow(10.0, std::floor(std::log10(x)));
    for (const double candidate : {p, 2 * p, 5 * p}) {
        if (candidate >= x) return candidate;
    }
    return 10 * p;
}

Band band(const std::vector<Profile>& profiles, const std::vector<std::string>& names, bool speed) {
    Band out;
    out.title = title(profiles, names);
    std::vector<const Profile*> shown;
    // The pointers refer to the caller's profiles, which stay unchanged while band runs.
    for (const Profile& p : profiles) {
        if (speed ? p.times : p.heights) shown.push_back(&p);
    }
    if (auto empty = emptyState(profiles, shown, speed)) {
        out.empty = std::move(empty);
        return out;
    }
    out.figures = figures(shown, speed);
    out.key = key(profiles, names, speed);
    // One chosen profile that is not approximate is enough to drop the note, even if it is not
    // drawn.
    if (std::all_of(profiles.begin(), profiles.end(),
                    [](const Profile& p) { return p.approximate; }))
        out.note = "FROM THE MAP'S CONTOURS · ROUGH";

    // A floor above 0, so tracks of no length still get a scale with some width.
    double xMax = 0.01;
    std::optional<double> lo, hi;
    for (const Profile* p : shown) {
        xMax = std::max(xMax, p->km);
        for (const Sample& s : p->samples) {
            const auto& v = speed ? s.kmh : s.ele;
            if (!v) continue;
            lo = lo ? std::min(*lo, *v) : *v;
            hi = hi ? std::max(*hi, *v) : *v;
        }
    }
    const double low = lo.value_or(0), high = hi.value_or(1);
    double rawBottom = 0, rawTop = 0;
    if (speed) {
        // Speed starts at 0 and gets 8% of headroom. A high of 30 gives top 32.4, s = 10 and
        // rawTop 40; the step below is then 10 and yMax 40. The floor of 1 keeps the scale open
        // when nothing moved.
        const double top = std::max(high, 1.0) * 1.08;
        const double s = nice(top / 5);
        rawTop = std::ceil(top / s) * s;
    } else {
        // Heights get 12% of room on both sides, at least 10 m, so a level track still has a
        // range. From 100 to 300 m the pad is 24, the raw range 76 to 324, the step 100, and the
        // scale runs from 0 to 400.
        const double pad = std::max((high - low) * 0.12, 10.0);
        rawBottom = low - pad;
        rawTop = high + pad;
    }
    double step = nice((rawTop - rawBottom) / 4);
    double yMin = speed ? 0 : std::floor(rawBottom / step) * step;
    double yMax = std::ceil(rawTop / step) * step;
    // Heights near ±1e308 overflow every sum above; such a scale falls back to 0 to 1.
    if (!finite({rawBottom, rawTop, step, yMin, yMax, yMax - yMin}) || !(yMax > yMin)) {
        // All three values change together, so that the tick loop below walks the new range with a
        // step that fits it.
        yMin = 0;
        yMax = 1;
        step = nice(0.25);
    }
    double xStep = nice(xMax / 7);
    if (!finite({xMax, xStep})) {
        xMax = 1;
        xStep = nice(1.0 / 7);
    }
    out.xMax = xMax;
    out.yMin = yMin;
    out.yMax = yMax;

    // Leaves room for the label at the end. With xMax 10.5 the step is 2 and the limit 9.8, so the
    // tick at 10 is dropped and 8 is followed by "10.5 KM".
    const double xLimit = xMax - 0.35 * xStep;
    if (xLimit > 0) {
        for (double v = 0; v < xLimit && out.xTicks.size() < maxTicks; v += xStep)
            out.xTicks.push_back({v, xStep < 1 ? oneDecimal(v) : thousands(roundToInt(v))});
    }
    out.xTicks.push_back({xMax, oneDecimal(xMax) + " KM"});

    // Only the speed scale labels its bottom line; the loop below starts one step above yMin.
    if (speed) out.yTicks.push_back({0, "0"});
    // The small allowance keeps rounding errors in the repeated additions from placing a tick on
    // the top edge.
    const double yLimit = yMax - 0.01 * step;
    for (double v = yMin + step; v < yLimit && out.yTicks.size() < maxTicks; v += step) {
        // Speed steps below 1 need a decimal to keep labels apart: a high of 1 gives a step of 0.5
        // and the labels 0.5 and 1.0.
        const bool decimal = speed && step < 1;
        out.yTicks.push_back({v, decimal ? oneDecimal(v) : thousands(roundToInt(v))});
    }
    return out;
}

}  // namespace pathwright::core::track_profile
