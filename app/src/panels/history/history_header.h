// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace pathwright::look {
class PlainLabelButton;
}

namespace pathwright::app {

/// The header of a month or a group in the history: a chevron, the capital title and its
/// figures; a click opens or closes it. A group's header also has RENAME and DELETE.
class HistoryHeader : public QWidget {
    Q_OBJECT
  public:
    struct Fields {
        QString key;  ///< "m:yyyy-MM" or "g:" + the group's id
        QString title;
        QString facts;
        bool open = false;
        std::function<void()> onToggle;
        std::function<void()> onRename;  ///< groups only
        std::function<void()> onDelete;  ///< groups only
    };
    explicit HistoryHeader(Fields fields, QWidget* parent = nullptr);
    const Fields& fields() const { return fields_; }
    look::PlainLabelButton* renameButton() const { return rename_; }
    look::PlainLabelButton* deleteButton() const { return delete_; }

    static constexpr int height = 34;
    QSize sizeHint() const override { return {300, height}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    Fields fields_;
    look::PlainLabelButton* rename_ = nullptr;
    look::PlainLabelButton* delete_ = nullptr;
};

}  // namespace pathwright::app
