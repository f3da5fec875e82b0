// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRectF>
#include <QWidget>
#include <vector>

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

    /// One text as it is drawn: where, and its words after any cut.
    struct Drawn {
        QRectF box;
        QString text;
        enum class Kind { name, text, more } kind = Kind::name;
    };
    /// What the key draws at its present height: a line's text goes under its name when the
    /// two do not fit side by side and the height has room for that, else it is cut.
    std::vector<Drawn> laidOut() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::size_t shownCount() const;

    AppModel& model_;
    kit::TrackGraph::Band band_;
};

}  // namespace pathwright::app
