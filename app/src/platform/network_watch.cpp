#include "platform/network_watch.h"

#include <QNetworkInformation>
#include <QPointer>

#include "log/app_log.h"

namespace pathwright::app {
namespace {

// Local only or disconnected leaves the web map without its tiles; anything else (unknown
// too) may reach them.
bool reachable(QNetworkInformation::Reachability reachability) {
    return reachability != QNetworkInformation::Reachability::Disconnected &&
           reachability != QNetworkInformation::Reachability::Local;
}

class QtNetworkSource final : public NetworkWatch::Source {
  public:
    bool start(std::function<void(bool online)> changed) override {
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            return false;
        auto* information = QNetworkInformation::instance();
        if (!information) return false;
        QObject::connect(
            information, &QNetworkInformation::reachabilityChanged, information,
            [changed](QNetworkInformation::Reachability now) { changed(reachable(now)); });
        changed(reachable(information->reachability()));
        return true;
    }
};

}  // namespace

NetworkWatch::NetworkWatch(std::unique_ptr<Source> source, QObject* parent)
    : QObject(parent), source_(std::move(source)) {}

NetworkWatch::~NetworkWatch() = default;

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
    QPointer<NetworkWatch> self(this);
    const bool listening = source_ && source_->start([self](bool online) {
        if (self) self->update(online);
    });
    if (!listening)
        kit::AppLog::note(
            "map: nothing here tells whether the computer is online (no network information "
            "for Qt); the window takes it as online");
}

void NetworkWatch::update(bool online) {
    if (online == online_) return;
    online_ = online;
    kit::AppLog::note(online ? "online again: the map is back"
                             : "offline: the map shows the lines on plain ground until this "
                               "computer is online again");
    emit onlineChanged(online);
}

}  // namespace pathwright::app
