#include "map/web/tile_network.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <utility>

#include "async/background.h"
#include "async/main_thread.h"
#include "log/build_info.h"
#include "map/web/tile_templates.h"

namespace pathwright::map::web {

// The network thread's side: the queue, the transfers under way and the disk cache, touched on
// that thread only. The disk cache writes every tile that comes; on the main thread those writes
// held up drawing and everything else waiting there.
class TileNetwork::Transfers : public QObject {
  public:
    struct Job {
        std::uint64_t ticket = 0;
        QUrl url;
        int priority = 0;
        bool fresh = false;
        Decode decode;
        app::Receiver receiver;  ///< the asking network, watched from the main thread
    };

    explicit Transfers(TileNetwork* owner) : owner_(owner) {}
    ~Transfers() override;

    void open(const QString& folder, qint64 bytes);
    void add(Job job);
    void cancel(std::uint64_t ticket);
    void setPriority(std::uint64_t ticket, int priority);
    void forget(const QUrl& url) { cache_->remove(url); }
    void clear() { cache_->clear(); }
    void setCacheBytes(qint64 bytes) { cache_->setMaximumCacheSize(bytes); }
    TileNetwork* owner() const { return owner_; }

  private:
    void pump();
    void start(Job job);
    void finished(QNetworkReply* reply);
    void deliver(Job job, TileAnswer answer);

    TileNetwork* owner_;  ///< used on the main thread only, once the job's receiver says it lives
    QNetworkAccessManager* access_ = nullptr;
    QNetworkDiskCache* cache_ = nullptr;
    const QString userAgent_ =
        QString::fromStdString("Pathwright/" + kit::BuildInfo::version() + " (Linux)");
    std::deque<Job> queue_;
    std::map<std::uint64_t, std::pair<QNetworkReply*, Job>> running_;
    QHash<QString, int> perHostRunning_;
};

TileNetwork::Transfers::~Transfers() {
    for (auto& [ticket, running] : running_) {
        running.first->disconnect(this);
        running.first->abort();
    }
}

void TileNetwork::Transfers::open(const QString& folder, qint64 bytes) {
    access_ = new QNetworkAccessManager(this);
    cache_ = new QNetworkDiskCache(this);
    // Makes the cache's folders: file work, kept off the main thread.
    cache_->setCacheDirectory(folder);
    cache_->setMaximumCacheSize(bytes);
    access_->setCache(cache_);
    access_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

void TileNetwork::Transfers::add(Job job) {
    queue_.push_back(std::move(job));
    pump();
}

void TileNetwork::Transfers::cancel(std::uint64_t ticket) {
    const auto waiting = std::find_if(queue_.begin(), queue_.end(),
                                      [&](const Job& job) { return job.ticket == ticket; });
    if (waiting != queue_.end()) {
        queue_.erase(waiting);
        return;
    }
    const auto it = running_.find(ticket);
    if (it == running_.end()) return;
    QNetworkReply* reply = it->second.first;
    --perHostRunning_[it->second.second.url.host()];
    running_.erase(it);
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    pump();
}

void TileNetwork::Transfers::setPriority(std::uint64_t ticket, int priority) {
    for (Job& job : queue_)
        if (job.ticket == ticket) job.priority = priority;
}

void TileNetwork::Transfers::pump() {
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

void TileNetwork::Transfers::start(Job job) {
    QNetworkRequest request(job.url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
    // The disk cache holds tiles for the next start, however old: a server's own age rules would
    // leave the map blank offline.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         job.fresh ? QNetworkRequest::AlwaysNetwork : QNetworkRequest::PreferCache);
    request.setTransferTimeout(20000);
    QNetworkReply* reply = access_->get(request);
    ++perHostRunning_[job.url.host()];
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

void TileNetwork::Transfers::finished(QNetworkReply* reply) {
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
        answer.error = TileNetwork::tr("the tile was larger than %1 bytes or went elsewhere")
                           .arg(maxTileBytes);
    else if (answer.status == 0)
        answer.error = reply->errorString();
    if (answer.status == 200) answer.bytes = reply->read(maxTileBytes + 1);
    pump();
    deliver(std::move(job), std::move(answer));
}

void TileNetwork::Transfers::deliver(Job job, TileAnswer answer) {
    struct Held {
        Job job;
        TileAnswer answer;
    };
    auto held = std::make_shared<Held>(Held{std::move(job), std::move(answer)});
    auto post = [owner = owner_](Held& done) {
        app::MainThread::post(
            std::move(done.job.receiver),
            [owner, ticket = done.job.ticket, answer = std::move(done.answer)]() mutable {
                owner->answered(ticket, std::move(answer));
            });
    };
    if (held->answer.status != 200 || !held->job.decode) {
        post(*held);
        return;
    }
    // Decoded on the pool: this thread keeps to the transfers, the main thread gets a picture.
    app::Background::pool().start([held, post] {
        app::MainThread::guarded("map: decoding a tile", [&] {
            held->answer.image = held->job.decode(held->answer.bytes);
            held->answer.bytes.clear();
        });
        app::MainThread::guarded("map: handing a tile over", [&] { post(*held); });
    });
}

template <class F>
void TileNetwork::send(F f) {
    QMetaObject::invokeMethod(transfers_, std::move(f), Qt::QueuedConnection);
}

TileNetwork::TileNetwork(const QString& cacheFolder, qint64 cacheBytes, QObject* parent,
                         const StartThread& startThread)
    : QObject(parent), folder_(cacheFolder), transfers_(new Transfers(this)) {
    thread_.setObjectName(QStringLiteral("map tiles"));
    transfers_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, transfers_, &QObject::deleteLater);
    send([transfers = transfers_, cacheFolder, cacheBytes, receiver = app::Receiver(this)] {
        transfers->open(cacheFolder, cacheBytes);
        app::MainThread::post(receiver, [owner = transfers->owner()] { emit owner->opened(); });
    });
    if (!startThread) {
        thread_.start();
        return;
    }
    startThread([network = QPointer<TileNetwork>(this)] {
        if (network) network->thread_.start();
    });
}

TileNetwork::~TileNetwork() {
    // The transfers go with their thread; what they still had on the way is dropped.
    thread_.quit();
    thread_.wait();
    // A thread never started never ended: its transfers are this thread's to delete.
    if (!thread_.isFinished()) delete transfers_;
}

std::uint64_t TileNetwork::fetch(const QUrl& url, int priority, bool fresh, Decode decode,
                                 Done done) {
    const std::uint64_t ticket = nextTicket_++;
    waiting_.emplace(ticket, std::move(done));
    send([transfers = transfers_,
          job = Transfers::Job{ticket, url, priority, fresh, std::move(decode),
                               app::Receiver(this)}]() mutable { transfers->add(std::move(job)); });
    return ticket;
}

void TileNetwork::cancel(std::uint64_t ticket) {
    if (waiting_.erase(ticket) == 0) return;
    send([transfers = transfers_, ticket] { transfers->cancel(ticket); });
}

void TileNetwork::setPriority(std::uint64_t ticket, int priority) {
    if (!waiting_.count(ticket)) return;
    send([transfers = transfers_, ticket, priority] { transfers->setPriority(ticket, priority); });
}

void TileNetwork::answered(std::uint64_t ticket, TileAnswer answer) {
    const auto it = waiting_.find(ticket);
    if (it == waiting_.end()) return;  // cancelled meanwhile
    Done done = std::move(it->second);
    waiting_.erase(it);
    if (done) done(std::move(answer));
}

void TileNetwork::forget(const QUrl& url) {
    send([transfers = transfers_, url] { transfers->forget(url); });
}

void TileNetwork::clearCache() {
    send([transfers = transfers_] { transfers->clear(); });
}

void TileNetwork::setCacheBytes(qint64 bytes) {
    send([transfers = transfers_, bytes] { transfers->setCacheBytes(bytes); });
}

}  // namespace pathwright::map::web
