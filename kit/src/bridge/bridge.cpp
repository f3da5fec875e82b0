// SPDX-License-Identifier: GPL-3.0-or-later
#include "bridge/bridge.h"

#include <algorithm>

#include "base/utf8.h"
#include "bridge/shared_code_log.h"
#include "pathwright.h"

namespace pathwright::kit {
namespace {

CoreEntries& entries() {
    static CoreEntries current{&pw_call, &pw_call_bytes, &rd_string_free};
    return current;
}

// The core's texts are UTF-8; any bad sequence is shown as U+FFFD rather than passed on.
std::string lenientUtf8(const char* text) { return base::utf8::lenient(text); }

}  // namespace

std::string Bridge::arguments(const Arguments& arguments) {
    // Each value is printed where it stands, in the key order of a JSON object: copying it into
    // one object first held a second tree of every point of a long track.
    std::vector<const Arguments::value_type*> present;
    for (const auto& argument : arguments) {
        if (argument.second) present.push_back(&argument);
    }
    std::stable_sort(present.begin(), present.end(),
                     [](const auto* a, const auto* b) { return a->first < b->first; });
    std::string text = "{";
    for (std::size_t i = 0; i < present.size(); ++i) {
        // Of one name given twice the later one counts, as it would in an object.
        if (i + 1 < present.size() && present[i + 1]->first == present[i]->first) continue;
        if (text.size() > 1) text += ',';
        text += Json(present[i]->first).dump();
        text += ':';
        present[i]->second->appendTo(text);
    }
    text += '}';
    return text;
}

std::string Bridge::callText(std::string_view command, const Arguments& arguments,
                             std::optional<std::span<const std::uint8_t>> bytes) {
    return std::string(callAnswer(command, arguments, bytes).view());
}

AnswerText Bridge::callAnswer(std::string_view command, const Arguments& arguments,
                              std::optional<std::span<const std::uint8_t>> bytes) {
    const std::string text = Bridge::arguments(arguments);
    const std::string name(command);
    const CoreEntries core = entries();
    char* error = nullptr;
    char* answer =
        bytes ? core.callBytes(name.c_str(), text.c_str(), bytes->data(), bytes->size(), &error)
              : core.call(name.c_str(), text.c_str(), &error);
    if (answer) return AnswerText(answer, core.free);
    if (error) {
        std::string message = lenientUtf8(error);
        core.free(error);
        throw BridgeError(std::move(message));
    }
    throw BridgeError("the shared code gave no answer");
}

CoreFailure Bridge::failure(std::string_view command, const std::exception& error) {
    SharedCodeLog::failed(command, error);
    return {std::string(command), SharedCodeLog::message(error)};
}

CoreEntries Bridge::useEntries(CoreEntries replacement) {
    const CoreEntries before = entries();
    entries() = replacement;
    return before;
}

}  // namespace pathwright::kit
