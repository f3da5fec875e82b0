// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/point_edit.h"

#include <utility>

#include "bridge/logged_call.h"
#include "track/edit_call.h"

namespace pathwright::kit {
namespace {

// The answer of points.open: the view and the core's handle, which stays in here.
struct OpenedView {
    std::uint64_t handle = 0;
    PointEdit::View view;
};

}  // namespace

template <>
struct Codec<OpenedView> {
    // The handle lies beside the view's own keys in one object, so the view's decoder is given the
    // same value again.
    static OpenedView decode(const Json& value) {
        const Json& o = fields::object(value, "View");
        return {fields::required<std::uint64_t>(o, "handle"),
                Codec<PointEdit::View>::decode(value)};
    }
};

namespace PointEdit {
namespace {

// Ends the core's hold on one track. The answer is dropped, since the destructor and the move
// assignment that call this have no way to hand a failure on. Handle 0 marks an editor that was
// moved from, and no command is sent for it.
void close(std::uint64_t handle) {
    if (handle == 0) return;
    (void)loggedCall<JSONNull>("points.close", {{"handle", Bridge::value(handle)}});
}

}  // namespace

// Leaves 0 behind, so the source's destructor closes nothing and the handle keeps a single owner.
Editor::Editor(Editor&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

Editor& Editor::operator=(Editor&& other) noexcept {
    // Without this test, assigning an editor to itself would close its track and then keep the
    // closed handle.
    if (this != &other) {
        // The old track is closed before its handle is overwritten, as the editor holds no other
        // copy of it.
        close(handle_);
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

Editor::~Editor() { close(handle_); }

CoreResult<Opened> Editor::open(std::span<const std::uint8_t> gpx) {
    auto opened = editAnswer<OpenedView>("points.open", {}, gpx);
    if (!opened) return std::move(opened).error();
    // The handle gets its owner here: from now on the track is closed when the editor inside the
    // answer goes.
    return Opened{Editor(opened->handle), std::move(opened->view)};
}

// The shared path of move and add, whose commands take the same four arguments; add passes its
// `after` as the index. It can be const because the handle stays the same while the points change
// in the core.
CoreResult<View> Editor::placed(const char* command, std::int64_t index,
                                const Coordinate& at) const {
    return editAnswer<View>(command, {{"handle", Bridge::value(handle_)},
                                      {"index", Bridge::value(index)},
                                      {"lat", Bridge::value(at.lat)},
                                      {"lon", Bridge::value(at.lon)}});
}

CoreResult<View> Editor::move(std::int64_t index, const Coordinate& to) const {
    return placed("points.move", index, to);
}

CoreResult<View> Editor::add(std::int64_t after, const Coordinate& at) const {
    return placed("points.add", after, at);
}

// As with the other changes, nothing is kept here. The caller must take the points from the
// answered view, since indexes into the earlier one may no longer fit.
CoreResult<View> Editor::deletePoints(std::int64_t first, std::int64_t last) const {
    return editAnswer<View>("points.delete", {{"handle", Bridge::value(handle_)},
                                              {"first", Bridge::value(first)},
                                              {"last", Bridge::value(last)}});
}

// The handle is enough, because the history belongs to the open track in the core.
CoreResult<View> Editor::undo() const {
    return editAnswer<View>("points.undo", {{"handle", Bridge::value(handle_)}});
}

CoreResult<View> Editor::redo() const {
    return editAnswer<View>("points.redo", {{"handle", Bridge::value(handle_)}});
}

// Goes through editedFile, so the answer is already decoded from base64. The handle is not closed,
// and the editor still owns the track afterwards.
CoreResult<TrackEdit::Bytes> Editor::write(const std::string& name) const {
    return editedFile("points.write",
                      {{"handle", Bridge::value(handle_)}, {"name", Bridge::value(name)}});
}

Words Editor::words(const std::optional<std::pair<std::int64_t, std::int64_t>>& chosen,
                    const std::optional<std::int64_t>& point) const {
    Bridge::Arguments arguments{{"handle", Bridge::value(handle_)}};
    // The two ends travel together or not at all: a choice of 3 to 7 adds first 3 and last 7, and
    // no choice adds neither key. The point below is put in either way, with its optional encoded
    // as it is.
    if (chosen) {
        arguments.emplace_back("first", Bridge::value(chosen->first));
        arguments.emplace_back("last", Bridge::value(chosen->second));
    }
    arguments.emplace_back("point", Bridge::value(point));
    return loggedCallOr<Words>("points.words", arguments, Words{});
}

}  // namespace PointEdit

Json Codec<PointEdit::ChangeLine>::encode(const PointEdit::ChangeLine& c) {
    return {{"text", c.text}, {"detail", c.detail}};
}

PointEdit::ChangeLine Codec<PointEdit::ChangeLine>::decode(const Json& value) {
    const Json& o = fields::object(value, "ChangeLine");
    // The values are matched to the fields by position. Both are strings, so swapping them would
    // still compile.
    return {fields::required<std::string>(o, "text"), fields::required<std::string>(o, "detail")};
}

// The keys must stay the same as those decode reads below, so a renamed field has to change in
// both.
Json Codec<PointEdit::View>::encode(const PointEdit::View& v) {
    Json o = Json::object();
    fields::put(o, "points", v.points);
    fields::put(o, "changed", v.changed);
    fields::put(o, "changes", v.changes);
    fields::put(o, "canUndo", v.canUndo);
    fields::put(o, "canRedo", v.canRedo);
    fields::put(o, "km", v.km);
    fields::put(o, "band", v.band);
    fields::put(o, "bandRight", v.bandRight);
    fields::put(o, "cardText", v.cardText);
    fields::put(o, "done", v.done);
    fields::put(o, "name", v.name);
    return o;
}

PointEdit::View Codec<PointEdit::View>::decode(const Json& value) {
    const Json& o = fields::object(value, "View");
    PointEdit::View v;
    v.points = fields::required<std::vector<TrackEdit::Point>>(o, "points");
    v.changed = fields::required<std::vector<std::int64_t>>(o, "changed");
    v.changes = fields::required<std::vector<PointEdit::ChangeLine>>(o, "changes");
    v.canUndo = fields::required<bool>(o, "canUndo");
    v.canRedo = fields::required<bool>(o, "canRedo");
    v.km = fields::required<double>(o, "km");
    v.band = fields::required<std::string>(o, "band");
    v.bandRight = fields::required<std::string>(o, "bandRight");
    v.cardText = fields::required<std::string>(o, "cardText");
    // These last two may be missing from an answer and then stay empty, unlike the required keys
    // above.
    v.done = fields::optional<bool>(o, "done");
    v.name = fields::optional<std::string>(o, "name");
    return v;
}

PointEdit::Words Codec<PointEdit::Words>::decode(const Json& value) {
    const Json& o = fields::object(value, "Words");
    // The two lists are independent, so an answer may carry one without the other.
    return {fields::optional<std::vector<std::string>>(o, "chosen"),
            fields::optional<std::vector<std::string>>(o, "point")};
}

}  // namespace pathwright::kit
