// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/planner/trip_saving.h"

#include <QMetaObject>
#include <optional>
#include <utility>

#include "async/main_thread.h"

namespace pathwright::app {

TripSaving::TripSaving() : waiting_(std::make_shared<Waiting>()) {
    // One writer: the files of one trip are written in the order asked.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
}

// What still waits for saveSoon is left to the owner's finish: its copies read the owner's state,
// which may be gone by now.
TripSaving::~TripSaving() { pool_.waitForDone(); }

void TripSaving::finish() {
    saveWaiting();
    pool_.waitForDone();
}

void TripSaving::saveSoon(QObject* context, std::shared_ptr<const kit::TripStore> store,
                          const kit::Uuid& id,
                          std::function<std::shared_ptr<const kit::Trip>()> copy, Failed failed) {
    soon_.insert_or_assign(id, Soon{context, std::move(store), std::move(copy), std::move(failed)});
    if (soonPosted_) return;
    soonPosted_ = true;
    QMetaObject::invokeMethod(
        context,
        [this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock()) saveWaiting();
        },
        Qt::QueuedConnection);
}

void TripSaving::saveWaiting() {
    soonPosted_ = false;
    for (auto& [id, soon] : std::exchange(soon_, {}))
        if (auto trip = soon.copy())
            save(soon.context, std::move(soon.store), std::move(trip), std::move(soon.failed));
}

void TripSaving::save(QObject* context, std::shared_ptr<const kit::TripStore> store,
                      std::shared_ptr<const kit::Trip> trip, Failed failed) {
    const kit::Uuid id = trip->id;
    // This one holds the trip as it now stands.
    soon_.erase(id);
    {
        std::lock_guard hold(waiting_->lock);
        waiting_->trips.insert_or_assign(id, std::move(trip));
    }
    // Made here, on the main thread, and handed on whole, so it goes on the main thread too.
    pool_.start([waiting = waiting_, store = std::move(store), id, receiver = Receiver(context),
                 failed = std::move(failed)]() mutable {
        std::shared_ptr<const kit::Trip> latest;
        {
            std::lock_guard hold(waiting->lock);
            const auto found = waiting->trips.find(id);
            if (found != waiting->trips.end()) {
                latest = std::move(found->second);
                waiting->trips.erase(found);
            }
        }
        std::optional<kit::CoreFailure> failure;
        if (latest)
            MainThread::guarded("saving a trip", [&] {
                if (auto saved = store->save(*latest); !saved) failure = saved.error();
            });
        std::string name = latest ? latest->name : std::string();
        // Back on the main thread even when it went well: the receiver is counted until then.
        MainThread::post(std::move(receiver),
                         [failed, failure = std::move(failure), name = std::move(name)] {
                             if (failure) failed(name, *failure);
                         });
    });
}

}  // namespace pathwright::app
