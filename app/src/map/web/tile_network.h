// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace pathwright::map::web {

/// How one tile fetch ended.
struct TileAnswer {
    int status = 0;          ///< the HTTP status; 0 when no answer came
    QString error;           ///< the transfer's own error, empty when an answer came
    QByteArray bytes;        ///< the body of a 200, when no decoder was given
    QImage image;            ///< a 200's body decoded, when a decoder was given; null if it failed
    bool fromCache = false;  ///< the bytes came from the disk cache
};

/// The tiles' connection to the servers: one network access with a disk cache bounded in bytes,
/// at most `perHost` transfers to a host at once, the rest waiting by priority, our User-Agent
/// on every request. Called on the main thread; the transfers and the disk cache live on a
/// thread of their own, and bodies are decoded on the background pool, so the main thread only
/// receives pictures ready to draw.
class TileNetwork : public QObject {
    Q_OBJECT

  public:
    static constexpr int perHost = 6;
    /// A body larger than this is no tile.
    static constexpr qint64 maxTileBytes = 4 * 1024 * 1024;

    /// Where the network's thread is started: at once unless `startThread` is given (the
    /// program starts it after the window's first paint); asks wait for it meanwhile.
    using StartThread = std::function<void(std::function<void()>)>;
    TileNetwork(const QString& cacheFolder, qint64 cacheBytes, QObject* parent = nullptr,
                const StartThread& startThread = {});
    ~TileNetwork() override;

    /// Turns a 200's body into a picture, or a null one; runs on a pool thread.
    using Decode = std::function<QImage(const QByteArray&)>;
    using Done = std::function<void(TileAnswer)>;
    /// Asks for a URL; lower priorities go first. `fresh` skips the disk cache. Returns a ticket
    /// for cancel() and setPriority(). `done` runs on the main thread, unless cancelled first.
    std::uint64_t fetch(const QUrl& url, int priority, bool fresh, Decode decode, Done done);
    void cancel(std::uint64_t ticket);
    void setPriority(std::uint64_t ticket, int priority);

    /// Drops the disk cache's entry of a URL (bytes that did not decode), before any later fetch.
    void forget(const QUrl& url);
    /// Empties the disk cache, before any later fetch.
    void clearCache();
    void setCacheBytes(qint64 bytes);
    QString cacheFolder() const { return folder_; }

    /// Failures to reach a host in this run, to log the first and every 100th.
    int countFailure(const QString& host) { return ++failures_[host]; }

  signals:
    /// The network's thread has opened the disk cache (made its folders); fetches asked before
    /// wait for it there.
    void opened();

  private:
    class Transfers;
    void answered(std::uint64_t ticket, TileAnswer answer);
    /// Runs f on the network thread, after what was sent before it.
    template <class F>
    void send(F f);

    QString folder_;
    QThread thread_;
    Transfers* transfers_;
    std::uint64_t nextTicket_ = 1;
    std::unordered_map<std::uint64_t, Done> waiting_;
    QHash<QString, int> failures_;
};

}  // namespace pathwright::map::web
