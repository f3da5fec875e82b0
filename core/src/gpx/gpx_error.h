// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "model/json_text.h"

namespace pathwright::core::gpx_read {

/// The errors of reading and editing GPX files.
struct GpxError {
    enum class Kind { notGpx, itemNotFound, xml, io };
    Kind kind = Kind::notGpx;
    std::string detail;  ///< xml: the decoder's or parser's text; io: the file system's text

    static GpxError notGpx() { return {Kind::notGpx, {}}; }
    static GpxError itemNotFound() { return {Kind::itemNotFound, {}}; }
    static GpxError xml(std::string detail) { return {Kind::xml, std::move(detail)}; }
    static GpxError io(std::string detail) { return {Kind::io, std::move(detail)}; }

    /// The sentence the user sees.
    std::string text() const;
};

}  // namespace pathwright::core::gpx_read

namespace pathwright::core::routes {

/// The soft-failure answer of gpx.read and the editor commands: {"failure": …, "message": …}.
model::Json failure(const gpx_read::GpxError& error);

}  // namespace pathwright::core::routes
