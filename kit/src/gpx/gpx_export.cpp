// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/gpx_export.h"

#include <QByteArray>

#include "bridge/bridge.h"
#include "bridge/shared_code_log.h"

namespace pathwright::kit {
namespace {

// Asks the shared code for the save box's words, for a file name, and to do the saving itself,
// passing the items and the target path over the bridge. Exceptions from these bridge calls are
// logged and replaced by something the caller can show: fixed words, a plain file name or a Failed
// sentence. The small answer types exist only to be decoded and then unpacked into the public
// ones.
struct WordsAnswer {
    GPXExport::Words words;
};
struct SaveAnswer {
    std::optional<std::vector<std::string>> files;
    std::optional<std::string> title, text, failed;
};
struct ItemArgument {
    // Borrowed, not owned: it spares a copy of the item's bytes, and the item must outlive the
    // encoding. save() encodes within the same expression, so this holds.
    const GPXExport::Item* item;
};

const char* nameOf(GPXExport::What what) {
    switch (what) {
        case GPXExport::What::tracks:
            return "tracks";
        case GPXExport::What::gpsFiles:
            return "gpsFiles";
        case GPXExport::What::tripDays:
            return "tripDays";
        case GPXExport::What::places:
            return "places";
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new enumerator is left out.
    return "tracks";
}

}  // namespace

template <>
struct Codec<WordsAnswer> {
    static WordsAnswer decode(const Json& value) {
        const Json& o = fields::object(value, "Words");
        return {{fields::required<std::string>(o, "title"),
                 fields::required<std::string>(o, "each"),
                 fields::required<std::string>(o, "note")}};
    }
};

template <>
struct Codec<SaveAnswer> {
    static SaveAnswer decode(const Json& value) {
        const Json& o = fields::object(value, "Answer");
        return {fields::optional<std::vector<std::string>>(o, "files"),
                fields::optional<std::string>(o, "title"), fields::optional<std::string>(o, "text"),
                fields::optional<std::string>(o, "failed")};
    }
};

template <>
struct Codec<ItemArgument> {
    // JSON strings cannot carry arbitrary bytes, so the data travels as Base64, which turns every
    // 3 bytes into 4 characters: a 3,000,000 byte file becomes 4,000,000 characters.
    static Json encode(const ItemArgument& a) {
        const QByteArray bytes(reinterpret_cast<const char*>(a.item->data.data()),
                               static_cast<qsizetype>(a.item->data.size()));
        return Json{{"name", a.item->name}, {"data", bytes.toBase64().toStdString()}};
    }
};

namespace GPXExport {

Words words(What what, std::uint64_t count, bool oneFile) {
    try {
        return Bridge::call<WordsAnswer>("gpx.saveWords", {{"what", Bridge::value(nameOf(what))},
                                                           {"count", Bridge::value(count)},
                                                           {"oneFile", Bridge::value(oneFile)}})
            .words;
    } catch (const std::exception& e) {
        // The words are only labels, so a failure is logged and the box still gets usable ones.
        SharedCodeLog::failed("gpx.saveWords", e);
        return {"SAVE AS GPX", "A FILE EACH", ""};
    }
}

Outcome save(What what, const std::vector<Item>& items, bool oneFile,
             const std::filesystem::path& to, const std::string& folderLabel) {
    Json list = Json::array();
    // The entries follow the order of `items`, and all of them go over in a single call.
    for (const Item& item : items) list.push_back(Codec<ItemArgument>::encode({&item}));
    SaveAnswer answer;
    try {
        answer =
            Bridge::call<SaveAnswer>("gpx.save", {{"what", Bridge::value(nameOf(what))},
                                                  {"items", std::optional<Json>(std::move(list))},
                                                  {"oneFile", Bridge::value(oneFile)},
                                                  {"folderLabel", Bridge::value(folderLabel)},
                                                  {"target", Bridge::value(to.string())}});
    } catch (const std::exception& e) {
        SharedCodeLog::failed("gpx.save", e);
        return Failed{"The files could not be saved: " + SharedCodeLog::message(e) +
                      ". Nothing was saved."};
    }
    // A refusal reported in the answer is checked before anything else, so files or texts beside
    // it are ignored.
    if (answer.failed) return Failed{*answer.failed};
    Saved saved;
    // An absent list counts as an empty one; the paths are taken from the answer, not worked out
    // from `to`.
    for (const auto& path : answer.files.value_or(std::vector<std::string>{}))
        saved.files.emplace_back(path);
    saved.title = answer.title.value_or("SAVED");
    saved.text = answer.text.value_or("");
    return saved;
}

std::string fileName(const std::string& name) {
    try {
        return Bridge::call<std::string>("gpx.fileName", {{"name", Bridge::value(name)}});
    } catch (const std::exception& e) {
        SharedCodeLog::failed("gpx.fileName", e);
        // The fallback appends the ending and changes nothing else: "Day 1" becomes "Day 1.gpx".
        return name + ".gpx";
    }
}

}  // namespace GPXExport
}  // namespace pathwright::kit
