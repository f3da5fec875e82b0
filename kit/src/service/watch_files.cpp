// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/watch_files.h"

#include <QByteArray>

namespace pathwright::kit::WatchFiles {
namespace {

// Converts between lines, FIT files and GPX by calling the shared code over the bridge. Arguments
// travel as JSON and a FIT input as raw bytes; files come back as base64 inside a JSON answer,
// which each call's lambda decodes. A course must come back with its data, whereas the two GPX
// conversions may answer with nothing. Decoding is strict: one invalid character rejects the whole
// text instead of being skipped.
std::optional<std::vector<std::uint8_t>> fromBase64(const std::string& text) {
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::vector<std::uint8_t>(decoded.decoded.begin(), decoded.decoded.end());
}

// A missing or null "gpx" means there is no GPX to give, and text that is not valid base64 gives
// nothing as well. Another JSON type breaks the expected format and throws.
std::optional<std::vector<std::uint8_t>> gpxOf(const Json& answer) {
    const auto gpx = answer.find("gpx");
    if (gpx == answer.end() || gpx->is_null()) return std::nullopt;
    if (!gpx->is_string()) throw DecodingError("gpx: expected a string, found " + gpx->dump());
    return fromBase64(gpx->get<std::string>());
}

}  // namespace

CoreResult<Course> course(const std::string& name, const std::vector<Coordinate>& line) {
    Json pairs = Json::array();
    // Each point is sent as a pair with the latitude first.
    for (const auto& point : line) pairs.push_back(Json::array({point.lat, point.lon}));
    return Bridge::tryCall<Course>(
        "fit.course", {{"name", Json(name)}, {"line", pairs}}, {}, [](const std::string& text) {
            Json got = Bridge::decode<Json>(text);
            // The object test must come first, because indexing another JSON type by key can
            // throw. Indexing a missing key adds a null, which then fails its type test, so absent
            // fields are refused too, as is a negative or fractional point count.
            if (!got.is_object() || !got["data"].is_string() || !got["fileName"].is_string() ||
                !got["points"].is_number_unsigned())
                throw DecodingError("the course answer lacks data, fileName or points: " +
                                    got.dump());
            auto data = fromBase64(got["data"].get<std::string>());
            if (!data) throw DecodingError("the shared code gave no course file back");
            return Course{std::move(*data), got["fileName"].get<std::string>(),
                          got["points"].get<std::uint64_t>()};
        });
}

CoreResult<std::optional<std::vector<std::uint8_t>>> courseGPX(std::span<const std::uint8_t> fit) {
    return Bridge::tryCall<std::optional<std::vector<std::uint8_t>>>(
        "fit.courseGPX", {}, fit,
        [](const std::string& text) { return gpxOf(Bridge::decode<Json>(text)); });
}

CoreResult<std::optional<std::vector<std::uint8_t>>> activityGPX(std::span<const std::uint8_t> fit,
                                                                 const std::string& creator) {
    return Bridge::tryCall<std::optional<std::vector<std::uint8_t>>>(
        "fit.activity", {{"creator", Json(creator)}}, fit,
        [](const std::string& text) { return gpxOf(Bridge::decode<Json>(text)); });
}

}  // namespace pathwright::kit::WatchFiles
