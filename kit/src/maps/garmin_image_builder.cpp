// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/garmin_image_builder.h"

#include <QByteArray>

#include "base/utf8.h"
#include "bridge/bridge.h"
#include "bridge/logged_call.h"
#include "bridge/shared_code_log.h"
#include "maps/progress_call.h"
#include "pathwright.h"

namespace pathwright::kit {
namespace {

// The private answer of inspect and build.
struct Inspected {
    std::optional<GarminMapBundle> bundle;
    std::optional<GarminImage> image;
    MapFailure failure;
};

Inspected decodeInspected(const Json& value) {
    const Json& o = fields::object(value, "Inspected");
    Inspected read;
    read.bundle = fields::optional<GarminMapBundle>(o, "bundle");
    read.image = fields::optional<GarminImage>(o, "image");
    read.failure = {
        fields::optional<std::string>(o, "failure").value_or("other"),
        fields::optional<std::string>(o, "name"), fields::optional<std::int64_t>(o, "value"),
        fields::optional<std::uint64_t>(o, "bytes"), fields::optional<std::string>(o, "message")};
    return read;
}

// The context handed to the core during a build: the caller's closure, maybe none.
struct Box {
    const std::function<void(double)>* progress;
};

void reportProgress(void* context, double fraction) {
    const auto* box = static_cast<Box*>(context);
    if (box != nullptr && box->progress != nullptr && *box->progress) (*box->progress)(fraction);
}

std::string pathText(const std::filesystem::path& path) { return path.string(); }

GarminImageBuilderError coreError(const CoreFailure& failure) {
    return GarminImageBuilderError(GarminImageBuilderError::Case::other, failure.message);
}

}  // namespace

base::Result<GarminMapBundle, GarminImageBuilderError> GarminImageBuilder::inspect(
    const std::filesystem::path& folder, const std::function<void(double)>& progress) {
    auto inspected = progressCall<Inspected>(
        "img.inspect", {{"path", Bridge::value(pathText(folder))}}, progress,
        [](const std::string& text) { return decodeInspected(Bridge::decode<Json>(text)); });
    if (!inspected) return coreError(inspected.error());
    if (inspected->bundle) return *inspected->bundle;
    return inspected->failure.buildError();
}

bool GarminImageBuilder::isMapFolder(const std::filesystem::path& folder) {
    return loggedCallOr<bool>("maps.isMapFolder", {{"path", Bridge::value(pathText(folder))}},
                              false);
}

void GarminImageBuilder::removeUnpacked() {
    try {
        Bridge::call<Json>("img.removeUnpacked", {});
    } catch (const std::exception& error) {
        SharedCodeLog::failed("img.removeUnpacked", error);
    }
}

base::Result<GarminImage, GarminImageBuilderError> GarminImageBuilder::build(
    const GarminMapBundle& bundle, const std::filesystem::path& output,
    const std::function<void(double)>& progress) {
    Box box{&progress};
    const std::string arguments = Bridge::arguments(
        {{"bundle", Bridge::value(bundle)}, {"output", Bridge::value(pathText(output))}});
    Inspected answer;
    // The build reports progress through its own entry, so it is not a Bridge call.
    try {
        char* error = nullptr;
        char* text = pw_img_build(arguments.c_str(), &reportProgress, &box, &error);
        if (text == nullptr) {
            if (error == nullptr) throw BridgeError("the shared code gave no answer");
            std::string message = base::utf8::lenient(error);
            rd_string_free(error);
            throw BridgeError(std::move(message));
        }
        const std::string copy(text);
        rd_string_free(text);
        answer = decodeInspected(Bridge::decode<Json>(copy));
    } catch (const BridgeError& error) {
        return coreError(Bridge::failure("img.build", error));
    } catch (const DecodingError& error) {
        return coreError(Bridge::failure("img.build", error));
    } catch (const Json::exception& error) {
        return coreError(Bridge::failure("img.build", DecodingError(error.what())));
    }
    if (answer.image) return *answer.image;
    return answer.failure.buildError();
}

base::Result<GarminImageReader::Contents, GarminImageError> GarminImageReader::contents(
    const std::filesystem::path& file) {
    struct Read {
        std::optional<Contents> contents;
        MapFailure failure;
    };
    auto read = Bridge::tryCall<Read>(
        "img.contents", {{"path", Bridge::value(pathText(file))}}, {}, [](const std::string& text) {
            const Json answer = Bridge::decode<Json>(text);
            const Json& o = fields::object(answer, "Read");
            return Read{fields::optional<Contents>(o, "contents"),
                        {fields::optional<std::string>(o, "failure").value_or("other"),
                         fields::optional<std::string>(o, "name"), std::nullopt, std::nullopt,
                         fields::optional<std::string>(o, "message")}};
        });
    if (!read) return GarminImageError(GarminImageError::Case::other, read.error().message);
    if (read->contents) return std::move(*read->contents);
    return read->failure.imageError();
}

base::Result<std::vector<std::uint8_t>, GarminImageError> GarminImageReader::extract(
    const Entry& entry, const std::filesystem::path& file, std::int64_t blockSize) {
    auto text =
        Bridge::tryCall<std::string>("img.extract", {{"entry", Bridge::value(entry)},
                                                     {"path", Bridge::value(pathText(file))},
                                                     {"blockSize", Bridge::value(blockSize)}});
    if (!text) return GarminImageError(GarminImageError::Case::other, text.error().message);
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(*text),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return GarminImageError(GarminImageError::Case::other, "the shared code gave no data back");
    return std::vector<std::uint8_t>(decoded.decoded.begin(), decoded.decoded.end());
}

Json Codec<GarminMapBundle::Tile>::encode(const GarminMapBundle::Tile& tile) {
    Json files = Json::array();
    for (const auto& file : tile.files) files.push_back(pathText(file));
    return {{"number", tile.number},           {"name", tile.name},
            {"description", tile.description}, {"files", std::move(files)},
            {"productId", tile.productID},     {"series", tile.series}};
}

GarminMapBundle::Tile Codec<GarminMapBundle::Tile>::decode(const Json& value) {
    const Json& o = fields::object(value, "Tile");
    GarminMapBundle::Tile tile;
    tile.number = fields::required<std::int64_t>(o, "number");
    tile.name = fields::required<std::string>(o, "name");
    tile.description = fields::required<std::string>(o, "description");
    for (const auto& file : fields::required<std::vector<std::string>>(o, "files"))
        tile.files.emplace_back(file);
    tile.productID = fields::required<std::int64_t>(o, "productId");
    tile.series = fields::required<std::string>(o, "series");
    return tile;
}

namespace {

Json optionalPath(const std::optional<std::filesystem::path>& path) {
    return path ? Json(pathText(*path)) : Json(nullptr);
}

std::optional<std::filesystem::path> readPath(const Json& o, const char* key) {
    const auto text = fields::optional<std::string>(o, key);
    if (!text) return std::nullopt;
    return std::filesystem::path(*text);
}

}  // namespace

Json Codec<GarminMapBundle>::encode(const GarminMapBundle& bundle) {
    return {{"root", pathText(bundle.root)},
            {"name", bundle.name},
            {"familyId", bundle.familyID},
            {"productId", bundle.productID},
            {"areaName", bundle.areaName},
            {"tiles", Codec<std::vector<GarminMapBundle::Tile>>::encode(bundle.tiles)},
            {"mdr", optionalPath(bundle.mdr)},
            {"srt", optionalPath(bundle.srt)},
            {"typ", optionalPath(bundle.typ)},
            {"payloadBytes", bundle.payloadBytes}};
}

GarminMapBundle Codec<GarminMapBundle>::decode(const Json& value) {
    const Json& o = fields::object(value, "GarminMapBundle");
    GarminMapBundle bundle;
    bundle.root = fields::required<std::string>(o, "root");
    bundle.name = fields::required<std::string>(o, "name");
    bundle.familyID = fields::required<std::int64_t>(o, "familyId");
    bundle.productID = fields::required<std::int64_t>(o, "productId");
    bundle.areaName = fields::required<std::string>(o, "areaName");
    bundle.tiles = fields::required<std::vector<GarminMapBundle::Tile>>(o, "tiles");
    bundle.mdr = readPath(o, "mdr");
    bundle.srt = readPath(o, "srt");
    bundle.typ = readPath(o, "typ");
    bundle.payloadBytes = fields::required<std::uint64_t>(o, "payloadBytes");
    return bundle;
}

Json Codec<GarminImageReader::Entry>::encode(const GarminImageReader::Entry& entry) {
    return {
        {"name", entry.name}, {"ext", entry.ext}, {"size", entry.size}, {"blocks", entry.blocks}};
}

GarminImageReader::Entry Codec<GarminImageReader::Entry>::decode(const Json& value) {
    const Json& o = fields::object(value, "Entry");
    return {fields::required<std::string>(o, "name"), fields::required<std::string>(o, "ext"),
            fields::required<std::uint64_t>(o, "size"),
            fields::required<std::vector<std::int64_t>>(o, "blocks")};
}

Json Codec<GarminImageReader::Contents>::encode(const GarminImageReader::Contents& contents) {
    return {{"blockSize", contents.blockSize},
            {"entries", Codec<std::vector<GarminImageReader::Entry>>::encode(contents.entries)}};
}

GarminImageReader::Contents Codec<GarminImageReader::Contents>::decode(const Json& value) {
    const Json& o = fields::object(value, "Contents");
    return {fields::required<std::int64_t>(o, "blockSize"),
            fields::required<std::vector<GarminImageReader::Entry>>(o, "entries")};
}

}  // namespace pathwright::kit
