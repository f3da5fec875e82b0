// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bridge/bridge.h"
#include "track/track_edit.h"

namespace pathwright::kit {

/// Point editing with undo through the core's points.* commands.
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
    std::optional<std::string> name;
    friend bool operator==(const View&, const View&) = default;
};

struct Words {
    std::optional<std::vector<std::string>> chosen;
    std::optional<std::vector<std::string>> point;
    friend bool operator==(const Words&, const Words&) = default;
};

struct Opened;

/// One track open in the core for point editing, with its undo history; the object owns it and
/// closes it when it goes. It moves but is not copied.
class Editor {
  public:
    Editor(Editor&& other) noexcept;
    Editor& operator=(Editor&& other) noexcept;
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;
    ~Editor();

    /// Opens the track of the GPX file; a failure is logged and answered with the core's text.
    static CoreResult<Opened> open(std::span<const std::uint8_t> gpx);

    /// Each change answers the new view; a failure is logged and answered.
    CoreResult<View> move(std::int64_t index, const Coordinate& to) const;
    CoreResult<View> add(std::int64_t after, const Coordinate& at) const;
    CoreResult<View> deletePoints(std::int64_t first, std::int64_t last) const;
    CoreResult<View> undo() const;
    CoreResult<View> redo() const;
    CoreResult<TrackEdit::Bytes> write(const std::string& name) const;
    /// Both words absent when the core fails (logged).
    Words words(const std::optional<std::pair<std::int64_t, std::int64_t>>& chosen,
                const std::optional<std::int64_t>& point) const;

  private:
    explicit Editor(std::uint64_t handle) : handle_(handle) {}
    CoreResult<View> placed(const char* command, std::int64_t index, const Coordinate& at) const;

    std::uint64_t handle_ = 0;  ///< 0 once moved from
};

/// An editor and its first view.
struct Opened {
    Editor editor;
    View view;
};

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
