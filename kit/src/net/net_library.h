// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "update/http_get.h"

namespace pathwright::kit::net {

/// How one transfer of an Access ended.
struct Reply {
    int status = 0;          ///< the HTTP status; 0 when no answer came
    bool fromCache = false;  ///< the body came from the disk cache
    bool cancelled = false;  ///< cut off: too large, a redirect not allowed, or out of time
    QString error;           ///< the transfer's own error text, when it failed
    QByteArray body;         ///< a 200's body, at most maxBytes + 1 bytes
};

/// One network access with a disk cache. Made, used and deleted on one thread, which runs an
/// event loop; deleting it drops what is under way without answering.
class Access {
  public:
    struct Get {
        QUrl url;
        bool fresh = false;  ///< skip the disk cache
        int timeoutMs = 0;
        qint64 maxBytes = 0;  ///< more than this (said or received) cancels the transfer
        QString userAgent;
        std::function<bool(const QUrl&)> mayRedirect;
        std::function<void(Reply)> finished;  ///< on the access's thread, unless aborted first
    };

    virtual ~Access() = default;
    /// Starts a transfer; the id is for abort().
    virtual std::uint64_t get(Get get) = 0;
    /// Ends a transfer without answering.
    virtual void abort(std::uint64_t id) = 0;
    virtual void forget(const QUrl& url) = 0;
    virtual void clear() = 0;
    virtual void setCacheBytes(qint64 bytes) = 0;
};

/// What the program does over Qt Network, in a library of its own beside libpathwright, loaded
/// on first use: the window's first frame needs none of it, and Qt Network took a few ms more
/// to load. Its interface names only Qt Core and the standard library, and it uses none of the
/// kit's symbols, so nothing of ours has a second copy in the process.
class Library {
  public:
    /// httpGet's transfer: the request's address already passed `allowed`, and every redirect
    /// must too. Blocks the calling thread.
    virtual HttpAnswer httpGet(const HttpRequest& request, const std::string& userAgent,
                               const std::function<bool(const std::string&)>& allowed) = 0;
    /// A new access on the calling thread, its disk cache in `cacheFolder` (made if missing).
    virtual std::unique_ptr<Access> access(const QString& cacheFolder, qint64 cacheBytes) = 0;
    /// Starts telling whether the computer is online: `changed` hears the state now and each
    /// change after, on the main thread. False when nothing here can tell.
    virtual bool watchOnline(std::function<void(bool online)> changed) = 0;

  protected:
    ~Library() = default;
};

/// The library's file, found as the window's library is: beside libpathwright.
inline constexpr const char* libraryFile = "libpathwright-net.so";
/// Its one exported entry.
inline constexpr const char* libraryEntry = "pw_net_library";
using LibraryEntry = Library*();

/// The library, loaded once on first use (from any thread); null when it cannot be loaded,
/// with the reason in `why`.
Library* library(std::string* why = nullptr);

}  // namespace pathwright::kit::net
