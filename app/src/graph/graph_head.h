// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "track/track_graph.h"

namespace pathwright::app {

class AppModel;

/// One line of text in a fixed face, cut at the end when wider than `widest`.
class GraphText : public QWidget {
  public:
    GraphText(const QString& text, const QFont& font, QColor colour, int widest = 0,
              QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    const QString& text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    QColor colour_;
    int widest_;
};

/// The HEIGHT | SPEED switch: two halves in one ink frame, the chosen one filled with ink.
class GraphSwitch : public QWidget {
  public:
    GraphSwitch(AppModel& model, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAbstractButton* half(bool speed) const { return speed ? speed_ : height_; }
    /// Shows which half is on.
    void follow(bool speed);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QAbstractButton* height_;
    QAbstractButton* speed_;
};

/// The band's head: its title, the switch (without a note), its figures, the note and HIDE;
/// below 640 points one row of title, switch and HIDE over the first two figures.
class GraphHead : public QWidget {
  public:
    GraphHead(AppModel& model, QWidget* parent = nullptr);

    /// Lays the head out anew when the band or the layout changed.
    void setBand(const kit::TrackGraph::Band& band, bool compact);
    bool compact() const { return compact_; }

  private:
    void build();
    template <class W>
    W* part(W* widget);

    AppModel& model_;
    std::vector<QPointer<QWidget>> parts_;
    GraphSwitch* switch_ = nullptr;
    kit::TrackGraph::Band band_;
    bool compact_ = false;
    bool built_ = false;
};

}  // namespace pathwright::app
