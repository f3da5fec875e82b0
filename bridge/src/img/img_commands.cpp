// SPDX-License-Identifier: GPL-3.0-or-later
#include "img/img_commands.h"

#include <string>

#include "img/build_commands.h"
#include "img/build_error.h"
#include "img/img_check.h"

namespace pathwright::bridge::img {
namespace {

using core::img_check::BuildError;
using core::img_check::CheckResult;
using core::img_check::GarminImage;
using core::img_check::ImgError;

// Answers the img.* commands that check an image, name a kind from a file name and word a failure,
// and lists the whole img.* table. A check gives an image or an ImgError; answerOf turns the first
// into an "image" record and the second, through imageFailure, into a failure record, so the call
// succeeds either way. message goes the opposite way, from a failure's kind and fields back to its
// text.
call::Json answerOf(const CheckResult& result) {
    if (const auto* image = std::get_if<GarminImage>(&result))
        return call::Json{{"image", image->toJson()}};
    return imageFailure(std::get<ImgError>(result));
}

}  // namespace

// A refusal the user should read travels inside a successful answer.
call::Json imageFailure(const ImgError& error) {
    call::Json record{{"failure", error.failureKind()}, {"message", error.text()}};
    // Only these two kinds put their `detail` in the record, as "name"; message reads that field
    // back for the same two.
    if (error.kind == ImgError::Case::locked || error.kind == ImgError::Case::raster)
        record["name"] = error.detail;
    return record;
}

call::Answer kind(const call::Request& request) {
    const auto name = request.text("name");
    if (!name) return name.failure();
    return std::string(core::img_check::text(core::img_check::byName(*name)));
}

call::Answer check(const call::Request& request) {
    const auto path = request.text("path");
    if (!path) return path.failure();
    return answerOf(core::img_check::checkPath(*path));
}

call::Answer checkHeader(const call::Request& request) {
    if (!request.file()) return call::Failure{"no header given"};
    const auto name = request.text("name");
    if (!name) return name.failure();
    const auto bytes = request.count("bytes");
    if (!bytes) return bytes.failure();
    const auto& header = *request.file();
    // The view points into the request's own bytes, with no copy. `bytes` is the caller's figure,
    // passed on apart from the length of the header that was sent.
    return answerOf(core::img_check::checkHeader(
        std::string_view(reinterpret_cast<const char*>(header.data()), header.size()), *name,
        *bytes));
}

call::Answer message(const call::Request& request) {
    const auto name = request.optionalText("name");
    if (!name) return name.failure();
    const auto failure = request.text("failure");
    if (!failure) return failure.failure();
    const std::string& kind = *failure;
    // An absent name is not a failure; it counts as empty text.
    const std::string who = name->value_or("");

    // The text is made by the same error types as the refusals themselves, so the two cannot drift
    // apart. The four image kinds return at once; the build kinds below fill in a BuildError and
    // share the return at the end.
    if (kind == "notImg") return ImgError::notImg().text();
    if (kind == "badHeader") return ImgError::badHeader().text();
    if (kind == "locked") return ImgError::locked(who).text();
    if (kind == "raster") return ImgError::raster(who).text();

    BuildError error;
    if (kind == "notABundle") {
        error.kind = BuildError::Case::notABundle;
        error.name = who;
    } else if (kind == "cannotWrite") {
        error.kind = BuildError::Case::cannotWrite;
        error.name = who;
    } else if (kind == "noTiles") {
        error.kind = BuildError::Case::noTiles;
    } else if (kind == "tooBig") {
        error.kind = BuildError::Case::tooBig;
    } else if (kind == "over4GB") {
        // Null counts as 0 bytes, but a value that is given and does not read fails the call.
        const bool given = !request.at("bytes").is_null();
        const auto bytes = given ? request.count("bytes") : call::Read<uint64_t>(uint64_t{0});
        if (!bytes) return bytes.failure();
        error.kind = BuildError::Case::over4GB;
        error.bytes = *bytes;
    } else if (kind == "badNumber") {
        // The same rule as for bytes, but read as a signed number, since a negative value such as
        // -5 may be the very one refused.
        const bool given = !request.at("value").is_null();
        const auto value = given ? request.wholeNumber("value") : call::Read<int64_t>(int64_t{0});
        if (!value) return value.failure();
        error.kind = BuildError::Case::badNumber;
        // One of two fixed names: anything other than exactly "product ID", an absent name
        // included, is worded as "family ID".
        error.name = who == "product ID" ? "product ID" : "family ID";
        error.value = *value;
    } else {
        // An unknown kind is answered with itself, so "other" gives "other" and the caller still
        // has a text.
        return kind;
    }
    return error.text();
}

call::Table commands() {
    // Static, so the names outlive this call. Four of the nine are defined here; contents,
    // extract, inspect, readMdx and removeUnpacked come from the build commands.
    static constexpr call::Command names[] = {
        {"img.check", check},
        {"img.checkHeader", checkHeader},
        {"img.contents", contents},
        {"img.extract", extract},
        {"img.inspect", inspect},
        {"img.kind", kind},
        {"img.message", message},
        {"img.readMDX", readMdx},
        {"img.removeUnpacked", removeUnpacked},
    };
    return {"img.", call::Step::images, names};
}

}  // namespace pathwright::bridge::img
