#include "scripted/snapshot_request.h"

#include <array>
#include <charconv>

#include "scripted/snapshot.h"
#include "state/app_model.h"

namespace pathwright::app::Snapshot {
namespace {

using Apply = void (*)(Request&, AppModel&, std::string_view word);

struct Word {
    std::string_view word;
    Apply apply;
};

void view(Request& request, AppModel&, std::string_view word) {
    request.historyView = historyView(word == "bydate" ? "byDate" : word);
}
void edit(Request& request, AppModel&, std::string_view word) { request.edit = std::string(word); }
void save(Request& request, AppModel&, std::string_view word) { request.save = std::string(word); }
void graph(Request&, AppModel& model, std::string_view) { model.setGraphOpen(true); }
void speed(Request&, AppModel& model, std::string_view) {
    model.setGraphOpen(true);
    model.editEditing([](EditingState& s) { s.graphSpeed = true; });
}
void groupSheet(Request& request, AppModel&, std::string_view) { request.groupSheet = true; }
void onGPS(Request& request, AppModel&, std::string_view) { request.onGPS = true; }
void tickTracks(Request& request, AppModel&, std::string_view) { request.tickTracks = true; }
void offline(Request&, AppModel&, std::string_view) {
    if (features().goOffline) features().goOffline();
}

// The exact words; what no rule takes is the state.
const std::array<Word, 22> words{{
    {"bydate", &view},
    {"groups", &view},
    {"list", &view},
    {"table", &view},
    {"trim", &edit},
    {"split", &edit},
    {"join", &edit},
    {"changedone", &edit},
    {"points", &edit},
    {"pointsrun", &edit},
    {"pointsdone", &edit},
    {"pointsleave", &edit},
    {"graph", &graph},
    {"speed", &speed},
    {"gpxask", &save},
    {"gpxone", &save},
    {"gpxsaved", &save},
    {"gpxfailed", &save},
    {"groupsheet", &groupSheet},
    {"ongps", &onGPS},
    {"ticktracks", &tickTracks},
    {"offline", &offline},
}};

constexpr std::string_view graphAt = "graphat=";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text == "-") return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool isFileWord(std::string_view word) {
    const auto dot = word.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string extension;
    for (char c : word.substr(dot + 1)) extension += lower(c);
    return extension == "gpx" || extension == "img" || extension == "zip";
}

Request read(const std::vector<std::string>& given, AppModel& model) {
    Request request;
    for (const std::string& word : given) {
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
        for (const Word& rule : words) {
            if (rule.word != word) continue;
            rule.apply(request, model, word);
            taken = true;
            break;
        }
        if (taken) continue;
        if (word.starts_with(graphAt)) {
            model.setGraphOpen(true);
            request.graphSample = wholeNumber(std::string_view(word).substr(graphAt.size()));
            continue;
        }
        request.state = word;
    }
    return request;
}

}  // namespace pathwright::app::Snapshot
