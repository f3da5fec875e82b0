// SPDX-License-Identifier: GPL-3.0-or-later
// track.profiles through the C entry on a file's bytes, then track.band of what it answered in
// both modes: every answer keeps its promises (at most 400 samples inside the line, finite scales)
// and every failure is one of the reader's sentences.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "pathwright.h"

namespace {

// What one C call gave, copied into owned strings; ok tells an empty answer from none at all,
// which the strings alone cannot.
struct Outcome {
    std::string answer;
    std::string error;
    bool ok = false;
};

// With bytes false, data and size are ignored and the entry without a buffer is called.
Outcome run(const char* command, const std::string& arguments, const std::uint8_t* data,
            std::size_t size, bool bytes) {
    char* error = nullptr;
    char* answer = bytes ? pw_call_bytes(command, arguments.c_str(), data, size, &error)
                         : pw_call(command, arguments.c_str(), &error);
    Outcome out;
    out.ok = answer != nullptr;
    if (answer) out.answer = answer;
    if (error) out.error = error;
    // Both texts are copied by now, so the blocks can go back through the library's own free;
    // either pointer may be null here.
    rd_string_free(answer);
    rd_string_free(error);
    return out;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Outcome profiles = run("track.profiles", "{}", data, size, true);
    if (!profiles.ok) {
        // A failure that left no error text arrives as an empty string, matches none of the three
        // sentences and aborts.
        if (profiles.error != "This file is not a GPX file." &&
            !startsWith(profiles.error, "The file could not be read as XML: ") &&
            !startsWith(profiles.error, "The file is not valid UTF-"))
            std::abort();
        return 0;
    }
    const auto list = nlohmann::json::parse(profiles.answer);
    for (const auto& p : list) {
        const double km = p["km"].get<double>();
        if (p["samples"].size() > 400) std::abort();
        for (const auto& s : p["samples"]) {
            const double at = s["km"].get<double>();
            // The slack is relative, for rounding: on a 100 km line a sample may sit about 1e-10
            // km past the end, on a 0 km line only at 0.
            if (!(at >= 0 && at <= km * (1 + 1e-12))) std::abort();
        }
    }
    for (const bool speed : {false, true}) {
        // The list goes in as it came, even when empty, and the command must accept it; names
        // stays a one-item array however many profiles there are.
        const nlohmann::json arguments = {{"profiles", list}, {"names", {"a"}}, {"speed", speed}};
        const Outcome band = run("track.band", arguments.dump(), nullptr, 0, false);
        if (!band.ok) std::abort();
        const auto b = nlohmann::json::parse(band.answer);
        for (const char* key : {"xMax", "yMin", "yMax"}) {
            if (!b[key].is_number() || !std::isfinite(b[key].get<double>())) std::abort();
        }
        if (b["xTicks"].size() > 65 || b["yTicks"].size() > 64) std::abort();
    }
    return 0;
}
