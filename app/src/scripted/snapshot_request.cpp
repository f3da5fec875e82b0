// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted/snapshot_request.h"

#include <array>
#include <charconv>

#include "scripted/snapshot.h"
#include "state/app_model.h"
#include "state/graph/graph.h"

namespace pathwright::app::Snapshot {
namespace {

using Apply = void (*)(Request&, AppModel&, std::string_view word);

// One row of the word table: an exact word and the function run for it. The word is handed on to
// the function, so one function can serve several rows, as takeEdit does for trim, split and join.
struct WordRule {
    std::string_view word;
    Apply apply;
};

void takeView(Request& request, AppModel&, std::string_view word) {
    // The table spells its words in lower case, but the view is looked up as "byDate"; the other
    // view words are passed on as they are.
    request.historyView = historyView(word == "bydate" ? "byDate" : word);
}
void takeEdit(Request& request, AppModel&, std::string_view word) {
    request.edit = std::string(word);
}
void takeSave(Request& request, AppModel&, std::string_view word) {
    request.save = std::string(word);
}
void takeGraph(Request&, AppModel& model, std::string_view) { model.graph().setGraphOpen(true); }
void takeSpeed(Request&, AppModel& model, std::string_view) {
    // Asking for speed opens the graph too, so "speed" alone is enough and "graph" need not come
    // before it.
    model.graph().setGraphOpen(true);
    model.graph().edit([](EditingState& s) { s.graphSpeed = true; });
}
void takeGroupSheet(Request& request, AppModel&, std::string_view) { request.groupSheet = true; }
void takeOnGPS(Request& request, AppModel&, std::string_view) { request.onGPS = true; }
void takeTickTracks(Request& request, AppModel&, std::string_view) { request.tickTracks = true; }
void takeOffline(Request&, AppModel&, std::string_view) {
    // The feature is an optional hook: where none is installed the word is still taken, and does
    // not fall through to become the state.
    if (features().goOffline) features().goOffline();
}

// The exact words; what no rule takes is the state.
const std::array<WordRule, 22> wordRules{{
    {"bydate", &takeView},
    {"groups", &takeView},
    {"list", &takeView},
    {"table", &takeView},
    {"trim", &takeEdit},
    {"split", &takeEdit},
    {"join", &takeEdit},
    {"changedone", &takeEdit},
    {"points", &takeEdit},
    {"pointsrun", &takeEdit},
    {"pointsdone", &takeEdit},
    {"pointsleave", &takeEdit},
    {"graph", &takeGraph},
    {"speed", &takeSpeed},
    {"gpxask", &takeSave},
    {"gpxone", &takeSave},
    {"gpxsaved", &takeSave},
    {"gpxfailed", &takeSave},
    {"groupsheet", &takeGroupSheet},
    {"ongps", &takeOnGPS},
    {"ticktracks", &takeTickTracks},
    {"offline", &takeOffline},
}};

constexpr std::string_view graphAt = "graphat=";

// Folds A to Z alone and leaves other bytes as they are, so the result does not depend on the
// locale.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    // std::from_chars takes a leading minus but no plus, so the plus is cut off first: "+12" is
    // read as "12".
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text == "-") return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached as well: "12a" parses as 12 but stops at the "a", so it gives no
    // number.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool isFileWord(std::string_view word) {
    // The last dot counts: "a.gpx.zip" is a zip, "a.gpx.bak" is no file word, and a word ending in
    // a dot has an empty extension and fails.
    const auto dot = word.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string extension;
    for (char c : word.substr(dot + 1)) extension += lowerAscii(c);
    return extension == "gpx" || extension == "fit" || extension == "img" || extension == "zip";
}

Request read(const std::vector<std::string>& given, AppModel& model) {
    Request request;
    for (const std::string& word : given) {
        // Tested before the colon, so a path with a colon in it is still opened as a file.
        if (isFileWord(word)) {
            request.files.emplace_back(word);
            if (features().open) features().open(model, {std::filesystem::path(word)});
            continue;
        }
        if (word.find(':') != std::string::npos) {
            request.selection = word;
            continue;
        }
        bool taken = false;
        for (const WordRule& rule : wordRules) {
            if (rule.word != word) continue;
            rule.apply(request, model, word);
            taken = true;
            break;
        }
        if (taken) continue;
        // The table compares whole words, so a word that carries a value needs this prefix test of
        // its own.
        if (word.starts_with(graphAt)) {
            model.graph().setGraphOpen(true);
            // "graphat=12" gives 12. "graphat=x" still opens the graph but leaves no sample, and
            // clears one set by an earlier word.
            request.graphSample = wholeNumber(std::string_view(word).substr(graphAt.size()));
            continue;
        }
        // No rule took the word, so it becomes the state unchecked, a misspelt one too.
        request.state = word;
    }
    return request;
}

}  // namespace pathwright::app::Snapshot
