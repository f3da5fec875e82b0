#include "track/point_edit.h"

#include "track/edit_call.h"

namespace pathwright::kit {
namespace PointEdit {
namespace {

View placed(const char* command, std::uint64_t handle, std::int64_t index, const Coordinate& at) {
    return editAnswer<View>(command, {{"handle", Bridge::value(handle)},
                                      {"index", Bridge::value(index)},
                                      {"lat", Bridge::value(at.lat)},
                                      {"lon", Bridge::value(at.lon)}});
}

}  // namespace

View open(std::span<const std::uint8_t> gpx) { return editAnswer<View>("points.open", {}, gpx); }

View move(std::uint64_t handle, std::int64_t index, const Coordinate& to) {
    return placed("points.move", handle, index, to);
}

View add(std::uint64_t handle, std::int64_t after, const Coordinate& at) {
    return placed("points.add", handle, after, at);
}

View deletePoints(std::uint64_t handle, std::int64_t first, std::int64_t last) {
    return editAnswer<View>("points.delete", {{"handle", Bridge::value(handle)},
                                              {"first", Bridge::value(first)},
                                              {"last", Bridge::value(last)}});
}

View undo(std::uint64_t handle) {
    return editAnswer<View>("points.undo", {{"handle", Bridge::value(handle)}});
}

View redo(std::uint64_t handle) {
    return editAnswer<View>("points.redo", {{"handle", Bridge::value(handle)}});
}

TrackEdit::Bytes write(std::uint64_t handle, const std::string& name) {
    return editedFile("points.write",
                      {{"handle", Bridge::value(handle)}, {"name", Bridge::value(name)}});
}

void close(std::uint64_t handle) {
    try {
        Bridge::call<JSONNull>("points.close", {{"handle", Bridge::value(handle)}});
    } catch (const std::exception& e) {
        SharedCodeLog::failed("points.close", e);
    }
}

Words words(std::uint64_t handle,
            const std::optional<std::pair<std::int64_t, std::int64_t>>& chosen,
            const std::optional<std::int64_t>& point) {
    Bridge::Arguments arguments{{"handle", Bridge::value(handle)}};
    if (chosen) {
        arguments.emplace_back("first", Bridge::value(chosen->first));
        arguments.emplace_back("last", Bridge::value(chosen->second));
    }
    arguments.emplace_back("point", Bridge::value(point));
    try {
        return Bridge::call<Words>("points.words", arguments);
    } catch (const std::exception& e) {
        SharedCodeLog::failed("points.words", e);
        return {};
    }
}

}  // namespace PointEdit

Json Codec<PointEdit::ChangeLine>::encode(const PointEdit::ChangeLine& c) {
    return {{"text", c.text}, {"detail", c.detail}};
}

PointEdit::ChangeLine Codec<PointEdit::ChangeLine>::decode(const Json& value) {
    const Json& o = fields::object(value, "ChangeLine");
    return {fields::required<std::string>(o, "text"), fields::required<std::string>(o, "detail")};
}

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
    fields::put(o, "handle", v.handle);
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
    v.done = fields::optional<bool>(o, "done");
    v.handle = fields::optional<std::uint64_t>(o, "handle");
    v.name = fields::optional<std::string>(o, "name");
    return v;
}

PointEdit::Words Codec<PointEdit::Words>::decode(const Json& value) {
    const Json& o = fields::object(value, "Words");
    return {fields::optional<std::vector<std::string>>(o, "chosen"),
            fields::optional<std::vector<std::string>>(o, "point")};
}

}  // namespace pathwright::kit
