// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "call/request.h"
#include "point_edit/point_edit.h"
#include "track_edit/track_edit.h"

namespace pathwright::bridge::edits {

/// One open track: the file as sent and the track read from it.
struct Open {
    std::string gpx;
    core::track_edit::Editable track;
};

/// A table of open things under handles (1, 2, ... never given twice). One lock guards it and is
/// held for a whole command; a fault while it is held leaves the table broken for the rest of
/// the process.
template <class Item>
class OpenTable {
  public:
    using Body = std::function<call::Answer(const std::vector<Item*>& found)>;

    /// Takes the lock, finds what each handle names in order and runs the body: failing with the
    /// broken sentence or the closed sentence, in that order.
    call::Answer with(std::string_view command, std::span<const std::uint64_t> handles,
                      const Body& body);

    /// Stores a newly opened item; none when the table is broken.
    std::optional<std::uint64_t> add(std::unique_ptr<Item> item);

    /// Under the lock: null when broken; otherwise reads the handles (its failure answered) and
    /// drops what they name.
    call::Answer close(const std::function<call::Read<std::vector<std::uint64_t>>()>& handles);

    /// Tests only: called with the command's name inside the lock, before its work.
    void setFaultForTests(std::function<void(std::string_view command)> fault);

    OpenTable(std::string_view broken, std::string_view closed);
    ~OpenTable();
    OpenTable(const OpenTable&) = delete;
    OpenTable& operator=(const OpenTable&) = delete;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

/// The open tracks: "the open tracks are broken", "that track is closed".
OpenTable<Open>& openTracks();
/// The open point edits: "the open edits are broken", "that edit is closed".
OpenTable<core::point_edit::PointEdit>& openEdits();

}  // namespace pathwright::bridge::edits
