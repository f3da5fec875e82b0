// SPDX-License-Identifier: GPL-3.0-or-later
#include "img/build_commands.h"

#include <limits>

#include "call/base64.h"
#include "img/img_commands.h"
#include "img_build/bundle_reader.h"
#include "img_build/image_writer.h"
#include "img_build/img_reader.h"
#include "img_build/index_files.h"
#include "img_build/zip_bundle.h"

namespace pathwright::bridge::img {

using core::img_check::BuildError;

// Answers the commands that inspect map bundles, list and extract what an image holds, and build
// an image from a bundle. Each reads its arguments, calls the img_build core and turns the result
// into JSON. A refusal of a bundle or a build becomes a record through buildFailure, which adds
// just the fields its kind has, and a refusal to list an image goes through imageFailure; both
// travel inside a successful answer. extract instead fails the call.
call::Json buildFailure(const BuildError& error) {
    // This kind only wraps an ImgError, so the record is made from the inner error and reads the
    // same as one from img.check.
    if (error.kind == BuildError::Case::imageCheck) return imageFailure(error.image);
    call::Json record{{"failure", error.failureKind()}, {"message", error.text()}};
    switch (error.kind) {
        case BuildError::Case::notABundle:
        case BuildError::Case::cannotWrite:
            record["name"] = error.name;
            break;
        case BuildError::Case::badNumber:
            record["name"] = error.name;
            record["value"] = error.value;
            break;
        case BuildError::Case::over4GB:
            record["bytes"] = error.bytes;
            break;
        // The other kinds, such as noTiles, have nothing to add to their kind and message.
        default:
            break;
    }
    return record;
}

call::Answer inspect(const call::Request& request) {
    const auto path = request.text("path");
    if (!path) return path.failure();
    auto bundle = core::img_build::inspect(*path, request.progress());
    if (!bundle) return buildFailure(bundle.error());
    return call::Json{{"bundle", core::img_build::toJson(bundle.value())}};
}

call::Answer removeUnpacked(const call::Request&) {
    core::img_build::removeOwnUnpackings();
    return nullptr;
}

call::Answer readMdx(const call::Request& request) {
    if (!request.file()) return call::Failure{"no index given"};
    const auto family = request.wholeNumber("family");
    if (!family) return family.failure();
    // A family outside what an index can hold matches no record.
    if (*family < 0 || *family > std::numeric_limits<uint16_t>::max()) return nullptr;
    // The range check above lets the cast keep the value: 65535 passes, while -1 and 65536 have
    // already answered null.
    const auto tiles = core::img_build::readMdx(*request.file(), static_cast<uint32_t>(*family));
    // No result from the index answers null as well, the same as a family out of range, and not a
    // failure.
    if (!tiles) return nullptr;
    call::Json list = call::Json::array();
    for (uint32_t tile : *tiles) list.push_back(tile);
    return list;
}

call::Answer contents(const call::Request& request) {
    const auto path = request.text("path");
    if (!path) return path.failure();
    auto listed = core::img_build::reader::contents(*path);
    if (!listed) return imageFailure(listed.error());
    return call::Json{{"contents", core::img_build::reader::toJson(listed.value())}};
}

call::Answer extract(const call::Request& request) {
    const auto entry = request.record("entry", &core::img_build::reader::readEntry);
    if (!entry) return entry.failure();
    const auto path = request.text("path");
    if (!path) return path.failure();
    const auto blockSize = request.count("blockSize");
    if (!blockSize) return blockSize.failure();
    auto bytes = core::img_build::reader::extract(*entry, *path, *blockSize);
    // The error here is handed on as the call's failure, with no record that a caller could tell
    // kinds apart by.
    if (!bytes) return call::Failure{bytes.error()};
    // JSON text cannot carry raw bytes, so they go as base64, 4 characters for every 3 bytes: an
    // entry of 3000 bytes answers 4000 characters.
    return call::base64(bytes.value());
}

call::Answer isMapFolder(const call::Request& request) {
    const auto path = request.text("path");
    if (!path) return path.failure();
    return core::img_build::isMapFolder(*path);
}

call::Table mapFolderCommands() {
    static constexpr call::Command names[] = {{"maps.isMapFolder", isMapFolder}};
    return {"maps.", call::Step::own, names};
}

// `progress` and `context` go to the build just as they came; nothing here calls the function or
// looks behind the pointer.
call::Answer buildImage(const call::Request& request, void (*progress)(void*, double),
                        void* context) {
    const auto bundle = request.record("bundle", &core::img_build::readBundle);
    if (!bundle) return bundle.failure();
    const auto output = request.text("output");
    if (!output) return output.failure();
    auto image = core::img_build::build(*bundle, *output, progress, context);
    if (!image) return buildFailure(image.error());
    return call::Json{{"image", image.value().toJson()}};
}

}  // namespace pathwright::bridge::img
