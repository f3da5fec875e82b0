// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;

namespace pathwright::look {
class PlainLabelButton;
}

namespace pathwright::app {

class AppModel;
class GPXSaveBlock;
class GPXSavedNotice;
class ListNotice;
class PlaceRowsView;
class PlaceSearch;

/// The PLACES face of the PLAN tab: the place search while a Garmin map is drawn, the header
/// with its counts, the GPX save blocks, the notice after a delete, the empty state and the
/// rows of the places A to Z.
class PlacesList : public QWidget {
    Q_OBJECT
  public:
    PlacesList(AppModel& model, QWidget* parent = nullptr);

    PlaceSearch* search() const { return search_; }
    QLabel* countLabel() const { return count_; }
    look::PlainLabelButton* tickAllButton() const { return tickAll_; }
    look::PlainLabelButton* saveGPXButton() const { return saveGPX_; }
    ListNotice* deletedNotice() const { return deleted_; }
    QWidget* emptyState() const { return empty_; }
    PlaceRowsView* rows() const { return rows_; }

    /// The header's count: "2 OF 5 TICKED", "1 PLACE", "7 PLACES".
    static QString countText(std::size_t ticked, std::size_t places);

  private:
    void refresh();

    AppModel& model_;
    PlaceSearch* search_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* count_ = nullptr;
    look::PlainLabelButton* tickAll_ = nullptr;
    look::PlainLabelButton* saveGPX_ = nullptr;
    GPXSaveBlock* gpxAsk_ = nullptr;
    GPXSavedNotice* gpxSaved_ = nullptr;
    ListNotice* deleted_ = nullptr;
    QWidget* empty_ = nullptr;
    PlaceRowsView* rows_ = nullptr;
};

}  // namespace pathwright::app
