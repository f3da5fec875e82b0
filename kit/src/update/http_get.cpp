#include "update/http_get.h"

#include <fmt/format.h>

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <vector>

#include "log/build_info.h"

namespace pathwright::kit {

bool allowedAddress(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid()) return false;
    if (url.scheme() == "https") return true;
    return url.scheme() == "http" && (url.host() == "127.0.0.1" || url.host() == "localhost");
}

HttpAnswer httpGet(const HttpRequest& request) {
    HttpAnswer answer;
    if (!allowedAddress(request.url)) {
        answer.error = request.url + " is not https";
        return answer;
    }
    QNetworkAccessManager manager;
    QNetworkRequest get(QUrl(QString::fromStdString(request.url)));
    get.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    get.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::UserVerifiedRedirectPolicy);
    get.setMaximumRedirectsAllowed(10);
    get.setTransferTimeout(static_cast<int>(request.timeout.count()));
    get.setHeader(QNetworkRequest::UserAgentHeader,
                  QString::fromStdString("Pathwright/" + BuildInfo::version() + " (Linux)"));

    QFile file;
    if (request.file) {
        file.setFileName(QString::fromStdString(request.file->string()));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            answer.error = "could not write " + request.file->string() + ": " +
                           file.errorString().toStdString();
            return answer;
        }
    }
    QNetworkReply* reply = manager.get(get);
    reply->setReadBufferSize(qint64{8} << 20);
    QEventLoop loop;
    std::uint64_t got = 0;
    std::optional<std::string> refused;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& next) {
        const std::string target = next.toString().toStdString();
        if (allowedAddress(target)) {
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
        if (request.progress) {
            const auto total = reply->header(QNetworkRequest::ContentLengthHeader);
            request.progress(got, total.isValid() ? total.toULongLong() : 0);
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    answer.status = status.isValid() ? status.toInt() : 0;
    if (refused) {
        answer.error = refused;
    } else if (reply->error() == QNetworkReply::OperationCanceledError ||
               reply->error() == QNetworkReply::TimeoutError) {
        answer.error = fmt::format("no answer came within {:g} seconds",
                                   static_cast<double>(request.timeout.count()) / 1000.0);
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

}  // namespace pathwright::kit
