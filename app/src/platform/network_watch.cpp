// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network_watch.h"

#include <QPointer>

#include "log/app_log.h"
#include "net/net_library.h"

namespace pathwright::app {
namespace {

// Asked only once the window is up: the network's library loads then.
class QtNetworkSource final : public NetworkWatch::Source {
  public:
    // False when the library is not there or cannot watch; start() then logs that and the state
    // stays online.
    bool start(std::function<void(bool online)> changed) override {
        kit::net::Library* network = kit::net::library();
        return network && network->watchOnline(std::move(changed));
    }
};

}  // namespace

NetworkWatch::NetworkWatch(std::unique_ptr<Source> source, QObject* parent)
    : QObject(parent), source_(std::move(source)) {}

NetworkWatch::~NetworkWatch() = default;

// The watch is never deleted, so its destructor does not run among the static objects at exit.
NetworkWatch& NetworkWatch::shared() {
    static NetworkWatch* watch = new NetworkWatch(systemSource());
    return *watch;
}

std::unique_ptr<NetworkWatch::Source> NetworkWatch::systemSource() {
    return std::make_unique<QtNetworkSource>();
}

void NetworkWatch::start() {
    if (started_) return;
    started_ = true;
    // The source may hold the callback longer than the watch lives; the guarded pointer turns late
    // news into nothing.
    QPointer<NetworkWatch> self(this);
    const bool listening = source_ && source_->start([self](bool online) {
        if (self) self->update(online);
    });
    if (!listening)
        kit::AppLog::note(
            "map: nothing here tells whether the computer is online (no network information "
            "for Qt); the window takes it as online");
}

// Only a change is logged and signalled. From the initial online state, the news true, false,
// false, true gives two signals. The new state is stored before the signal, so a slot that calls
// online() already reads it.
void NetworkWatch::update(bool online) {
    if (online == online_) return;
    online_ = online;
    kit::AppLog::note(online ? "online again: the map is back"
                             : "offline: the map shows the lines on plain ground until this "
                               "computer is online again");
    emit onlineChanged(online);
}

}  // namespace pathwright::app
