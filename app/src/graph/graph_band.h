// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "track/track_graph.h"

class QLabel;

namespace pathwright::app {

class AppModel;
class GraphChart;
class GraphHead;
class GraphKey;

/// The graph's message in place of the chart: a title, a sentence and an optional button.
class GraphMessage : public QWidget {
  public:
    GraphMessage(AppModel& model, QWidget* parent = nullptr);
    void setMessage(const QString& title, const QString& text,
                    const std::optional<QString>& action);
    QString title() const;
    /// The button, while the message offers one.
    QWidget* action() const;

  private:
    AppModel& model_;
    QLabel* title_;
    QLabel* text_;
    QWidget* button_ = nullptr;
    std::optional<QString> action_;
};

/// The band under the map, 196 points high: the head, a hairline, then the message or the
/// chart with its key. Head, key and chart show one band, read once per change of the state.
class GraphBand : public QWidget {
    Q_OBJECT
  public:
    static constexpr int bandHeight = 196;
    static constexpr int compactBelow = 640;

    GraphBand(AppModel& model, QWidget* parent = nullptr);

    GraphHead* head() const { return head_; }
    GraphChart* chart() const { return chart_; }
    GraphKey* key() const { return key_; }
    GraphMessage* message() const { return message_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void follow();

    AppModel& model_;
    GraphHead* head_;
    GraphMessage* message_;
    QWidget* chartRow_;
    GraphChart* chart_;
    QWidget* keyRule_;
    GraphKey* key_;
    bool followPosted_ = false;
};

}  // namespace pathwright::app
