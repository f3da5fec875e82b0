// SPDX-License-Identifier: GPL-3.0-or-later
#include "async/pending_deliveries.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <atomic>

namespace pathwright::app {
namespace {

std::atomic<int> pending{0};

struct Counted {
    Counted() { pending.fetch_add(1); }
    ~Counted() {
        // A main thread waiting for events learns that the last delivery went, even when it
        // was dropped on another thread without an event of its own.
        if (pending.fetch_sub(1) != 1) return;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            if (QAbstractEventDispatcher* events =
                    QAbstractEventDispatcher::instance(app->thread()))
                events->wakeUp();
        }
    }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};

}  // namespace

PendingDeliveries::Mark PendingDeliveries::start() { return std::make_shared<Counted>(); }

int PendingDeliveries::count() { return pending.load(); }

}  // namespace pathwright::app
