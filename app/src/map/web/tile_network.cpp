// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/web/tile_network.h"

#include <QMetaObject>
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
#include "net/net_library.h"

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
    void forget(const QUrl& url) {
        if (access_) access_->forget(url);
    }
    void clear() {
        if (access_) access_->clear();
    }
    void setCacheBytes(qint64 bytes) {
        if (access_) access_->setCacheBytes(bytes);
    }
    TileNetwork* owner() const { return owner_; }

  private:
    void pump();
    void start(Job job);
    void finished(std::uint64_t ticket, kit::net::Reply reply);
    void deliver(Job job, TileAnswer answer);

    TileNetwork* owner_;  ///< used on the main thread only, once the job's receiver says it lives
    std::unique_ptr<kit::net::Access> access_;  ///< none when the network's library is missing
    QString missing_;                           ///< why it is
    const QString userAgent_ =
        QString::fromStdString("Pathwright/" + kit::BuildInfo::version() + " (Linux)");
    std::deque<Job> queue_;
    std::map<std::uint64_t, std::pair<std::uint64_t, Job>> running_;  ///< by ticket: access id
    QHash<QString, int> perHostRunning_;
};

// The access drops its transfers without answering.
TileNetwork::Transfers::~Transfers() = default;

void TileNetwork::Transfers::open(const QString& folder, qint64 bytes) {
    // Loads the network's library and makes the cache's folders: kept off the main thread.
    std::string why;
    if (kit::net::Library* network = kit::net::library(&why))
        access_ = network->access(folder, bytes);
    else
        missing_ = QString::fromStdString(why);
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
    const std::uint64_t id = it->second.first;
    --perHostRunning_[it->second.second.url.host()];
    running_.erase(it);
    access_->abort(id);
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
    if (!access_) {
        TileAnswer answer;
        answer.error = missing_;
        deliver(std::move(job), std::move(answer));
        return;
    }
    kit::net::Access::Get get;
    get.url = job.url;
    // The disk cache holds tiles for the next start, however old: a server's own age rules would
    // leave the map blank offline.
    get.fresh = job.fresh;
    get.timeoutMs = 20000;
    get.maxBytes = maxTileBytes;
    get.userAgent = userAgent_;
    get.mayRedirect = [](const QUrl& target) {
        // A redirect must keep to the rule every template keeps.
        const QString scheme = target.scheme().toLower();
        return scheme == QLatin1String("https") ||
               (scheme == QLatin1String("http") && isLoopbackHost(target.host()));
    };
    const std::uint64_t ticket = job.ticket;
    get.finished = [this, ticket](kit::net::Reply reply) { finished(ticket, std::move(reply)); };
    ++perHostRunning_[job.url.host()];
    running_.emplace(ticket, std::make_pair(std::uint64_t{0}, std::move(job)));
    const std::uint64_t id = access_->get(std::move(get));
    if (const auto it = running_.find(ticket); it != running_.end()) it->second.first = id;
}

void TileNetwork::Transfers::finished(std::uint64_t ticket, kit::net::Reply reply) {
    const auto it = running_.find(ticket);
    if (it == running_.end()) return;
    Job job = std::move(it->second.second);
    running_.erase(it);
    --perHostRunning_[job.url.host()];

    TileAnswer answer;
    answer.status = reply.status;
    answer.fromCache = reply.fromCache;
    if (reply.cancelled && answer.status == 0)
        answer.error = TileNetwork::tr("the tile was larger than %1 bytes or went elsewhere")
                           .arg(maxTileBytes);
    else if (answer.status == 0)
        answer.error = reply.error;
    if (answer.status == 200) answer.bytes = std::move(reply.body);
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
