// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/json_text.h"
#include "track_edit/track_edit.h"

namespace pathwright::core::point_edit {

/// One point as read from the file; never changed after opening.
struct Source {
    std::optional<double> ele;
    std::optional<double> time;  ///< seconds since 1970, whole milliseconds
    std::string_view text;       ///< the whole element as written
    double lat = 0;
    double lon = 0;
    std::uint32_t segment = 0;
};

/// A point made during the edit.
struct Added {
    std::optional<double> ele;
    std::optional<double> time;
    std::uint32_t segment = 0;
};

/// One point of the current list: a file point (index into the sources) or an added one (index
/// into the added points). Small on purpose: every step keeps a copy of the whole list.
struct Entry {
    double lat = 0;
    double lon = 0;
    std::uint32_t index = 0;
    bool added = false;
};

struct ChangeLine {
    std::string text;
    std::string detail;
};

/// What the edit shows after every step.
struct EditView {
    std::vector<track_edit::EditPoint> points;
    std::vector<std::size_t> changed;
    std::vector<ChangeLine> changes;
    bool canUndo = false;
    bool canRedo = false;
    double km = 0;
    std::string band;
    std::string bandRight;
    std::string cardText;
};

/// Two texts of a tag: a title and a detail line.
using WordPair = std::pair<std::string, std::string>;

/// One track of a file changed point by point, with unlimited undo and redo. A refused step
/// changes nothing, the redo steps included.
class PointEdit {
  public:
    /// The file's first track; the reader's error when the bytes are no GPX file with a track.
    static track_edit::Edited<PointEdit> open(std::string_view bytes);

    const std::string& name() const { return name_; }
    std::size_t pointCount() const { return points_.size(); }

    bool movePoint(std::size_t index, double lat, double lon);
    /// A point between `index` and its successor, its height and time the neighbours' mean.
    bool addAfter(std::size_t index, double lat, double lon);
    /// Points first to last, in either order; never leaves fewer than two.
    bool deletePoints(std::size_t first, std::size_t last);
    bool undo();
    bool redo();

    EditView view() const;
    /// The view as the JSON object the commands answer (points printed directly, keys sorted).
    model::Json viewJson() const;
    /// The same object printed compactly with `done` added, without building a tree: a step on a
    /// long track answers every point each time.
    std::string printedView(bool done) const;

    /// "POINT n" and its time, height and hint; two empty texts beyond the list.
    WordPair pointWords(std::size_t index) const;
    /// The heading and detail of a chosen run; none when the smaller index lies beyond the list.
    std::optional<WordPair> chosenWords(std::size_t first, std::size_t last) const;

    /// The new GPX text, or why it cannot be made (a moved point whose position is not in its
    /// start tag).
    track_edit::Outcome<std::string> write(std::string_view name) const;

  private:
    struct Step {
        std::vector<Entry> points;
        ChangeLine line;
    };

    PointEdit() = default;
    std::optional<double> eleOf(const Entry& e) const;
    std::optional<double> timeOf(const Entry& e) const;
    std::uint32_t segmentOf(const Entry& e) const;
    bool changed(const Entry& e) const;
    std::string timeText(const Entry& e) const;
    std::string spanText(std::size_t a, std::size_t b) const;
    void remember(ChangeLine line);
    /// Takes the last step of `from` back into the points, leaving the points it replaces on `to`.
    bool swapStep(std::vector<Step>& from, std::vector<Step>& to);
    std::vector<track_edit::EditPoint> editPoints(double& km,
                                                  std::vector<std::size_t>& changed) const;

    std::shared_ptr<const std::string> text_;
    std::string name_;
    std::string head_;
    std::string tail_;
    std::string trackTag_;
    std::string trackDeclarations_;
    std::string segmentTag_;
    std::vector<std::string_view> extras_;
    std::vector<std::string> segmentTags_;          ///< per segment ordinal, as written
    std::vector<std::string> segmentDeclarations_;  ///< per segment ordinal
    std::vector<Source> sources_;
    std::vector<Added> added_;
    std::vector<Entry> points_;
    std::vector<Step> undoSteps_;
    std::vector<Step> redoSteps_;
    std::size_t segmentCount_ = 0;
    double km_ = 0;
};

/// The element's text with the value of its start tag's attribute rewritten with seven
/// decimals; none when the start tag has no such attribute.
std::optional<std::string> moved(std::string_view element, std::string_view attribute,
                                 double value);

}  // namespace pathwright::core::point_edit
