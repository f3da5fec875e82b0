// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QThreadPool>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/bridge.h"
#include "support/uuid.h"
#include "trip/trip_records.h"
#include "trip/trip_store.h"

namespace pathwright::app {

/// Trip files written one after another off the main thread, so an edit is shown before its
/// file is synced; each write stays atomic and durable (the store's own). A save still waiting
/// when a newer one of the same trip comes is left out: the newer one holds it.
class TripSaving {
  public:
    using Failed = std::function<void(const std::string& name, const kit::CoreFailure& failure)>;

    TripSaving();
    /// Waits for every save asked.
    ~TripSaving();
    TripSaving(const TripSaving&) = delete;
    TripSaving& operator=(const TripSaving&) = delete;

    /// Saves the trip in the store; on failure `failed` runs on the main thread, unless the
    /// context is gone by then. Call on the main thread. The trip is shared, not copied: it must
    /// not change after.
    void save(QObject* context, std::shared_ptr<const kit::TripStore> store,
              std::shared_ptr<const kit::Trip> trip, Failed failed);
    /// As save, of the copy `copy` makes on the main thread once the events already waiting there
    /// are handled (the views have drawn the change), or at finish; none saves nothing. A save
    /// asked of the same trip before then takes its place.
    void saveSoon(QObject* context, std::shared_ptr<const kit::TripStore> store,
                  const kit::Uuid& id, std::function<std::shared_ptr<const kit::Trip>()> copy,
                  Failed failed);
    /// Saves what waits for saveSoon, then waits until every save asked so far is written (before
    /// a delete of the same file). Call on the main thread.
    void finish();

  private:
    struct Soon {
        QObject* context;
        std::shared_ptr<const kit::TripStore> store;
        std::function<std::shared_ptr<const kit::Trip>()> copy;
        Failed failed;
    };
    void saveWaiting();
    std::map<kit::Uuid, Soon> soon_;
    bool soonPosted_ = false;
    /// Held by the call posted for saveSoon, which does nothing once this is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    struct Waiting {
        std::mutex lock;
        std::map<kit::Uuid, std::shared_ptr<const kit::Trip>> trips;
    };
    std::shared_ptr<Waiting> waiting_;
    QThreadPool pool_;
};

}  // namespace pathwright::app
