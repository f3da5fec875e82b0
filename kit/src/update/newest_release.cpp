// SPDX-License-Identifier: GPL-3.0-or-later
#include <QUrl>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "log/build_info.h"
#include "update/http_get.h"
#include "update/version_number.h"

#ifndef PW_WEBSITE
#define PW_WEBSITE "https://pathwright.app"
#endif

namespace pathwright::kit {

std::string CheckError::description() const {
    switch (kind) {
        case Kind::transfer:
            return text;
        case Kind::status:
            return address + " answered HTTP " + std::to_string(status);
        case Kind::unreadable:
            return address + " is not the JSON expected; it starts \"" + text + "\"";
        case Kind::noLinuxVersion:
            return address + " names no Linux version";
    }
    return text;
}

base::Result<Release, CheckError> decodeVersionFile(std::string_view body,
                                                    const std::string& address) {
    const auto unreadable = [&] {
        return CheckError{CheckError::Kind::unreadable, address, 200,
                          base::utf8::lenient(body.substr(0, 80))};
    };
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return unreadable();
    const auto record = json.find("linux");
    if (record == json.end() || record->is_null())
        return CheckError{CheckError::Kind::noLinuxVersion, address, 200, {}};
    if (!record->is_object()) return unreadable();
    const auto text = [&](const char* key) -> std::optional<std::optional<std::string>> {
        const auto found = record->find(key);
        if (found == record->end() || found->is_null()) return std::optional<std::string>();
        if (!found->is_string()) return std::nullopt;
        return std::optional<std::string>(found->get<std::string>());
    };
    const auto version = record->find("version");
    if (version == record->end() || !version->is_string()) return unreadable();
    const auto date = text("date");
    const auto url = text("url");
    if (!date || !url) return unreadable();
    Release release{version->get<std::string>(), *date, *url};
    if (VersionNumber::parts(release.version).empty())
        return CheckError{CheckError::Kind::noLinuxVersion, address, 200, {}};
    return release;
}

std::string BuildInfo::website() { return PW_WEBSITE; }

std::string BuildInfo::versionUrl() {
    if (const char* set = std::getenv("PATHWRIGHT_VERSION_URL")) {
        const QUrl url(QString::fromUtf8(set), QUrl::StrictMode);
        if (*set != '\0' && url.isValid() && !url.scheme().isEmpty())
            return url.toString().toStdString();
    }
    return website() + "/version.json";
}

base::Result<Release, CheckError> BuildInfo::fetchNewestRelease(std::chrono::milliseconds timeout) {
    const std::string address = versionUrl();
    HttpRequest request;
    request.url = address;
    request.timeout = timeout;
    // A version file is a few lines; anything near this is not one.
    request.maxBytes = 1 << 20;
    const HttpAnswer answer = httpGet(request);
    if (answer.error)
        return CheckError{CheckError::Kind::transfer, address, answer.status, *answer.error};
    if (answer.status != 200)
        return CheckError{CheckError::Kind::status, address, answer.status, {}};

    return decodeVersionFile(answer.body, address);
}

}  // namespace pathwright::kit
