// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>

#include "state/app_records.h"

class QAbstractButton;
class QLabel;

namespace pathwright::look {
class InkButton;
}

namespace pathwright::app {

namespace roadbook {
class TextLine;
}

/// The card that shows the current notice beside the map buttons, with COPY PATH when the
/// notice names a file or folder, and a close button.
class NoticeCard : public QWidget {
    Q_OBJECT
  public:
    static constexpr int widest = 440;
    /// Runs `run` after `ms` milliseconds; tests pass one they fire themselves.
    using Later = std::function<void(int ms, std::function<void()> run)>;

    NoticeCard(std::function<void()> dismiss, QWidget* parent = nullptr, Later later = {});

    void setNotice(const Notice& notice);
    const Notice& notice() const { return notice_; }
    bool copied() const { return copied_; }
    QAbstractButton* copyButton() const;
    QAbstractButton* closeButton() const { return close_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void layOut();
    void copyPath();
    void setCopied(bool copied);

    Later later_;
    Notice notice_;
    bool copied_ = false;
    QLabel* text_;
    QWidget* pathRow_;
    look::InkButton* copy_;
    roadbook::TextLine* path_;
    QAbstractButton* close_;
};

}  // namespace pathwright::app
