#include "service/watch_files.h"

#include <QByteArray>

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"

namespace pathwright::kit::WatchFiles {
namespace {

std::optional<std::vector<std::uint8_t>> fromBase64(const std::string& text) {
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::vector<std::uint8_t>(decoded.decoded.begin(), decoded.decoded.end());
}

template <class Call>
Json logged(const char* command, Call call) {
    try {
        return call();
    } catch (const std::exception& error) {
        SharedCodeLog::failed(command, error);
        throw;
    }
}

std::optional<std::vector<std::uint8_t>> gpxOf(const Json& answer) {
    const auto gpx = answer.find("gpx");
    if (gpx == answer.end() || gpx->is_null()) return std::nullopt;
    if (!gpx->is_string()) throw DecodingError("gpx: expected a string, found " + gpx->dump());
    return fromBase64(gpx->get<std::string>());
}

}  // namespace

Course course(const std::string& name, const std::vector<Coordinate>& line) {
    Json pairs = Json::array();
    for (const auto& point : line) pairs.push_back(Json::array({point.lat, point.lon}));
    const Json answer = logged("fit.course", [&] {
        Json got = Bridge::call<Json>("fit.course", {{"name", Json(name)}, {"line", pairs}});
        if (!got.is_object() || !got["data"].is_string() || !got["fileName"].is_string() ||
            !got["points"].is_number_unsigned())
            throw DecodingError("the course answer lacks data, fileName or points: " + got.dump());
        return got;
    });
    auto data = fromBase64(answer["data"].get<std::string>());
    if (!data) throw BridgeError("the shared code gave no course file back");
    return Course{std::move(*data), answer["fileName"].get<std::string>(),
                  answer["points"].get<std::uint64_t>()};
}

std::optional<std::vector<std::uint8_t>> courseGPX(std::span<const std::uint8_t> fit) {
    const Json answer = logged("fit.courseGPX", [&] {
        Json got = Bridge::call<Json>("fit.courseGPX", {}, fit);
        gpxOf(got);
        return got;
    });
    return gpxOf(answer);
}

std::optional<std::vector<std::uint8_t>> activityGPX(std::span<const std::uint8_t> fit,
                                                     const std::string& creator) {
    const Json answer = logged("fit.activity", [&] {
        Json got = Bridge::call<Json>("fit.activity", {{"creator", Json(creator)}}, fit);
        gpxOf(got);
        return got;
    });
    return gpxOf(answer);
}

}  // namespace pathwright::kit::WatchFiles
