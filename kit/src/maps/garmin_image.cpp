// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/garmin_image.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "bridge/bridge.h"
#include "bridge/logged_call.h"

namespace pathwright::kit {
namespace {

// The private answer of the two checks.
struct Checked {
    // Set when the check passed; the other three fields are then not looked at.
    std::optional<GarminImage> image;
    // The kind word that MapFailure::imageError() turns into a case; when absent, checkWith() uses
    // "other".
    std::optional<std::string> failure;
    // Reaches the error only for "locked" and "raster".
    std::optional<std::string> name;
    // The text of the error when the kind word is none of the four that imageError() knows.
    std::optional<std::string> message;
};

Checked decodeChecked(const Json& value) {
    const Json& o = fields::object(value, "Checked");
    // The values are placed by position, so their order must follow the fields of Checked.
    return {fields::optional<GarminImage>(o, "image"), fields::optional<std::string>(o, "failure"),
            fields::optional<std::string>(o, "name"), fields::optional<std::string>(o, "message")};
}

// Both checks end here. Failure comes in two forms: the call itself fails, which becomes
// Case::other with the call's message, or the call succeeds with an answer that has no image,
// whose kind word picks the case.
base::Result<GarminImage, GarminImageError> checkWith(
    std::string_view command, const Bridge::Arguments& arguments,
    std::optional<std::span<const std::uint8_t>> bytes) {
    auto checked = Bridge::tryCall<Checked>(command, arguments, bytes, [](std::string_view text) {
        return decodeChecked(Bridge::decode<Json>(text));
    });
    if (!checked) return GarminImageError(GarminImageError::Case::other, checked.error().message);
    if (checked->image) return *checked->image;
    // imageError() reads only the kind word, the name and the message, so the two fields between
    // them can stay empty.
    return MapFailure{checked->failure.value_or("other"), checked->name, std::nullopt, std::nullopt,
                      checked->message}
        .imageError();
}

// The core holds every sentence; when it cannot be asked the kind word stands in.
std::string sentence(const Bridge::Arguments& arguments, const std::string& kindWord) {
    return loggedCallOr<std::string>("img.message", arguments, kindWord);
}

// Counts user-perceived characters with ICU, whose positions are UTF-16 offsets. The cut is
// therefore made in the ICU string and only the result goes back to UTF-8.
std::string dropLastGraphemes(const std::string& text, int32_t count) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator the text comes back uncut rather than lost.
    if (U_FAILURE(status)) return text;
    breaks->setText(unicode);
    int32_t end = breaks->last();
    // Each step moves one boundary back: for "map.img" and a count of 4, end goes from 7 to 3 and
    // "map" remains.
    for (int32_t i = 0; i < count && end != icu::BreakIterator::DONE && end > 0; ++i)
        end = breaks->previous();
    // A text of no more than count characters leaves nothing.
    if (end == icu::BreakIterator::DONE || end <= 0) return {};
    std::string out;
    unicode.tempSubString(0, end).toUTF8String(out);
    return out;
}

}  // namespace

std::string GarminImage::title() const {
    if (!description.empty()) return description;
    // Four characters go, whatever they are: "Alps.img" gives "Alps".
    return dropLastGraphemes(fileName, 4);
}

base::Result<GarminImage, GarminImageError> GarminImage::check(const std::filesystem::path& path) {
    return checkWith("img.check", {{"path", Bridge::value(path.string())}}, std::nullopt);
}

// The header bytes travel beside the named arguments, so this form needs no file path.
base::Result<GarminImage, GarminImageError> GarminImage::check(std::span<const std::uint8_t> header,
                                                               const std::string& name,
                                                               std::uint64_t bytes) {
    return checkWith("img.checkHeader",
                     {{"name", Bridge::value(name)}, {"bytes", Bridge::value(bytes)}}, header);
}

MapFileKind MapFileKinds::byName(const std::string& name) {
    // A failed call gives "unknown" as well, so callers cannot tell it from a kind that was not
    // recognised.
    const std::string kind =
        loggedCallOr<std::string>("img.kind", {{"name", Bridge::value(name)}}, "unknown");
    if (kind == "vector") return MapFileKind::vector;
    if (kind == "locked") return MapFileKind::locked;
    if (kind == "raster") return MapFileKind::raster;
    return MapFileKind::unknown;
}

// The payload has two roles: for Case::other it is the finished sentence, for locked and raster it
// is the name handed over for the sentence.
std::string GarminImageError::description() const {
    switch (kind_) {
        case Case::other:
            return payload_;
        case Case::notImg:
            return sentence({{"failure", Bridge::value("notImg")}}, "notImg");
        case Case::badHeader:
            return sentence({{"failure", Bridge::value("badHeader")}}, "badHeader");
        case Case::locked:
            return sentence(
                {{"failure", Bridge::value("locked")}, {"name", Bridge::value(payload_)}},
                "locked");
        case Case::raster:
            return sentence(
                {{"failure", Bridge::value("raster")}, {"name", Bridge::value(payload_)}},
                "raster");
    }
    return payload_;
}

// Building the text can throw, for example when memory runs out, and an exception leaving a
// noexcept function ends the process; hence the fixed text. The sentence is kept in what_ because
// the returned pointer must stay valid after the call.
const char* GarminImageError::what() const noexcept {
    try {
        if (what_.empty()) what_ = description();
    } catch (...) {
        return "map check failed";
    }
    return what_.c_str();
}

std::string GarminImageBuilderError::description() const {
    // Puts the kind word in front of the case's own arguments. The same word is the fallback when
    // the sentence cannot be fetched.
    auto ask = [](const char* word, Bridge::Arguments more) {
        Bridge::Arguments arguments{{"failure", Bridge::value(word)}};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return sentence(arguments, word);
    };
    switch (kind_) {
        case Case::other:
            return text_;
        case Case::notABundle:
            return ask("notABundle", {{"name", Bridge::value(text_)}});
        case Case::cannotWrite:
            return ask("cannotWrite", {{"name", Bridge::value(text_)}});
        case Case::over4GB:
            return ask("over4GB", {{"bytes", Bridge::value(bytes_)}});
        case Case::badNumber:
            return ask("badNumber",
                       {{"name", Bridge::value(text_)}, {"value", Bridge::value(value_)}});
        case Case::noTiles:
            return ask("noTiles", {});
        case Case::tooBig:
            return ask("tooBig", {});
        case Case::image:
            // A wrapped image error speaks for itself; text_ stands in when there is none.
            return image_ ? image_->description() : text_;
    }
    return text_;
}

const char* GarminImageBuilderError::what() const noexcept {
    try {
        // Built at the first call and kept, so later calls do not ask for the sentence again.
        if (what_.empty()) what_ = description();
    } catch (...) {
        return "map build failed";
    }
    return what_.c_str();
}

GarminImageError MapFailure::imageError() const {
    using Case = GarminImageError::Case;
    if (failure == "notImg") return GarminImageError(Case::notImg);
    if (failure == "badHeader") return GarminImageError(Case::badHeader);
    if (failure == "locked") return GarminImageError(Case::locked, name.value_or(""));
    if (failure == "raster") return GarminImageError(Case::raster, name.value_or(""));
    // An unknown kind word is not lost: without a message, the word itself becomes the text.
    return GarminImageError(Case::other, message.value_or(failure));
}

// Missing details turn into an empty name or a zero, so an incomplete failure still gives its
// proper case.
GarminImageBuilderError MapFailure::buildError() const {
    using Case = GarminImageBuilderError::Case;
    if (failure == "notABundle")
        return GarminImageBuilderError(Case::notABundle, name.value_or(""));
    if (failure == "noTiles") return GarminImageBuilderError(Case::noTiles);
    if (failure == "tooBig") return GarminImageBuilderError(Case::tooBig);
    // The constructor takes text, value and bytes in that order; the empty text and the 0 only
    // fill the places before the byte count.
    if (failure == "over4GB")
        return GarminImageBuilderError(Case::over4GB, {}, 0, bytes.value_or(0));
    if (failure == "badNumber")
        return GarminImageBuilderError(Case::badNumber, name.value_or(""), value.value_or(0));
    if (failure == "cannotWrite")
        return GarminImageBuilderError(Case::cannotWrite, name.value_or(""));
    // These are the four words imageError() has a case for, so the wrapped error never falls
    // through to its Case::other. A new image failure must be added in both places.
    if (failure == "notImg" || failure == "badHeader" || failure == "locked" || failure == "raster")
        return GarminImageBuilderError(imageError());
    return GarminImageBuilderError(Case::other, message.value_or(failure));
}

// Writes the three keys that decode() requires, so a key renamed here must be renamed there too.
Json Codec<GarminImage>::encode(const GarminImage& image) {
    Json o = Json::object();
    fields::put(o, "fileName", image.fileName);
    fields::put(o, "bytes", image.bytes);
    fields::put(o, "description", image.description);
    return o;
}

GarminImage Codec<GarminImage>::decode(const Json& value) {
    const Json& o = fields::object(value, "GarminImage");
    // Filled by position, in the order file name, bytes, description.
    return {fields::required<std::string>(o, "fileName"),
            fields::required<std::uint64_t>(o, "bytes"),
            fields::required<std::string>(o, "description")};
}

}  // namespace pathwright::kit
