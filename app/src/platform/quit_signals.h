// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

namespace pathwright::app {

/// Ends the event loop on SIGTERM, SIGINT and SIGHUP, so a logout or a kill from a terminal
/// quits as the Quit command does: running work ends, the scratch folders go and the log's
/// last lines reach its file. A second signal while quitting ends the process at once.
class QuitSignals : public QObject {
  public:
    /// Takes the signals for the life of this object; one at a time in a process.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

  private:
    void arrived();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace pathwright::app
