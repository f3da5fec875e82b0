// SPDX-License-Identifier: GPL-3.0-or-later
#include <QUrl>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "log/build_info.h"
#include "support/settings.h"
#include "update/http_get.h"
#include "update/update_check.h"
#include "update/version_number.h"

#ifndef PW_WEBSITE
// Finds the newest Linux release: it picks the address of the version file, fetches the file into
// memory under a size limit and two time limits, and decodes its JSON into a Release. Failures
// come back as a CheckError whose kind tells a failed transfer, a wrong HTTP status and an
// unusable body apart. The fetch hands a body to the decoder only after a 200 answer, which is why
// the decoder writes that status into its own errors. The https rule is not applied to the chosen
// address here but in httpGet.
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
        case Kind::tooLong:
            return address + " names a Linux " + text + "; that is too long to be one";
    }
    return text;
}

base::Result<Release, CheckError> decodeVersionFile(std::string_view body,
                                                    const std::string& address) {
    // A cut at 80 bytes can fall inside a multi-byte character, so the piece goes through the
    // lenient conversion before it becomes part of a log sentence.
    const auto unreadable = [&] {
        return CheckError{CheckError::Kind::unreadable, address, 200,
                          base::utf8::lenient(body.substr(0, 80))};
    };
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return unreadable();
    const auto record = json.find("linux");
    // A file without a Linux record is well formed and just has no release for us; a record of the
    // wrong type counts as unreadable instead.
    if (record == json.end() || record->is_null())
        return CheckError{CheckError::Kind::noLinuxVersion, address, 200, {}};
    if (!record->is_object()) return unreadable();
    // The outer optional is empty for a value of the wrong type, the inner one for a missing or
    // null key. So a release without a date passes, while a date given as a number makes the file
    // unreadable.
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
    // A record's texts reach the log and the window: an overlong one is refused whole.
    const auto tooLong = [&](const char* field, const std::optional<std::string>& value,
                             std::size_t most) -> std::optional<CheckError> {
        if (!value || value->size() <= most) return std::nullopt;
        return CheckError{CheckError::Kind::tooLong, address, 200,
                          std::string(field) + " of " + std::to_string(value->size()) + " bytes"};
    };
    const std::string versionText = version->get<std::string>();
    // A version of 64 bytes passes; one of 65 gives the sentence "names a Linux version of 65
    // bytes; that is too long to be one".
    if (auto refused = tooLong("version", versionText, versionTextBytes)) return *refused;
    if (auto refused = tooLong("date", *date, versionTextBytes)) return *refused;
    if (auto refused = tooLong("link", *url, releaseLinkBytes)) return *refused;
    Release release{versionText, *date, *url};
    if (VersionNumber::parts(release.version).empty())
        return CheckError{CheckError::Kind::noLinuxVersion, address, 200, {}};
    return release;
}

std::string BuildInfo::website() { return PW_WEBSITE; }

namespace {

// A text that is empty, has no scheme or fails strict parsing gives nothing, so versionUrl goes on
// to its next source instead of failing.
std::optional<std::string> address(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (text.empty() || !url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    return url.toString().toStdString();
}

}  // namespace

std::string BuildInfo::versionUrl() {
    if (const char* set = std::getenv("PATHWRIGHT_VERSION_URL"))
        if (auto url = address(set)) return *url;
    if (auto set = Settings::shared().value<std::string>(UpdateCheck::addressKey))
        if (auto url = address(*set)) return *url;
    return website() + "/version.json";
}

base::Result<Release, CheckError> BuildInfo::fetchNewestRelease(
    std::chrono::milliseconds timeout, std::chrono::milliseconds deadline) {
    const std::string address = versionUrl();
    HttpRequest request;
    request.url = address;
    request.timeout = timeout;
    // The idle limit alone lets a server that sends a byte now and then hold the check for ever.
    request.deadline = deadline;
    request.maxBytes = versionFileBytes;
    const HttpAnswer answer = httpGet(request);
    // The error is looked at first: a transfer without an HTTP answer has status 0 and would
    // otherwise be reported as a wrong status.
    if (answer.error)
        return CheckError{CheckError::Kind::transfer, address, answer.status, *answer.error};
    if (answer.status != 200)
        return CheckError{CheckError::Kind::status, address, answer.status, {}};

    return decodeVersionFile(answer.body, address);
}

}  // namespace pathwright::kit
