#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

class QNetworkAccessManager;
class QNetworkDiskCache;
class QNetworkReply;

namespace pathwright::map::web {

/// How one tile fetch ended.
struct TileAnswer {
    int status = 0;          ///< the HTTP status; 0 when no answer came
    QString error;           ///< the transfer's own error, empty when an answer came
    QByteArray bytes;        ///< the body of a 200
    bool fromCache = false;  ///< the bytes came from the disk cache
    bool aborted = false;    ///< cancelled: nobody wants it any more
};

/// The tiles' connection to the servers: one network access with a disk cache bounded in bytes,
/// at most `perHost` transfers to a host at once, the rest waiting by priority, our User-Agent
/// on every request. Lives on the main thread; the transfers themselves run on Qt's network
/// thread.
class TileNetwork : public QObject {
    Q_OBJECT

  public:
    static constexpr int perHost = 6;
    /// A body larger than this is no tile.
    static constexpr qint64 maxTileBytes = 4 * 1024 * 1024;

    TileNetwork(const QString& cacheFolder, qint64 cacheBytes, QObject* parent = nullptr);
    ~TileNetwork() override;

    using Done = std::function<void(TileAnswer)>;
    /// Asks for a URL; lower priorities go first. `fresh` skips the disk cache. Returns a ticket
    /// for cancel() and setPriority(). `done` runs on the main thread, unless cancelled first.
    std::uint64_t fetch(const QUrl& url, int priority, bool fresh, Done done);
    void cancel(std::uint64_t ticket);
    void setPriority(std::uint64_t ticket, int priority);

    /// Drops the disk cache's entry of a URL (bytes that did not decode).
    void forget(const QUrl& url);
    /// Empties the disk cache.
    void clearCache();
    void setCacheBytes(qint64 bytes);
    qint64 cacheBytes() const;
    QString cacheFolder() const;

    /// Failures to reach a host in this run, to log the first and every 100th.
    int countFailure(const QString& host) { return ++failures_[host]; }

    /// Transfers under way and waiting, for tests.
    int running() const;
    int waiting() const { return static_cast<int>(queue_.size()); }

  private:
    struct Job {
        std::uint64_t ticket = 0;
        QUrl url;
        int priority = 0;
        bool fresh = false;
        Done done;
        std::shared_ptr<void> mark;  ///< counts as a result on its way, for tests
    };
    void pump();
    void start(Job job);
    void finished(QNetworkReply* reply);

    QNetworkAccessManager* access_;
    QNetworkDiskCache* cache_;
    std::uint64_t nextTicket_ = 1;
    std::deque<Job> queue_;
    std::map<std::uint64_t, std::pair<QNetworkReply*, Job>> running_;
    QHash<QString, int> perHostRunning_;
    QHash<QString, int> failures_;
};

}  // namespace pathwright::map::web
