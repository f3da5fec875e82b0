// SPDX-License-Identifier: GPL-3.0-or-later
#include <fmt/format.h>

#include "edits/edit_arguments.h"
#include "edits/edits_commands.h"
#include "edits/open_tables.h"
#include "text/counted.h"

namespace pathwright::bridge::edits {
namespace {

using call::Answer;
using call::Failure;
using call::Json;
using call::Request;
using core::point_edit::PointEdit;

// Parses the file, refuses a track that is too short, and only then stores the edit, so a failed
// open never leaves a handle behind.
Answer pointsOpen(const Request& request) {
    if (!request.file()) return Failure{"no file given"};
    auto opened = PointEdit::open(fileText(request.file()));
    if (auto* error = std::get_if<core::gpx_read::GpxError>(&opened)) return Failure{error->text()};
    auto edit = std::make_unique<PointEdit>(std::move(std::get<PointEdit>(opened)));
    // A track of 2 points is refused and one of 3 is accepted.
    if (edit->pointCount() < 3)
        return Failure{fmt::format("the track has {}, too few to edit",
                                   core::text::counted(edit->pointCount(), "point", "points"))};
    // The view and the name are taken before the edit is moved into the table, as the pointer is
    // null after that.
    Json answer = edit->viewJson();
    answer["name"] = edit->name();
    const auto handle = openEdits().add(std::move(edit));
    if (!handle) return Failure{"the open edits are broken"};
    answer["handle"] = *handle;
    return answer;
}

Answer pointsClose(const Request& request) {
    // The handle is read inside the callback, under the table's lock. A broken table therefore
    // answers null even when the handle argument is bad.
    return openEdits().close([&]() -> call::Read<std::vector<std::uint64_t>> {
        const auto handle = request.count("handle");
        if (!handle) return handle.failure();
        return std::vector<std::uint64_t>{*handle};
    });
}

// Runs the body on the one edit the request names. The handle is read before the lock is taken;
// the body runs under it, so the reference it gets must not be kept after it returns.
template <class Body>
Answer onEdit(const Request& request, const Body& body) {
    const auto handle = request.count("handle");
    if (!handle) return handle.failure();
    // The table takes a span, so the single handle is wrapped in an array. The body runs only when
    // each handle was found, so front() exists.
    const std::uint64_t one[] = {*handle};
    return openEdits().with(request.name(), one, [&](const std::vector<PointEdit*>& found) {
        return body(*found.front());
    });
}

// The shape of every step: its arguments read after the lookup, the step, the view with `done`.
template <class Step>
Answer step(const Request& request, const Step& run) {
    // Because the arguments are read inside the lookup, a closed edit is reported before a bad
    // index or coordinate.
    return onEdit(request, [&](PointEdit& edit) -> Answer {
        // A step that returns false has not failed: the view is still printed, with false passed
        // on as its flag. Only a failed read or a failed step ends in a Failure.
        const call::Read<bool> done = run(edit);
        if (!done) return done.failure();
        return call::PrintedJson{edit.printedView(*done)};
    });
}

// One body serves both adding and moving, since they take the same arguments. The template flag
// yields two plain functions that the command table can point to.
template <bool adding>
Answer placePoint(const Request& request) {
    return step(request, [&](PointEdit& edit) -> call::Read<bool> {
        const auto index = request.count("index");
        if (!index) return index.failure();
        const auto lat = request.number("lat");
        if (!lat) return lat.failure();
        const auto lon = request.number("lon");
        if (!lon) return lon.failure();
        return adding ? edit.addAfter(*index, *lat, *lon) : edit.movePoint(*index, *lat, *lon);
    });
}

// The two indexes are passed on as given; their order and range are not checked here, and a
// refusal from deletePoints becomes the answer.
Answer pointsDelete(const Request& request) {
    return step(request, [&](PointEdit& edit) -> call::Read<bool> {
        const auto first = request.count("first");
        if (!first) return first.failure();
        const auto last = request.count("last");
        if (!last) return last.failure();
        return edit.deletePoints(*first, *last);
    });
}

Answer pointsUndo(const Request& request) {
    // There are no arguments beyond the handle, so the edit's own yes or no goes straight to the
    // view.
    return step(request, [](PointEdit& edit) -> call::Read<bool> { return edit.undo(); });
}

Answer pointsRedo(const Request& request) {
    return step(request, [](PointEdit& edit) -> call::Read<bool> { return edit.redo(); });
}

// The two words become an array of two, in the pair's order.
Json pairJson(const core::point_edit::WordPair& words) {
    return Json::array({words.first, words.second});
}

Answer pointsWords(const Request& request) {
    return onEdit(request, [&](PointEdit& edit) -> Answer {
        // For each of these, !first means the read failed, *first tells whether an index was
        // given, and **first is the index itself.
        const auto first = optionalIndex(request, "first");
        if (!first) return first.failure();
        const auto last = optionalIndex(request, "last");
        if (!last) return last.failure();
        const auto point = optionalIndex(request, "point");
        if (!point) return point.failure();
        // Both keys are always in the answer and stay null unless filled below.
        Json answer{{"chosen", nullptr}, {"point", nullptr}};
        // Both ends are needed: first 4 with last null leaves "chosen" null and is not a failure.
        // The test is for presence, so an index of 0 counts as given.
        if (*first && *last) {
            const auto chosen = edit.chosenWords(**first, **last);
            if (!chosen)
                return Failure{fmt::format("the chosen points {} to {} are not in the track",
                                           **first, **last)};
            answer["chosen"] = pairJson(*chosen);
        }
        // Asked separately from the chosen range, so a request may get either, both or neither.
        if (*point) answer["point"] = pairJson(edit.pointWords(**point));
        return answer;
    });
}

Answer pointsWrite(const Request& request) {
    return onEdit(request, [&](PointEdit& edit) -> Answer {
        const auto name = request.text("name");
        if (!name) return name.failure();
        // Gives either the written text or a refusal, whose sentence is passed on as the failure.
        const auto made = edit.write(*name);
        if (const auto* refused = std::get_if<core::track_edit::Refused>(&made))
            return Failure{refused->sentence};
        return Json{{"data", base64Text(std::get<std::string>(made))}};
    });
}

}  // namespace

call::Table pointCommands() {
    // The flag picks the command: false moves a point, true adds one after it.
    static constexpr call::Command names[] = {
        {"points.open", pointsOpen},        {"points.close", pointsClose},
        {"points.move", placePoint<false>}, {"points.add", placePoint<true>},
        {"points.delete", pointsDelete},    {"points.undo", pointsUndo},
        {"points.redo", pointsRedo},        {"points.words", pointsWords},
        {"points.write", pointsWrite},
    };
    return {"points.", call::Step::points, names};
}

}  // namespace pathwright::bridge::edits
