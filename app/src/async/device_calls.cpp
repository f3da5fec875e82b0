// SPDX-License-Identifier: GPL-3.0-or-later
#include "async/device_calls.h"

#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

namespace pathwright::app {
namespace {

// Steps of progress from the service's thread to the main thread, at most one on its way at a
// time: a step that comes while one is waiting replaces the value it will show, so a fast
// transfer cannot flood the event loop and the last step is never lost.
template <class... Args>
class ProgressRelay : public std::enable_shared_from_this<ProgressRelay<Args...>> {
  public:
    using Step = std::function<void(Args...)>;
    // The context becomes a Receiver here, so the relay has to be made on the main thread. The
    // Receiver's mark keeps one pending delivery counted for as long as the relay lives, even
    // between steps.
    ProgressRelay(QObject* context, Step step) : context_(context), step_(std::move(step)) {}

    /// On the service's thread.
    void report(Args... args) {
        std::lock_guard lock(mutex_);
        // The decayed tuple owns its values: a phase that came as a const std::string& is copied,
        // since the reference may be gone when the main thread reads it.
        latest_ = std::tuple<std::decay_t<Args>...>(args...);
        // With steps 0.1, 0.2 and 0.3 arriving before the main thread runs, the first posts, the
        // other two only overwrite latest_, and the single delivery shows 0.3.
        if (waiting_) return;
        waiting_ = true;
        // The shared pointer keeps the relay alive until the delivery ran, even if the service has
        // let go of its progress function by then. Posting under the lock cannot deadlock with
        // deliver(), because the call is queued and not run here.
        MainThread::post(context_, [self = this->shared_from_this()] { self->deliver(); });
    }

  private:
    void deliver() {
        std::tuple<std::decay_t<Args>...> value;
        {
            // Taking the value and clearing the flag form one step under the lock. A report that
            // comes before it is included in this value, and one that comes after it posts a new
            // delivery, so no step is left behind without an event.
            std::lock_guard lock(mutex_);
            value = latest_;
            waiting_ = false;
        }
        // Called without the lock, so a slow step on the main thread does not hold up the
        // service's thread in report().
        std::apply(step_, value);
    }

    Receiver context_;
    Step step_;
    std::mutex mutex_;
    std::tuple<std::decay_t<Args>...> latest_;
    // True from the posting of a delivery until deliver() has taken the value; guarded by mutex_
    // together with latest_.
    bool waiting_ = false;
};

DeviceCalls::Progress relayed(QObject* context, DeviceCalls::Progress progress) {
    // An empty function stays empty instead of being wrapped, since calling it through the relay
    // would throw std::bad_function_call on the main thread.
    if (!progress) return {};
    auto relay = std::make_shared<ProgressRelay<double>>(context, std::move(progress));
    return [relay](double fraction) { relay->report(fraction); };
}

DeviceCalls::MapProgress relayed(QObject* context, DeviceCalls::MapProgress progress) {
    if (!progress) return {};
    auto relay =
        std::make_shared<ProgressRelay<const std::string&, double>>(context, std::move(progress));
    return [relay](const std::string& phase, double fraction) { relay->report(phase, fraction); };
}

}  // namespace

void DeviceCalls::snapshot(QObject* context, std::optional<std::set<std::string>> archiveKnown,
                           Done<kit::DeviceSnapshot> done) {
    service_.snapshot(std::move(archiveKnown), onMain(context, std::move(done)));
}

void DeviceCalls::upload(QObject* context, std::vector<NamedData> files,
                         std::vector<kit::DeviceFile> replacing,
                         std::optional<std::uint32_t> storage, Done<void> done) {
    service_.upload(std::move(files), std::move(replacing), storage,
                    onMain(context, std::move(done)));
}

void DeviceCalls::deleteFiles(QObject* context, std::vector<kit::DeviceFile> files,
                              Done<void> done) {
    service_.deleteFiles(std::move(files), onMain(context, std::move(done)));
}

void DeviceCalls::replace(QObject* context, kit::DeviceFile file, std::string name,
                          std::vector<std::uint8_t> data, Done<void> done) {
    service_.replace(std::move(file), std::move(name), std::move(data),
                     onMain(context, std::move(done)));
}

void DeviceCalls::sendMap(QObject* context, std::filesystem::path url, std::string name,
                          std::optional<std::uint32_t> storage, MapProgress progress,
                          Done<void> done) {
    // A merged step keeps the place in the event queue of the delivery that was already waiting,
    // so progress reported before the service completes still arrives ahead of the result.
    service_.sendMap(std::move(url), std::move(name), storage,
                     relayed(context, std::move(progress)), onMain(context, std::move(done)));
}

void DeviceCalls::backUpMap(QObject* context, kit::DeviceFile file, Progress progress,
                            Done<std::filesystem::path> done) {
    service_.backUpMap(std::move(file), relayed(context, std::move(progress)),
                       onMain(context, std::move(done)));
}

void DeviceCalls::deleteMap(QObject* context, kit::DeviceFile file, Progress progress,
                            Done<std::filesystem::path> done) {
    service_.deleteMap(std::move(file), relayed(context, std::move(progress)),
                       onMain(context, std::move(done)));
}

void DeviceCalls::eject(QObject* context, std::vector<std::filesystem::path> volumes,
                        Done<void> done) {
    service_.eject(std::move(volumes), onMain(context, std::move(done)));
}

}  // namespace pathwright::app
