// SPDX-License-Identifier: GPL-3.0-or-later
// words on its own: the route program answers it with no other command of the core.
#include "trip/trip_commands.h"
#include "trip/trip_words.h"

namespace pathwright::bridge::trip {
namespace {

namespace core = pathwright::core::trip;
using call::Answer;
using call::Json;
using call::Request;

template <class T>
Json orNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Each text stands alone: an argument that is missing or cannot be read only nulls its own key.
Answer words(const Request& request) {
    const auto minutes = request.wholeNumber("minutes").lenient();
    const auto seconds = request.number("seconds").lenient();
    const auto stay = request.wholeNumber("stay").lenient();
    const auto date = request.text("date").lenient();
    return Json{
        {"clock", minutes ? Json(core::clock(*minutes)) : Json(nullptr)},
        {"hours", seconds ? orNull(core::hours(*seconds)) : Json(nullptr)},
        {"stay", stay ? Json(core::stay(*stay)) : Json(nullptr)},
        {"day", date ? orNull(core::dayLabel(*date)) : Json(nullptr)},
    };
}

}  // namespace

call::Table wordCommands() {
    static constexpr call::Command names[] = {{"words", words}};
    return {"words", call::Step::own, names};
}

}  // namespace pathwright::bridge::trip
