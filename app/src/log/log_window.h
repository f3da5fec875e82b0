// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "log/log_follower.h"

class QAbstractButton;
class QLabel;

namespace pathwright::app {

class LogTextView;

/// Runs `job` once after `delay` unless `context` is gone by then. The log window's poll and the
/// end of "COPIED ✓" wait through it, so tests turn the time by hand.
using Later = std::function<void(std::chrono::milliseconds delay, QObject* context,
                                 std::function<void()> job)>;

/// The real clock: a single-shot QTimer.
Later timerLater();

/// The log window: the build, this computer and the last GPS, the whole log following it as it
/// grows, and three actions: mail it to support, copy it, show its file.
class LogWindow : public QWidget {
  public:
    static constexpr std::chrono::milliseconds pollInterval{2000};
    /// The program's licence, which the APP line names.
    static constexpr std::string_view licence = "GPL-3.0-or-later";
    static constexpr std::chrono::milliseconds copiedFor{1800};

    explicit LogWindow(Later later = timerLater(), QWidget* parent = nullptr);

    /// COPY: the diagnostic header, a blank line and the whole log onto the clipboard.
    void copy();
    /// EMAIL: the log on the clipboard and a mail to support opened with as much as fits.
    void email();
    /// SHOW IN FILE MANAGER: the log file selected, once every queued line is in it.
    void showFile();

    bool copied() const { return copied_; }
    const std::optional<QString>& mailNote() const { return mailNote_; }
    long long loadedSize() const { return loadedSize_; }
    LogTextView* textView() const { return text_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void cycle();
    void refresh();
    void showLog(const LogFollower::Update& update);
    QString copyText() const;

    Later later_;
    bool polling_ = false;
    LogFollower follower_;
    // Whether the text shown is the log's, not the words for an empty one.
    bool logShown_ = false;
    long long loadedSize_ = -1;
    bool copied_ = false;
    std::optional<QString> mailNote_;

    QLabel* appValue_ = nullptr;
    QLabel* computerValue_ = nullptr;
    QLabel* gpsValue_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* mailTo_ = nullptr;
    QAbstractButton* emailButton_ = nullptr;
    QAbstractButton* copyButton_ = nullptr;
    LogTextView* text_ = nullptr;
};

}  // namespace pathwright::app
