// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/editor_commands.h"

#include "call/base64.h"
#include "export/gpx_editor.h"
#include "export/gpx_export.h"

namespace pathwright::bridge::editor {
namespace {

namespace ed = core::gpx_editor;
namespace ex = core::gpx_export;
using call::Failure;
using call::Json;
template <class T>
using Read = call::Read<T>;

// Dereferences the optional unchecked, so each handler tests request.file() before calling this.
// The view borrows the caller's bytes and copies nothing.
std::string_view bytesOf(const call::File& file) {
    return {reinterpret_cast<const char*>(file->data()), file->size()};
}

std::string base64(std::string_view bytes) {
    return call::base64({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// An unknown kind fails with the rejected word itself: "foo" gives "kind: foo", in the same shape
// as the failures of the typed reads.
Read<ed::ItemKind> kind(const call::Request& request) {
    const auto text = request.text("kind");
    if (!text) return text.failure();
    if (const auto found = ed::kindNamed(*text)) return *found;
    return Failure{"kind: " + *text};
}

// Shared end of rename and remove: the whole edited file goes back as base64, which lets bytes of
// any value travel in a JSON string, and a GPX error becomes the command's failure.
call::Answer dataAnswer(const ed::Edited<std::string>& edited) {
    if (const auto* error = std::get_if<core::gpx_read::GpxError>(&edited))
        return core::routes::failure(*error);
    return Json{{"data", base64(std::get<std::string>(edited))}};
}

Read<ex::What> what(const call::Request& request) {
    const auto text = request.text("what");
    if (!text) return text.failure();
    if (const auto found = ex::whatNamed(*text)) return *found;
    return Failure{"no such thing to save: " + *text};
}

// One item as it arrives: data is still base64 text here, and save decodes it into an ex::Item.
struct ItemText {
    std::string name;
    std::string data;
};

Read<ItemText> readItem(const Json& value) {
    using core::model::Field;
    using core::model::Presence;
    // Built once and shared by all calls, which works because the readers capture nothing and
    // write only to the ItemText passed in.
    static const std::array<Field<ItemText>, 2> fields{{
        {"name", Presence::required,
         [](const Json& v, ItemText& into) {
             return core::model::store(core::model::readText(v), into.name);
         }},
        {"data", Presence::required,
         [](const Json& v, ItemText& into) {
             return core::model::store(core::model::readText(v), into.data);
         }},
    }};
    return core::model::readRecord(value, "Item", fields);
}

}  // namespace

// Arguments are read one by one and the first bad one ends the command, so the edit starts only
// when all are good. The index is not compared with the file here; it goes to the core as given.
call::Answer rename(const call::Request& request) {
    if (!request.file()) return Failure{"no file given"};
    const auto k = kind(request);
    if (!k) return k.failure();
    const auto index = request.count("index");
    if (!index) return index.failure();
    const auto name = request.text("name");
    if (!name) return name.failure();
    return dataAnswer(ed::rename(bytesOf(request.file()), *k, *index, *name));
}

call::Answer remove(const call::Request& request) {
    if (!request.file()) return Failure{"no file given"};
    const auto k = kind(request);
    if (!k) return k.failure();
    const auto index = request.count("index");
    if (!index) return index.failure();
    return dataAnswer(ed::remove(bytesOf(request.file()), *k, *index));
}

call::Answer tracksAsFiles(const call::Request& request) {
    if (!request.file()) return Failure{"no file given"};
    const auto files = ed::tracksAsFiles(bytesOf(request.file()));
    if (const auto* error = std::get_if<core::gpx_read::GpxError>(&files))
        return core::routes::failure(*error);
    // Starts as an empty array, since a default Json would print as null when there are no tracks.
    Json list = Json::array();
    for (const auto& f : std::get<std::vector<ed::TrackFile>>(files)) {
        list.push_back(Json{{"name", f.name}, {"data", base64(f.data)}});
    }
    return Json{{"files", std::move(list)}};
}

// Prints the outings answer while the core cuts the files. The calls must come in order: for each
// file fileBegin, its pieces, then fileEnd; after the last file, take once. Any other order leaves
// broken JSON.
class OutingsAnswer final : public ed::OutingSink {
  public:
    // Base64 turns 3 bytes into 4 characters, so a source of 3,000,000 bytes reserves 4,000,064
    // and the text seldom has to move as it grows.
    explicit OutingsAnswer(std::size_t source) {
        // The outings hold about the source's bytes, and base64 needs no escapes.
        out_.reserve(source / 3 * 4 + 64);
        out_.append("{\"files\":[");
    }

    // The counter puts a comma before each file but the first. A size of 302 reserves 432 more:
    // the full base64 takes 404 and the JSON around it 21, so the 32 spare characters cover the
    // last partial group too.
    void fileBegin(std::size_t size) override {
        if (files_++ > 0) out_.push_back(',');
        out_.reserve(out_.size() + size / 3 * 4 + 32);
        out_.append("{\"data\":\"");
    }
    // Goes through the appender straight into out_, so nothing else may be written there until
    // fileEnd.
    void piece(std::string_view text) override {
        data_.append({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
    void fileEnd() override {
        // Must run before the closing quote is added, so that whatever the appender still has to
        // write lands inside the string.
        data_.finish();
        out_.append("\",\"name\":\"\"}");
    }

    // Closes the list and moves the text out, so the object is spent afterwards. The explicit move
    // matters: returning a member by name would copy many megabytes.
    std::string take() {
        out_.append("]}");
        return std::move(out_);
    }

  private:
    std::string out_;
    // Has to stay below out_: members are built in declaration order and this one is built on
    // out_.
    call::Base64Appender data_{out_};
    std::size_t files_ = 0;
};

call::Answer outings(const call::Request& request) {
    if (!request.file()) return Failure{"no file given"};
    const auto gap = request.number("gap");
    if (!gap) return gap.failure();
    // Printed as the tree {"files": [{"data", "name"}]} prints, without the tree, and each file
    // goes into base64 as it is cut: the files of a long recording come to tens of megabytes.
    const auto bytes = bytesOf(request.file());
    OutingsAnswer answer(bytes.size());
    // On an error the text printed so far is dropped with the sink, so a partial list never
    // reaches the caller.
    if (const auto error = ed::outings(bytes, *gap, answer)) return core::routes::failure(*error);
    std::string out = answer.take();
    return call::PrintedJson{std::move(out)};
}

call::Answer saveWords(const call::Request& request) {
    const auto w = what(request);
    if (!w) return w.failure();
    const auto count = request.count("count");
    if (!count) return count.failure();
    const auto oneFile = request.flag("oneFile");
    if (!oneFile) return oneFile.failure();
    const ex::Words words = ex::words(*w, *count, *oneFile);
    return Json{{"title", words.title}, {"each", words.each}, {"note", words.note}};
}

call::Answer save(const call::Request& request) {
    const auto w = what(request);
    if (!w) return w.failure();
    const auto listed = request.list("items", &readItem);
    if (!listed) return listed.failure();
    std::vector<ex::Item> items;
    items.reserve(listed->size());
    for (const auto& item : *listed) {
        // Everything is decoded before ex::save runs, so one item with bad base64 ends the command
        // with nothing saved. A non-empty error text is what marks the failure.
        auto decoded = call::unbase64(item.data);
        if (!decoded.error.empty()) return Failure{std::move(decoded.error)};
        items.push_back({item.name, std::move(decoded.bytes)});
    }
    const auto oneFile = request.flag("oneFile");
    if (!oneFile) return oneFile.failure();
    const auto folderLabel = request.text("folderLabel");
    if (!folderLabel) return folderLabel.failure();
    const auto target = request.text("target");
    if (!target) return target.failure();
    const auto result = ex::save(*w, items, *oneFile, *target, *folderLabel);
    // A save that fails is still a successful call, answered as {"failed": sentence}; only bad
    // arguments give a Failure. Callers must look for that key before reading files, title and
    // text.
    if (const auto* failed = std::get_if<ex::Failed>(&result))
        return Json{{"failed", failed->sentence}};
    const auto& saved = std::get<ex::Saved>(result);
    return Json{{"files", saved.files}, {"title", saved.title}, {"text", saved.text}};
}

// Holds the handlers that take a GPX file as bytes; each of them refuses a call without one.
call::Table commands() {
    static constexpr call::Command names[] = {
        {"editor.rename", rename},
        {"editor.remove", remove},
        {"editor.tracksAsFiles", tracksAsFiles},
        {"editor.outings", outings},
    };
    return {"editor.", call::Step::routes, names};
}

call::Table saveCommands() {
    static constexpr call::Command names[] = {
        {"gpx.save", save},
        {"gpx.saveWords", saveWords},
    };
    // The prefix is a whole command name, so it covers gpx.save and gpx.saveWords but not names
    // such as gpx.read. A save command named otherwise would not fit this table.
    return {"gpx.save", call::Step::own, names};
}

}  // namespace pathwright::bridge::editor
