// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "async/pending_deliveries.h"

namespace pathwright::app {

/// Where a result goes: an object of the main thread, watched from the main thread. Make it there,
/// when the work is asked for; it counts as a pending delivery until the delivery has run or been
/// dropped.
class Receiver {
  public:
    explicit Receiver(QObject* context) : context_(context), mark_(PendingDeliveries::start()) {}

    /// Read on the main thread only.
    bool alive() const { return !context_.isNull(); }

  private:
    QPointer<QObject> context_;
    PendingDeliveries::Mark mark_;
};

/// The one way back to the main thread.
class MainThread {
  public:
    MainThread() = delete;

    /// Runs f on the main thread after the events already waiting there, in the order posted,
    /// unless the receiver is gone by then. May be called from any thread. What f throws is
    /// logged, never handed to the event loop.
    template <class F>
    static void post(Receiver receiver, F f);

    /// As above, for a context given on the main thread (or one sure to outlive the call).
    template <class F>
    static void post(QObject* context, F f) {
        post(Receiver(context), std::move(f));
    }

    /// True on the main thread.
    static bool isCurrent();

    /// Runs f, logging what it throws under the name; true when it did not throw.
    static bool guarded(std::string_view name, const std::function<void()>& f) noexcept;

  private:
    static void send(std::function<void()> job);
};

template <class F>
void MainThread::post(Receiver receiver, F f) {
    // Held behind a pointer: the event loop copies what it is given, and F may only move.
    auto held = std::make_shared<F>(std::move(f));
    send([receiver = std::move(receiver), held] {
        if (receiver.alive()) guarded("a delivery on the main thread", [&] { (*held)(); });
    });
}

}  // namespace pathwright::app
