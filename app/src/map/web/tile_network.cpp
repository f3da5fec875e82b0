#include "map/web/tile_network.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>

#include "async/pending_deliveries.h"
#include "log/build_info.h"
#include "map/web/tile_templates.h"

namespace pathwright::map::web {

TileNetwork::TileNetwork(const QString& cacheFolder, qint64 cacheBytes, QObject* parent)
    : QObject(parent),
      access_(new QNetworkAccessManager(this)),
      cache_(new QNetworkDiskCache(this)) {
    cache_->setCacheDirectory(cacheFolder);
    cache_->setMaximumCacheSize(cacheBytes);
    access_->setCache(cache_);
    access_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

TileNetwork::~TileNetwork() {
    for (auto& [ticket, running] : running_) {
        running.first->disconnect(this);
        running.first->abort();
    }
}

std::uint64_t TileNetwork::fetch(const QUrl& url, int priority, bool fresh, Done done) {
    Job job{nextTicket_++, url, priority, fresh, std::move(done), app::PendingDeliveries::start()};
    const std::uint64_t ticket = job.ticket;
    queue_.push_back(std::move(job));
    pump();
    return ticket;
}

void TileNetwork::cancel(std::uint64_t ticket) {
    const auto waiting = std::find_if(queue_.begin(), queue_.end(),
                                      [&](const Job& job) { return job.ticket == ticket; });
    if (waiting != queue_.end()) {
        queue_.erase(waiting);
        return;
    }
    const auto it = running_.find(ticket);
    if (it == running_.end()) return;
    QNetworkReply* reply = it->second.first;
    const QString host = reply->url().host();
    running_.erase(it);
    --perHostRunning_[host];
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    pump();
}

void TileNetwork::setPriority(std::uint64_t ticket, int priority) {
    for (Job& job : queue_)
        if (job.ticket == ticket) job.priority = priority;
}

int TileNetwork::running() const { return static_cast<int>(running_.size()); }

void TileNetwork::pump() {
    // The best waiting job whose host has room, until none has.
    for (;;) {
        auto best = queue_.end();
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if (perHostRunning_.value(it->url.host()) >= perHost) continue;
            if (best == queue_.end() || it->priority < best->priority) best = it;
        }
        if (best == queue_.end()) return;
        Job job = std::move(*best);
        queue_.erase(best);
        start(std::move(job));
    }
}

void TileNetwork::start(Job job) {
    QNetworkRequest request(job.url);
    request.setHeader(
        QNetworkRequest::UserAgentHeader,
        QString::fromStdString("Pathwright/" + kit::BuildInfo::version() + " (Linux)"));
    // The disk cache holds tiles for the next start, however old: a server's own age rules would
    // leave the map blank offline.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         job.fresh ? QNetworkRequest::AlwaysNetwork : QNetworkRequest::PreferCache);
    request.setTransferTimeout(20000);
    QNetworkReply* reply = access_->get(request);
    const QString host = job.url.host();
    ++perHostRunning_[host];
    const std::uint64_t ticket = job.ticket;
    running_.emplace(ticket, std::make_pair(reply, std::move(job)));
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        // A redirect must keep to the rule every template keeps.
        const QString scheme = target.scheme().toLower();
        if (scheme == QLatin1String("https") ||
            (scheme == QLatin1String("http") && isLoopbackHost(target.host())))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 got, qint64 total) {
        if (got > maxTileBytes || total > maxTileBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void TileNetwork::finished(QNetworkReply* reply) {
    reply->deleteLater();
    const auto it = std::find_if(running_.begin(), running_.end(),
                                 [&](const auto& entry) { return entry.second.first == reply; });
    if (it == running_.end()) return;
    Job job = std::move(it->second.second);
    running_.erase(it);
    --perHostRunning_[job.url.host()];

    TileAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.fromCache = reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
    if (reply->error() == QNetworkReply::OperationCanceledError && answer.status == 0)
        answer.error = tr("the tile was larger than %1 bytes or went elsewhere").arg(maxTileBytes);
    else if (answer.status == 0)
        answer.error = reply->errorString();
    if (answer.status == 200) answer.bytes = reply->read(maxTileBytes + 1);
    pump();
    if (job.done) job.done(std::move(answer));
}

void TileNetwork::forget(const QUrl& url) { cache_->remove(url); }

void TileNetwork::clearCache() { cache_->clear(); }

void TileNetwork::setCacheBytes(qint64 bytes) { cache_->setMaximumCacheSize(bytes); }

qint64 TileNetwork::cacheBytes() const { return cache_->cacheSize(); }

QString TileNetwork::cacheFolder() const { return cache_->cacheDirectory(); }

}  // namespace pathwright::map::web
