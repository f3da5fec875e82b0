#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "track/track_edit.h"

namespace pathwright::kit {

/// Point editing with undo through the core's points.* commands. Holds no state: the caller
/// keeps the handle and closes it.
namespace PointEdit {

struct ChangeLine {
    std::string text, detail;
    friend bool operator==(const ChangeLine&, const ChangeLine&) = default;
};

struct View {
    std::vector<TrackEdit::Point> points;
    std::vector<std::int64_t> changed;
    std::vector<ChangeLine> changes;
    bool canUndo = false;
    bool canRedo = false;
    double km = 0;
    std::string band, bandRight, cardText;
    std::optional<bool> done;
    std::optional<std::uint64_t> handle;
    std::optional<std::string> name;
    friend bool operator==(const View&, const View&) = default;
};

struct Words {
    std::optional<std::vector<std::string>> chosen;
    std::optional<std::vector<std::string>> point;
    friend bool operator==(const Words&, const Words&) = default;
};

/// These throw BridgeError (or DecodingError) after logging the failed call.
View open(std::span<const std::uint8_t> gpx);
View move(std::uint64_t handle, std::int64_t index, const Coordinate& to);
View add(std::uint64_t handle, std::int64_t after, const Coordinate& at);
View deletePoints(std::uint64_t handle, std::int64_t first, std::int64_t last);
View undo(std::uint64_t handle);
View redo(std::uint64_t handle);
TrackEdit::Bytes write(std::uint64_t handle, const std::string& name);
/// Never throws; a failure is logged.
void close(std::uint64_t handle);
/// Both words absent when the core fails (logged).
Words words(std::uint64_t handle,
            const std::optional<std::pair<std::int64_t, std::int64_t>>& chosen,
            const std::optional<std::int64_t>& point);

}  // namespace PointEdit

template <>
struct Codec<PointEdit::ChangeLine> {
    static Json encode(const PointEdit::ChangeLine& c);
    static PointEdit::ChangeLine decode(const Json& value);
};
template <>
struct Codec<PointEdit::View> {
    static Json encode(const PointEdit::View& v);
    static PointEdit::View decode(const Json& value);
};
template <>
struct Codec<PointEdit::Words> {
    static PointEdit::Words decode(const Json& value);
};

}  // namespace pathwright::kit
