// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "track/track_graph.h"

namespace pathwright::app {

class AppModel;

/// The band's key: a bar in each track's colour with the key line's name and text; at most 6
/// lines, else the first 5 and "and N more".
class GraphKey : public QWidget {
  public:
    static constexpr int keyWidth = 250;

    GraphKey(AppModel& model, QWidget* parent = nullptr);
    void setBand(const kit::TrackGraph::Band& band);

    /// The texts of the lines shown (name and text), then the "and N more" line if any.
    QStringList shownLines() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::size_t shownCount() const;

    AppModel& model_;
    kit::TrackGraph::Band band_;
};

}  // namespace pathwright::app
