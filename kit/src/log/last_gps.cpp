// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/last_gps.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

#include "log/app_log.h"
#include "support/settings.h"

namespace pathwright::kit {
namespace {

// Keeps a record of the GPS last seen in the settings and words it for display. save fills a
// LastGPS from a DeviceIdentity and stores what toJson makes of it; load hands the stored value to
// fromJson, which gives nothing when the model or a usable date is missing. toJson and fromJson
// must keep the same key names and the same reference date, or records saved by earlier runs no
// longer read back correctly.
constexpr const char* lastGpsKey = "lastGPSSeen";
// The stored date counts from 2001, the reference date of the form this record has always had.
constexpr double referenceSince1970 = 978307200.0;

std::optional<std::string> optionalText(const nlohmann::json& object, const char* name) {
    auto found = object.find(name);
    // A value of the wrong type counts as missing, so a numeric "unitID" loses that field but not
    // the record.
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

nlohmann::json LastGPS::toJson() const {
    using namespace std::chrono;
    double since1970 = duration<double>(seen.time_since_epoch()).count();
    // A time of 978307300 seconds since 1970 is stored as 100; fromJson adds the same constant
    // back.
    nlohmann::json out = {{"model", model}, {"seen", since1970 - referenceSince1970}};
    // Absent values are left out instead of stored as null, and come back from fromJson as empty
    // optionals.
    if (partNumber) out["partNumber"] = *partNumber;
    if (software) out["software"] = *software;
    if (unitID) out["unitID"] = *unitID;
    return out;
}

std::optional<LastGPS> LastGPS::fromJson(const nlohmann::json& stored) {
    if (!stored.is_object()) return std::nullopt;
    auto model = optionalText(stored, "model");
    auto seen = stored.find("seen");
    if (!model || seen == stored.end() || !seen->is_number()) return std::nullopt;
    double since1970 = seen->get<double>() + referenceSince1970;
    // Far outside any clock's range: not a date this record could hold.
    if (!std::isfinite(since1970) || std::fabs(since1970) > 1e11) return std::nullopt;
    LastGPS gps;
    gps.model = *model;
    gps.partNumber = optionalText(stored, "partNumber");
    gps.software = optionalText(stored, "software");
    gps.unitID = optionalText(stored, "unitID");
    gps.seen = SystemTime(
        std::chrono::duration_cast<SystemTime::duration>(std::chrono::duration<double>(since1970)));
    return gps;
}

std::optional<LastGPS> LastGPS::load() {
    auto stored = Settings::shared().value<nlohmann::json>(lastGpsKey);
    if (!stored) return std::nullopt;
    return fromJson(*stored);
}

void LastGPS::save(const DeviceIdentity& identity) {
    LastGPS gps;
    gps.model = identity.displayName();
    // Without this part of the identity the three optionals stay empty, and text() then leaves
    // them out.
    if (identity.garmin) {
        gps.partNumber = identity.garmin->partNumber;
        gps.software = identity.garmin->softwareText();
        gps.unitID = identity.garmin->unitID;
    }
    gps.seen = std::chrono::system_clock::now();
    Settings& settings = Settings::shared();
    // save returns nothing, so a failure shows only in the log and the caller carries on.
    if (!settings.set(lastGpsKey, gps.toJson()))
        AppLog::error("could not keep the last GPS seen (" + gps.model +
                      "): " + settings.lastProblem().value_or("the settings could not be saved"));
}

std::string LastGPS::text() const {
    std::string out = model;
    if (partNumber) out += " · part " + *partNumber;
    if (software) out += " · software " + *software;
    if (unitID) out += " · unit ID " + *unitID;
    auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(seen.time_since_epoch()).count();
    // The milliseconds count from the epoch in UTC, so the same record reads differently after a
    // change of time zone.
    QDateTime when = QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime();
    // A default QLocale supplies the month's name in the program's current locale; UTF-8 matches
    // the rest of the string.
    QByteArray date = QLocale().toString(when, QStringLiteral("d MMM yyyy HH:mm")).toUtf8();
    out += " · seen " + std::string(date.constData(), static_cast<size_t>(date.size()));
    return out;
}

}  // namespace pathwright::kit
