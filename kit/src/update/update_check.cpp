// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/update_check.h"

#include <QUrl>
#include <QUrlQuery>

#include "log/build_info.h"
#include "update/http_get.h"
#include "update/version_number.h"

namespace pathwright::kit {

// Turns one look at the newest release into a log line and perhaps an offer, and prepares the
// links such an offer opens. A failed fetch ends early with `failed` set and no offer. Otherwise
// the line is filled in whether or not anything is offered. The link methods keep no state:
// forBrowser tests the address first, and only then lets url add the version to it.
UpdateCheck UpdateCheck::run(const std::optional<std::string>& postponed) {
    const auto fetched = BuildInfo::fetchNewestRelease();
    UpdateCheck check;
    if (!fetched) {
        check.line = "could not check for a newer version: " + fetched.error().description();
        check.failed = true;
        return check;
    }
    const Release& release = fetched.value();
    const QString host = QUrl(QString::fromStdString(BuildInfo::versionUrl())).host();
    check.line = "newest Linux version on " +
                 (host.isEmpty() ? std::string("the site") : host.toStdString()) + ": " +
                 release.version + " (this is " + BuildInfo::version() + ")";
    // Postponing goes by exact text: with 2.1 postponed, 2.1 stays quiet but 2.2 is offered.
    if (VersionNumber::compare(release.version, BuildInfo::version()) == 1 &&
        (!postponed || *postponed != release.version))
        check.offer = release;
    return check;
}

std::string UpdateDownload::url(const std::string& link, const std::string& version) {
    const QUrl url(QString::fromStdString(link));
    const QString host = url.host().toLower();
    const QString site = QUrl(QString::fromStdString(BuildInfo::website())).host().toLower();
    if (!url.isValid() || (host != site && host != "127.0.0.1" && host != "localhost")) return link;
    QUrlQuery query(url);
    // Without this, a link that already has from=1.0 would end up with two.
    query.removeAllQueryItems("from");
    query.addQueryItem("from", QString::fromStdString(version));
    QUrl rebuilt(url);
    rebuilt.setQuery(query);
    return rebuilt.isValid() ? rebuilt.toString(QUrl::FullyEncoded).toStdString() : link;
}

std::string UpdateDownload::forBrowser(const std::optional<std::string>& link,
                                       const std::string& version) {
    if (!link || !allowedAddress(*link)) return BuildInfo::website();
    return url(*link, version);
}

}  // namespace pathwright::kit
