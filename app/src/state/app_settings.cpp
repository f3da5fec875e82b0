// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/app_settings.h"

#include <algorithm>

namespace pathwright::app {

// Converts between the stored settings and the typed choices the model starts with. Enum values
// become text through rawValue, and the reverse lookups compare against that same text.
// StartSettings::read starts from the struct's defaults and replaces each field whose stored value
// is usable. stringListDictionary does a similar shape check for JSON objects of string lists.
// Nothing here writes a setting.
std::string rawValue(BaseMapStyle style) {
    switch (style) {
        case BaseMapStyle::satellite:
            return "satellite";
        case BaseMapStyle::map:
            return "map";
        case BaseMapStyle::garmin:
            return "garmin";
    }
    // Reached only by a value outside the cases above. Leaving out a default case lets the
    // compiler warn when an enumerator is not handled.
    return "garmin";
}

std::optional<BaseMapStyle> baseMapStyle(std::string_view raw) {
    // The text is spelled only in rawValue and must match exactly, case included. A new style has
    // to join this list as well, or its stored text reads back as none.
    for (auto style : {BaseMapStyle::satellite, BaseMapStyle::map, BaseMapStyle::garmin})
        if (rawValue(style) == raw) return style;
    return std::nullopt;
}

std::string rawValue(HistoryView view) {
    switch (view) {
        case HistoryView::byDate:
            return "byDate";
        case HistoryView::groups:
            return "groups";
        case HistoryView::list:
            return "list";
        case HistoryView::table:
            return "table";
    }
    return "byDate";
}

std::optional<HistoryView> historyView(std::string_view raw) {
    for (auto view :
         {HistoryView::byDate, HistoryView::groups, HistoryView::list, HistoryView::table})
        if (rawValue(view) == raw) return view;
    return std::nullopt;
}

StartSettings StartSettings::read(const kit::Settings& settings) {
    namespace k = SettingKeys;
    StartSettings start;
    const double width = settings.value<double>(k::panelWidth, 0);
    // A missing key and a stored 0 both give the narrowest width. Other values are pulled into
    // range: 300 becomes 404 and 900 becomes 820.
    start.panelWidth = width == 0 ? PanelWidths::narrowest
                                  : std::clamp(width, PanelWidths::narrowest, PanelWidths::widest);
    const double spacing = settings.value<double>(k::spacingKm, 0);
    // Out-of-range spacing is replaced, not clamped: 5 and 150 both become 30, while 10 and 100
    // themselves are kept.
    start.spacingKm = spacing >= 10 && spacing <= 100 ? spacing : 30;
    if (auto text = settings.value<std::string>(k::planMap)) start.planMapID = Uuid::parse(*text);
    start.planEnlarged = settings.value<bool>(k::planEnlarged, false);
    // Unknown text falls back to garmin here but to satellite for the other base map, matching the
    // defaults the two fields keep when their key is missing.
    if (auto text = settings.value<std::string>(k::planBaseMap))
        start.planBaseMap = baseMapStyle(*text).value_or(BaseMapStyle::garmin);
    if (auto text = settings.value<std::string>(k::baseMap))
        start.otherBaseMap = baseMapStyle(*text).value_or(BaseMapStyle::satellite);
    // All or nothing: [3, 300, -1] becomes {0, 3, 255}, but [3, "x"] or a fraction leaves the
    // field unset. Unset stays distinct from a stored empty array, which gives an empty set.
    if (auto stored = settings.raw(k::hiddenPlaceCategories); stored && stored->is_array()) {
        std::set<std::uint8_t> codes;
        bool whole = true;
        for (const auto& element : *stored) {
            // Tested first because is_number_integer is also true for unsigned values, and one
            // above the signed 64-bit range would turn negative and clamp to 0 instead of 255.
            if (element.is_number_unsigned())
                codes.insert(static_cast<std::uint8_t>(
                    std::min<std::uint64_t>(element.get<std::uint64_t>(), 255)));
            else if (element.is_number_integer())
                codes.insert(static_cast<std::uint8_t>(
                    std::clamp<std::int64_t>(element.get<std::int64_t>(), 0, 255)));
            else
                whole = false;
        }
        if (whole) start.hiddenPlaceCategories = std::move(codes);
    }
    start.graphOpen = settings.value<bool>(k::graphOpen, false);
    // The app:: prefix is needed: inside this struct's member function the plain name finds the
    // field historyView, not the lookup function.
    if (auto text = settings.value<std::string>(k::historyView))
        start.historyView = app::historyView(*text).value_or(HistoryView::byDate);
    start.historyNewestFirst = settings.value<bool>(k::historyNewestFirst, true);
    if (auto names = settings.value<std::vector<std::string>>(k::historyOpen))
        start.historyOpen = std::set<std::string>(names->begin(), names->end());
    return start;
}

std::map<std::string, std::vector<std::string>> stringListDictionary(
    const std::optional<nlohmann::json>& stored) {
    std::map<std::string, std::vector<std::string>> out;
    if (!stored || !stored->is_object()) return out;
    for (const auto& [key, value] : stored->items()) {
        // One bad entry empties the whole result: {"a": ["x"], "b": 3} gives no entries, not "a"
        // alone.
        if (!value.is_array()) return {};
        std::vector<std::string> names;
        for (const auto& name : value) {
            if (!name.is_string()) return {};
            names.push_back(name.get<std::string>());
        }
        out[key] = std::move(names);
    }
    return out;
}

}  // namespace pathwright::app
