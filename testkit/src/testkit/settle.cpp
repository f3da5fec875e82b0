// SPDX-License-Identifier: GPL-3.0-or-later
#include "testkit/settle.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "async/pending_deliveries.h"

namespace pathwright::testkit {

bool settle(std::chrono::milliseconds limit) {
    using pathwright::app::PendingDeliveries;
    const QDeadlineTimer deadline(limit.count());
    // Only there to end the wait at the limit: each delivery, or the last one dropped, wakes the
    // loop by itself.
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(static_cast<int>(limit.count()));
    for (;;) {
        while (PendingDeliveries::count() > 0) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        // What the last deliveries posted or started in turn.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (PendingDeliveries::count() == 0) return true;
    }
}

}  // namespace pathwright::testkit
