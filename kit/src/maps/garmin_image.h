// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"
#include "bridge/codec.h"

namespace pathwright::kit {

class GarminImageError;

/// An IMG map checked for sending; the same record as the core's.
struct GarminImage {
    std::string fileName;
    std::uint64_t bytes = 0;
    std::string description;

    /// The description, or the file name without its last four characters.
    std::string title() const;

    /// Checks a file on disk; a core that could not be asked is an `other` error with its text.
    static base::Result<GarminImage, GarminImageError> check(const std::filesystem::path& path);
    /// Checks the first bytes of a file with its name and size.
    static base::Result<GarminImage, GarminImageError> check(std::span<const std::uint8_t> header,
                                                             const std::string& name,
                                                             std::uint64_t bytes);

    friend bool operator==(const GarminImage&, const GarminImage&) = default;
};

/// The kind of a map file by its name.
enum class MapFileKind { vector, locked, raster, unknown };

namespace MapFileKinds {
/// Never throws: a core that cannot answer gives unknown.
MapFileKind byName(const std::string& name);
}  // namespace MapFileKinds

/// Why a file is not sent as a map. Its description is the core's sentence.
class GarminImageError : public std::exception {
  public:
    enum class Case { locked, raster, other, notImg, badHeader };

    GarminImageError(Case kind, std::string payload = {})
        : kind_(kind), payload_(std::move(payload)) {}
    Case kind() const { return kind_; }
    /// The map's name for locked and raster, the sentence itself for other.
    const std::string& payload() const { return payload_; }
    /// The sentence to show; asks the core, and falls back to the kind word.
    std::string description() const;
    const char* what() const noexcept override;

    friend bool operator==(const GarminImageError& a, const GarminImageError& b) {
        return a.kind_ == b.kind_ && a.payload_ == b.payload_;
    }

  private:
    Case kind_;
    std::string payload_;
    mutable std::string what_;
};

/// Why a map bundle could not be packed. Its description is the core's sentence.
class GarminImageBuilderError : public std::exception {
  public:
    /// `image`: a file of the bundle is refused as a map (imageError says how).
    enum class Case { notABundle, over4GB, badNumber, cannotWrite, other, noTiles, tooBig, image };

    GarminImageBuilderError(Case kind, std::string text = {}, std::int64_t value = 0,
                            std::uint64_t bytes = 0)
        : kind_(kind), text_(std::move(text)), value_(value), bytes_(bytes) {}
    explicit GarminImageBuilderError(GarminImageError image)
        : kind_(Case::image), value_(0), bytes_(0), image_(std::move(image)) {}
    Case kind() const { return kind_; }
    /// The refusal of a file of the bundle, for the `image` case.
    const std::optional<GarminImageError>& imageError() const { return image_; }
    /// The folder, the path, what number it is, or the sentence of other.
    const std::string& text() const { return text_; }
    std::int64_t value() const { return value_; }
    std::uint64_t bytes() const { return bytes_; }
    std::string description() const;
    const char* what() const noexcept override;

    friend bool operator==(const GarminImageBuilderError& a, const GarminImageBuilderError& b) {
        return a.kind_ == b.kind_ && a.text_ == b.text_ && a.value_ == b.value_ &&
               a.bytes_ == b.bytes_ && a.image_ == b.image_;
    }

  private:
    Case kind_;
    std::string text_;
    std::int64_t value_;
    std::uint64_t bytes_;
    std::optional<GarminImageError> image_;
    mutable std::string what_;
};

/// The failure record of the core's map commands.
struct MapFailure {
    std::string failure;
    std::optional<std::string> name;
    std::optional<std::int64_t> value;
    std::optional<std::uint64_t> bytes;
    std::optional<std::string> message;

    GarminImageError imageError() const;
    /// The record as a build error; the file kinds are the `image` case.
    GarminImageBuilderError buildError() const;
};

template <>
struct Codec<GarminImage> {
    static Json encode(const GarminImage& image);
    static GarminImage decode(const Json& value);
};

}  // namespace pathwright::kit
