#include "state/planner/trip_saving.h"

#include <optional>
#include <utility>

#include "async/main_thread.h"

namespace pathwright::app {

TripSaving::TripSaving() : waiting_(std::make_shared<Waiting>()) {
    // One writer: the files of one trip are written in the order asked.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
}

TripSaving::~TripSaving() { finish(); }

void TripSaving::finish() { pool_.waitForDone(); }

void TripSaving::save(QObject* context, std::shared_ptr<const kit::TripStore> store,
                      std::shared_ptr<const kit::Trip> trip, Failed failed) {
    const kit::Uuid id = trip->id;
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
