#include "gpx/gpx_editor.h"

#include <QByteArray>

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"
#include "gpx/gpx_reader.h"

namespace pathwright::kit {
namespace {

struct EditedFile {
    std::string name;
    std::string data;
};
struct Edited {
    std::optional<std::string> data;
    std::optional<std::vector<EditedFile>> files;
    std::optional<std::string> failure, message;
};

}  // namespace

template <>
struct Codec<EditedFile> {
    static EditedFile decode(const Json& value) {
        const Json& o = fields::object(value, "File");
        return {fields::required<std::string>(o, "name"), fields::required<std::string>(o, "data")};
    }
};

template <>
struct Codec<Edited> {
    static Edited decode(const Json& value) {
        const Json& o = fields::object(value, "Edited");
        return {fields::optional<std::string>(o, "data"),
                fields::optional<std::vector<EditedFile>>(o, "files"),
                fields::optional<std::string>(o, "failure"),
                fields::optional<std::string>(o, "message")};
    }
};

namespace GPXEditor {
namespace {

Edited edit(std::string_view command, const Bridge::Arguments& arguments,
            std::span<const std::uint8_t> file) {
    Edited answer;
    try {
        answer = Bridge::call<Edited>(command, arguments, file);
    } catch (const std::exception& e) {
        SharedCodeLog::failed(command, e);
        throw;
    }
    if (!answer.failure) return answer;
    throwGPXFailure(answer.failure, answer.message);
}

Bytes bytesOf(const std::optional<std::string>& base64) {
    if (!base64) throw BridgeError("the shared code gave no file back");
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(*base64),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw BridgeError("the shared code gave no file back");
    return Bytes(decoded.decoded.begin(), decoded.decoded.end());
}

const char* raw(ItemKind kind) { return kind == ItemKind::route ? "rte" : "trk"; }

}  // namespace

Bytes rename(std::span<const std::uint8_t> file, ItemKind kind, std::uint64_t index,
             const std::string& name) {
    return bytesOf(edit("editor.rename",
                        {{"kind", Bridge::value(raw(kind))},
                         {"index", Bridge::value(index)},
                         {"name", Bridge::value(name)}},
                        file)
                       .data);
}

Bytes remove(std::span<const std::uint8_t> file, ItemKind kind, std::uint64_t index) {
    return bytesOf(edit("editor.remove",
                        {{"kind", Bridge::value(raw(kind))}, {"index", Bridge::value(index)}}, file)
                       .data);
}

std::vector<std::pair<std::string, Bytes>> tracksAsFiles(std::span<const std::uint8_t> file) {
    std::vector<std::pair<std::string, Bytes>> out;
    for (auto& f :
         edit("editor.tracksAsFiles", {}, file).files.value_or(std::vector<EditedFile>{})) {
        out.emplace_back(std::move(f.name), bytesOf(f.data));
    }
    return out;
}

std::vector<Bytes> outings(std::span<const std::uint8_t> file, double gap) {
    std::vector<Bytes> out;
    for (auto& f : edit("editor.outings", {{"gap", Bridge::value(gap)}}, file)
                       .files.value_or(std::vector<EditedFile>{})) {
        out.push_back(bytesOf(f.data));
    }
    return out;
}

}  // namespace GPXEditor
}  // namespace pathwright::kit
