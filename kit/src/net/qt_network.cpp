// SPDX-License-Identifier: GPL-3.0-or-later
// The network's library: the program's transfers over Qt Network, behind net_library.h. It is
// built alone into libpathwright-net.so and takes nothing of the kit's but that header's types.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <cstdio>
#include <map>
#include <type_traits>
#include <vector>

#include "net/net_library.h"

namespace pathwright::kit::net {
namespace {

// "%g" drops trailing zeros, so 30000 ms reads "30" and 1500 ms reads "1.5" in the error texts.
std::string seconds(std::chrono::milliseconds timeout) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(timeout.count()) / 1000.0);
    return text;
}

// Whole KiB, rounded down: 1536 gives "1 KiB", while 1023 stays "1023 bytes".
std::string rate(std::uint64_t bytes) {
    return bytes >= 1024 ? std::to_string(bytes / 1024) + " KiB" : std::to_string(bytes) + " bytes";
}

// Blocks the caller in a local event loop until the reply finishes. A failure comes back as text
// in answer.error. An HTTP error status such as 404 leaves that text empty, so the caller has to
// look at answer.status as well.
HttpAnswer get(const HttpRequest& request, const std::string& userAgent,
               const std::function<bool(const std::string&)>& allowed) {
    HttpAnswer answer;
    QNetworkAccessManager manager;
    QNetworkRequest get(QUrl(QString::fromStdString(request.url)));
    get.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    get.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Under this policy Qt stops at each redirect, emits redirected and waits for redirectAllowed.
    // That is what lets the handler below ask allowed() before the next address is contacted.
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::UserVerifiedRedirectPolicy);
    get.setMaximumRedirectsAllowed(10);
    // Qt restarts this timer whenever bytes move, so it limits silence and not the total time.
    // When it expires Qt aborts the reply itself, which the error handling at the end relies on.
    get.setTransferTimeout(static_cast<int>(request.timeout.count()));
    get.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(userAgent));

    QFile file;
    // The target is opened and emptied before the request goes out, so an unwritable path costs no
    // traffic. After a later failure the file holds whatever had arrived by then.
    if (request.file) {
        file.setFileName(QString::fromStdString(request.file->string()));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            answer.error = "could not write " + request.file->string() + ": " +
                           file.errorString().toStdString();
            return answer;
        }
    }
    QNetworkReply* reply = manager.get(get);
    // Qt holds at most 8 MiB of unread data and then stops reading from the socket. Without a
    // limit, a fast sender and a slow disk would let the reply grow in memory.
    reply->setReadBufferSize(qint64{8} << 20);
    QEventLoop loop;
    std::uint64_t got = 0;
    // Set just before each abort() made here. An abort ends the reply with the same cancelled
    // error as Qt's own timeout, so this text is what tells the two apart afterwards.
    std::optional<std::string> refused;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& next) {
        const std::string target = next.toString().toStdString();
        if (allowed(target)) {
            emit reply->redirectAllowed();
            return;
        }
        refused = "it was sent on to " + target + ", which is not https";
        reply->abort();
    });
    // Read in large pieces into one buffer: a loopback download is bound by the copies.
    std::vector<char> buffer(std::size_t{1} << 20);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        while (reply->bytesAvailable() > 0) {
            const qint64 read = reply->read(buffer.data(), static_cast<qint64>(buffer.size()));
            if (read <= 0) break;
            // Counted before the piece is stored, so the piece that passes maxBytes is never
            // written or appended. An answer of exactly maxBytes is accepted.
            got += static_cast<std::uint64_t>(read);
            if (got > request.maxBytes) {
                refused =
                    request.maxBytes >= (1 << 20)
                        ? "it is larger than " + std::to_string(request.maxBytes >> 20) + " MiB"
                        : "it is larger than " + std::to_string(request.maxBytes) + " bytes";
                reply->abort();
                return;
            }
            if (request.file) {
                if (file.write(buffer.data(), read) != read) {
                    refused = "could not write " + request.file->string() + ": " +
                              file.errorString().toStdString();
                    reply->abort();
                    return;
                }
            } else {
                answer.body.append(buffer.data(), static_cast<std::size_t>(read));
            }
        }
        // Reported once per drained readyRead, not per piece. A total of 0 means that the server
        // named no length.
        if (request.progress) {
            const auto total = reply->header(QNetworkRequest::ContentLengthHeader);
            request.progress(got, total.isValid() ? total.toULongLong() : 0);
        }
    });
    // The idle limit is Qt's; the whole answer's deadline and the slowest rate are watched here.
    QElapsedTimer clock;
    // Both limits below count from here, so the time spent connecting and following redirects is
    // included.
    clock.start();
    QTimer watch;
    watch.setInterval(100);
    QObject::connect(&watch, &QTimer::timeout, reply, [&] {
        // A tick after a refusal or after the end must not replace the first reason or abort
        // again.
        if (refused || reply->isFinished()) return;
        const std::chrono::milliseconds elapsed(clock.elapsed());
        // A deadline of 0 turns this limit off. With a tick each 100 ms, the abort can come about
        // that much after the deadline.
        if (request.deadline.count() > 0 && elapsed >= request.deadline) {
            refused =
                "the whole answer did not come within " + seconds(request.deadline) + " seconds";
            // The rate is the average since the start, not the current speed, and is not judged
            // before slowGrace has passed. Multiplying across avoids a division: at 1024 bytes a
            // second after 10000 ms, 10240 bytes are needed, so 10000 received (10,000,000 <
            // 10,240,000) ends the transfer. A minimum of 0 turns the check off.
            reply->abort();
        } else if (request.minBytesPerSecond > 0 && elapsed >= request.slowGrace &&
                   got * 1000 <
                       request.minBytesPerSecond * static_cast<std::uint64_t>(elapsed.count())) {
            refused = "it came slower than " + rate(request.minBytesPerSecond) + " a second";
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // quit() has no effect on a loop that is not running yet, so entering it for a reply that has
    // already finished would wait forever.
    if (!reply->isFinished()) {
        watch.start();
        loop.exec();
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // 0 means that no HTTP answer came at all, for example when the connection failed.
    answer.status = status.isValid() ? status.toInt() : 0;
    // The order matters: refused is tested first because those aborts also report
    // OperationCanceledError. What is left of that error is the idle timeout.
    if (refused) {
        answer.error = refused;
    } else if (reply->error() == QNetworkReply::OperationCanceledError ||
               reply->error() == QNetworkReply::TimeoutError) {
        answer.error = "no answer came within " + seconds(request.timeout) + " seconds";
    } else if (reply->error() != QNetworkReply::NoError &&
               reply->error() < QNetworkReply::ContentAccessDenied) {
        // Errors below the HTTP ones are the transfer's own: refused, timed out, TLS.
        answer.error = reply->errorString().toStdString();
    } else if (request.file && !file.flush()) {
        answer.error = "could not write " + request.file->string();
    }
    reply->deleteLater();
    if (request.file) file.close();
    return answer;
}

// Asynchronous requests over one manager and one disk cache. A reply stays in running_ from get()
// until it finishes or is aborted, and is removed there before the caller's callback runs, so a
// callback may start or abort other requests.
class QtAccess final : public Access {
  public:
    QtAccess(const QString& cacheFolder, qint64 cacheBytes) {
        // The manager owns the cache, so cache_ is a plain pointer that is never deleted here and
        // stays valid as long as access_.
        cache_ = new QNetworkDiskCache(&access_);
        cache_->setCacheDirectory(cacheFolder);
        cache_->setMaximumCacheSize(cacheBytes);
        access_.setCache(cache_);
        access_.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    }

    // abort() emits finished at once. Were answers_ still connected, the handler would erase from
    // running_ in the middle of this loop and call back into a caller that is tearing down.
    ~QtAccess() override {
        for (auto& [id, reply] : running_) {
            reply->disconnect(&answers_);
            reply->abort();
        }
    }

    std::uint64_t get(Get get) override {
        QNetworkRequest request(get.url);
        request.setHeader(QNetworkRequest::UserAgentHeader, get.userAgent);
        // PreferCache serves a stored copy without asking the server, even a stale one. A fresh
        // request skips that lookup, but its answer may still be stored for later ones.
        request.setAttribute(
            QNetworkRequest::CacheLoadControlAttribute,
            get.fresh ? QNetworkRequest::AlwaysNetwork : QNetworkRequest::PreferCache);
        request.setTransferTimeout(get.timeoutMs);
        QNetworkReply* reply = access_.get(request);
        const std::uint64_t id = nextId_++;
        // Ids start at 1 and count up, so 0 is never given out and an id is not reused for a later
        // request.
        running_.emplace(id, reply);
        QObject::connect(reply, &QNetworkReply::redirected, reply,
                         [reply, mayRedirect = std::move(get.mayRedirect)](const QUrl& target) {
                             // Without a mayRedirect callback redirects are refused. The request
                             // then finishes as cancelled.
                             if (mayRedirect && mayRedirect(target))
                                 emit reply->redirectAllowed();
                             else
                                 reply->abort();
                         });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [reply, max = get.maxBytes](qint64 got, qint64 total) {
                             // total is -1 while the length is unknown and so passes. A declared
                             // length above the limit ends the request before the body is fetched.
                             if (got > max || total > max) reply->abort();
                         });
        QObject::connect(
            reply, &QNetworkReply::finished, &answers_,
            [this, id, reply, max = get.maxBytes, finished = std::move(get.finished)] {
                // Removed first, so an abort(id) from inside the callback finds nothing and
                // returns.
                running_.erase(id);
                reply->deleteLater();
                Reply done;
                done.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                done.fromCache =
                    reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
                // Also true for a refused redirect or an answer over the limit. Requests ended
                // through abort() never get here, as their handler is disconnected.
                done.cancelled = reply->error() == QNetworkReply::OperationCanceledError;
                done.error = reply->errorString();
                // The body is handed over for status 200 alone. Reading one byte past the limit
                // keeps an overlong body from looking whole: with max 100 it shows up as 101
                // bytes.
                if (done.status == 200) done.body = reply->read(max + 1);
                if (finished) finished(std::move(done));
            });
        return id;
    }

    // The finished callback is not called for an aborted request. An unknown or already finished
    // id is ignored, so the caller need not track which requests are still running.
    void abort(std::uint64_t id) override {
        const auto it = running_.find(id);
        if (it == running_.end()) return;
        QNetworkReply* reply = it->second;
        running_.erase(it);
        reply->disconnect(&answers_);
        reply->abort();
        // The disconnected finished handler would have done this, so the reply has to be released
        // here.
        reply->deleteLater();
    }

    void forget(const QUrl& url) override { cache_->remove(url); }
    void clear() override { cache_->clear(); }
    void setCacheBytes(qint64 bytes) override { cache_->setMaximumCacheSize(bytes); }

  private:
    // Only the answers are cut off: Qt's own connections of a reply carry its abort.
    QObject answers_;
    QNetworkAccessManager access_;
    QNetworkDiskCache* cache_ = nullptr;
    std::map<std::uint64_t, QNetworkReply*> running_;
    std::uint64_t nextId_ = 1;
};

// Local only or disconnected leaves the web map without its tiles; anything else (unknown
// too) may reach them.
bool reachable(QNetworkInformation::Reachability reachability) {
    return reachability != QNetworkInformation::Reachability::Disconnected &&
           reachability != QNetworkInformation::Reachability::Local;
}

class QtLibrary final : public Library {
  public:
    HttpAnswer httpGet(const HttpRequest& request, const std::string& userAgent,
                       const std::function<bool(const std::string&)>& allowed) override {
        return get(request, userAgent, allowed);
    }

    std::unique_ptr<Access> access(const QString& cacheFolder, qint64 cacheBytes) override {
        return std::make_unique<QtAccess>(cacheFolder, cacheBytes);
    }

    // False means that no reachability backend is available, and changed is then never called.
    // Otherwise it is called once before returning and again at each change. The connection is
    // tied to Qt's own instance and is not undone here, so whatever changed refers to must stay
    // alive.
    bool watchOnline(std::function<void(bool online)> changed) override {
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
}  // namespace pathwright::kit::net

// C linkage gives the entry a plain symbol name that can be looked up at run time. The object is
// built on the first call and belongs to the library, so callers must not delete it.
extern "C" __attribute__((visibility("default"))) pathwright::kit::net::Library* pw_net_library() {
    static pathwright::kit::net::QtLibrary library;
    return &library;
}

// A lookup by name checks no types, so a signature that drifts from the header's LibraryEntry is
// stopped here at compile time.
static_assert(std::is_same_v<decltype(pw_net_library), pathwright::kit::net::LibraryEntry>);
