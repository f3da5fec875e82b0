// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "img/img_check.h"

namespace pathwright::core::img_check {

/// Why a map bundle could not be read or packed into an image.
struct BuildError {
    enum class Case {
        notABundle,
        noTiles,
        tooBig,
        over4GB,
        badNumber,
        cannotWrite,
        imageCheck,
        infoXml,
        io
    };
    Case kind = Case::io;
    std::string name;    ///< the folder, the path, or what number it is ("family ID", "product ID")
    int64_t value = 0;   ///< the number of badNumber
    uint64_t bytes = 0;  ///< the size of over4GB
    ImgError image;      ///< the check's refusal of imageCheck
    std::string message;  ///< infoXml's message or io's system text

    /// The fixed kind word of the failure record; imageCheck takes its check's word.
    std::string_view failureKind() const;
    /// The sentence the user reads.
    std::string text() const;
};

}  // namespace pathwright::core::img_check
