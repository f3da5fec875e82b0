// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointF>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "state/app_records.h"
#include "state/edit/edit_geometry.h"
#include "state/edit/edit_records.h"

namespace pathwright::app {

class AppModel;

/// The app state's side of changing history tracks: the open trim, split or join, the open
/// point edit and the note after a save, with their operations. It lives beside the model as
/// its child, and every change is mirrored into the graph's EditingState (the kind of the open
/// change, the edited entry, the note's title, pointsEvery) and signalled as editingChanged, so
/// everything that follows the model's editing follows these too.
class TrackEditing : public QObject {
    Q_OBJECT
  public:
    /// The model's own, made on first use.
    static TrackEditing& of(AppModel& model);
    static const TrackEditing& of(const AppModel& model);

    const std::optional<TrackChange>& trackChange() const { return trackChange_; }
    const std::optional<ChangeDone>& changeDone() const { return changeDone_; }
    const std::optional<PointEditing>& pointEditing() const { return pointEditing_; }
    std::int64_t pointsEvery() const { return pointsEvery_; }
    /// The records, as one change sees them.
    struct Records {
        std::optional<TrackChange>& trackChange;
        std::optional<ChangeDone>& changeDone;
        std::optional<PointEditing>& pointEditing;
        std::int64_t& pointsEvery;
    };
    /// Changes the records in one step, mirrors them into the model and signals.
    void edit(const std::function<void(Records&)>& change);

    // Trim, split and join.
    /// A track change or a point edit is open.
    bool changing() const;
    /// Opens a change of the chosen history tracks: one for a trim or a split, two or more for
    /// a join; nothing while a change or an edit is opening or open.
    void startChange(TrackChange::Kind kind);
    void updateChangeWords();
    /// Moves a mark by points within its limits and asks for new words.
    void stepChange(ChangeHandle handle, std::int64_t by);
    /// Moves a mark to the track point nearest the coordinate; new words only when it moved.
    void moveChange(ChangeHandle handle, Coordinate to);
    /// Without a part: the new track's name, no new words; with a part: that split part's name.
    void renameChange(const std::string& name, std::optional<std::int64_t> part);
    /// Closes the change unsaved; nothing while it saves.
    void cancelChange();
    void saveChange();
    /// Moves the originals of the note after a save to the Trash.
    void trashOriginals();
    std::optional<std::string> madeFromText(const kit::HistoryEntry& entry) const;
    std::optional<Preview> changePreview() const;

    // Point editing.
    /// Opens the one chosen history entry for point editing.
    void startPointEdit();
    using PointStep =
        std::function<kit::CoreResult<kit::PointEdit::View>(const kit::PointEdit::Editor&)>;
    /// Runs one step on the open edit, off the main thread, steps in the order asked.
    void applyPointEdit(const std::string& word, PointStep step);
    void movePoint(std::int64_t index, Coordinate to);
    void addPoint(std::int64_t after, Coordinate at);
    void deleteChosenPoints();
    void undoPoints();
    void redoPoints();
    void choosePoint(std::int64_t index, bool extend);
    void clickPoints(bool extend);
    /// The hovered drawn point and where a click would add one; stored only when they change.
    /// With a view key, the moves on that view read the placing of the track made for it by
    /// prepareHover; until it comes they look in the table of the track's runs made with the
    /// edit's points (when the screen goes back to the ground), else scan the track, all with
    /// the same answers (the caller promises the same key means the same screen, and a screen
    /// that holds its own values).
    void hoverPoints(QPointF at, std::span<const std::int64_t> shown,
                     const edit_geometry::Screen& screen,
                     std::optional<std::uint64_t> viewKey = std::nullopt);
    /// A view rests this long before its placing is made: a glide or a zoom makes none per
    /// frame.
    static constexpr int hoverRestMs = 50;
    /// Makes the placing of the track for a view off the main thread once the view has rested
    /// (screen: as for hoverPoints; it is called on another thread).
    void prepareHover(std::span<const std::int64_t> shown, edit_geometry::Screen screen,
                      std::uint64_t viewKey);
    /// The placing for the view with this key is made, for tests.
    bool hoverPrepared(std::uint64_t viewKey) const;
    /// Kept until the view, the choice or the scale changes.
    ShownPoints shownPoints(double pointsPerDegree) const;
    /// Leaves the edit (force, or no changes) or raises the leave question; nothing while
    /// saving.
    void cancelPointEdit(bool force);
    void savePointEdit();
    /// Kept until the edit's view, choice or hover changes.
    const PointWords& pointWords() const;
    std::optional<Preview> pointPreview() const;
    /// Steps of the open point edit asked and not yet answered.
    std::size_t pointStepsRunning() const;

    // What the views and the maps write directly.
    void setChangeName(const std::string& name);
    void setPointName(const std::string& name);
    void clearChosenPoints();
    void setLeaving(bool leaving);
    void setDragging(std::optional<PointEditing::Dragging> dragging);
    void setPointsEvery(std::int64_t every);

    ~TrackEditing() override;

  private:
    struct Work;
    explicit TrackEditing(AppModel& model);
    Work& work() const { return *work_; }
    void runNextPointStep();
    /// Keeps the table made for the view of the edit just taken in.
    void keepTable(std::shared_ptr<const edit_geometry::TrackTable> table, const void* editor);
    void placeForHover();

    AppModel& model_;
    std::optional<TrackChange> trackChange_;
    std::optional<ChangeDone> changeDone_;
    std::optional<PointEditing> pointEditing_;
    std::int64_t pointsEvery_ = 1;
    std::unique_ptr<Work> work_;
};

}  // namespace pathwright::app
