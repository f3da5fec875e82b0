// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/http_get.h"

#include <QUrl>

#include "log/build_info.h"
#include "net/net_library.h"

namespace pathwright::kit {

// Refuses a GET whose address breaks the https rule before the network library is even asked for,
// and reports such a refusal, or a library that cannot be had, as an error with status 0.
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
    std::string why;
    net::Library* network = net::library(&why);
    if (!network) {
        answer.error = why;
        return answer;
    }
    // The same rule goes along as a callback, since the address of a redirect is known only during
    // the transfer.
    return network->httpGet(request, "Pathwright/" + BuildInfo::version() + " (Linux)",
                            allowedAddress);
}

}  // namespace pathwright::kit
