#include "gpx/gpx_reader.h"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"
#include "gpx/gpx_answer.h"
#include "support/file_read.h"

namespace pathwright::kit {
using Read = GPXReadAnswer;

template <>
struct Codec<Read> {
    static Read decode(const Json& value) {
        const Json& o = fields::object(value, "Read");
        return {fields::optional<GPXFile>(o, "file"), fields::optional<std::string>(o, "failure"),
                fields::optional<std::string>(o, "message")};
    }
};

struct CountsAnswer {
    std::optional<GPXCounts> file;
    std::optional<std::string> failure;
    std::optional<std::string> message;
};

template <>
struct Codec<GPXCounts> {
    static GPXCounts decode(const Json& value) {
        const Json& o = fields::object(value, "Counts");
        return {fields::required<std::size_t>(o, "routes"),
                fields::required<std::size_t>(o, "tracks"),
                fields::required<std::size_t>(o, "waypoints")};
    }
};

template <>
struct Codec<CountsAnswer> {
    static CountsAnswer decode(const Json& value) {
        const Json& o = fields::object(value, "Counts");
        return {fields::optional<GPXCounts>(o, "file"), fields::optional<std::string>(o, "failure"),
                fields::optional<std::string>(o, "message")};
    }
};

const char* GPXError::what() const noexcept {
    return kind_ == Kind::notGPX ? "This file is not a GPX file."
                                 : "That route is no longer in the file.";
}

namespace GPXReader {

GPXFile read(const std::filesystem::path& path) {
    const FileRead file = readWholeFile(path);
    if (!file)
        throw std::filesystem::filesystem_error(file.failure == FileRead::Failure::open
                                                    ? "cannot open the file"
                                                    : "cannot read the file",
                                                path, file.error);
    return read(file.bytes);
}

GPXFile read(std::span<const std::uint8_t> data) {
    Read answer;
    try {
        const std::string text = Bridge::callText("gpx.read", {}, data);
        // A track log's answer is read without a tree; one it does not expect goes through the
        // tree, which says what is wrong with it.
        auto fast = readGPXAnswer(text);
        answer = fast ? std::move(*fast) : Bridge::decode<Read>(text);
    } catch (const std::exception& e) {
        SharedCodeLog::failed("gpx.read", e);
        throw;
    }
    if (answer.file) return std::move(*answer.file);
    throwGPXFailure(answer.failure, answer.message);
}

GPXCounts counts(std::span<const std::uint8_t> data) {
    CountsAnswer answer;
    try {
        answer = Bridge::call<CountsAnswer>("gpx.counts", {}, data);
    } catch (const std::exception& e) {
        SharedCodeLog::failed("gpx.counts", e);
        throw;
    }
    if (answer.file) return *answer.file;
    throwGPXFailure(answer.failure, answer.message);
}

}  // namespace GPXReader

void throwGPXFailure(const std::optional<std::string>& failure,
                     const std::optional<std::string>& message) {
    if (failure == "notGPX") throw GPXError(GPXError::Kind::notGPX);
    if (failure == "itemNotFound") throw GPXError(GPXError::Kind::itemNotFound);
    throw BridgeError(message.value_or("The file could not be read."));
}
}  // namespace pathwright::kit
