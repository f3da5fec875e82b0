// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/gpx_editor.h"

#include <QByteArray>

#include "bridge/bridge.h"
#include "gpx/gpx_reader.h"

namespace pathwright::kit {
namespace {

// Sends GPX bytes and a command to the shared code and turns its JSON answer into new file bytes
// or a GPXFailure. Each public function goes through edit(), which deals with a failed call and
// with a failure named in the answer, so what follows only looks for its payload: the single
// `data` for a rename or removal, the `files` list for a split. Payloads arrive as Base64 text and
// pass through bytesOf(). The results are handed back in memory; nothing here writes to disk.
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
    // Every field is optional because commands fill different ones; the function that sent the
    // command checks for the one it needs.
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

GPXResult<Edited> edit(std::string_view command, const Bridge::Arguments& arguments,
                       std::span<const std::uint8_t> file) {
    auto answer = Bridge::tryCall<Edited>(command, arguments, file);
    // Failure has two layers: the call itself, then a refusal inside an answer that decoded well.
    // A named failure wins over any data that came beside it.
    if (!answer) return GPXFailure::of(answer.error());
    if (answer->failure) return GPXFailure::answered(answer->failure, answer->message);
    return std::move(answer).value();
}

const GPXFailure noFileBack = GPXFailure::unreadable("the shared code gave no file back");

// Gives none both for absent text and for malformed Base64. The abort option matters: by default
// Qt skips characters it cannot decode, which would yield silently damaged bytes.
std::optional<Bytes> bytesOf(const std::optional<std::string>& base64) {
    if (!base64) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(*base64),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return Bytes(decoded.decoded.begin(), decoded.decoded.end());
}

GPXResult<Bytes> editedFile(GPXResult<Edited> edited) {
    if (!edited) return std::move(edited).error();
    auto bytes = bytesOf(edited->data);
    if (!bytes) return noFileBack;
    return std::move(*bytes);
}

const char* raw(ItemKind kind) { return kind == ItemKind::route ? "rte" : "trk"; }

}  // namespace

GPXResult<Bytes> rename(std::span<const std::uint8_t> file, ItemKind kind, std::uint64_t index,
                        const std::string& name) {
    return editedFile(edit("editor.rename",
                           {{"kind", Bridge::value(raw(kind))},
                            {"index", Bridge::value(index)},
                            {"name", Bridge::value(name)}},
                           file));
}

GPXResult<Bytes> remove(std::span<const std::uint8_t> file, ItemKind kind, std::uint64_t index) {
    return editedFile(edit("editor.remove",
                           {{"kind", Bridge::value(raw(kind))}, {"index", Bridge::value(index)}},
                           file));
}

GPXResult<std::vector<std::pair<std::string, Bytes>>> tracksAsFiles(
    std::span<const std::uint8_t> file) {
    auto edited = edit("editor.tracksAsFiles", {}, file);
    if (!edited) return std::move(edited).error();
    // A missing list is a failure, while an empty list passes and gives an empty result.
    if (!edited->files) return noFileBack;
    std::vector<std::pair<std::string, Bytes>> out;
    for (auto& f : *edited->files) {
        auto bytes = bytesOf(f.data);
        // One file that does not decode fails the whole answer, so a caller never mistakes part of
        // the tracks for all of them.
        if (!bytes) return noFileBack;
        out.emplace_back(std::move(f.name), std::move(*bytes));
    }
    return out;
}

GPXResult<std::vector<Bytes>> outings(std::span<const std::uint8_t> file, double gap) {
    auto edited = edit("editor.outings", {{"gap", Bridge::value(gap)}}, file);
    if (!edited) return std::move(edited).error();
    if (!edited->files) return noFileBack;
    std::vector<Bytes> out;
    // Keeps the order of the answer but drops the names; as in tracksAsFiles(), one bad entry
    // fails everything.
    for (auto& f : *edited->files) {
        auto bytes = bytesOf(f.data);
        if (!bytes) return noFileBack;
        out.push_back(std::move(*bytes));
    }
    return out;
}

}  // namespace GPXEditor
}  // namespace pathwright::kit
