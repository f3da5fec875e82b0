// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/gpx_error.h"

namespace pathwright::core::gpx_read {

// Puts a GpxError into words for the user and into the JSON answer of a soft failure, whose
// message failure() takes from text().
std::string GpxError::text() const {
    switch (kind) {
        case Kind::notGpx:
            return "This file is not a GPX file.";
        case Kind::itemNotFound:
            return "That route is no longer in the file.";
        case Kind::xml:
            return "The file could not be read as XML: " + detail;
        case Kind::io:
            return detail;
    }
    return detail;
}

}  // namespace pathwright::core::gpx_read

namespace pathwright::core::routes {

model::Json failure(const gpx_read::GpxError& error) {
    using Kind = gpx_read::GpxError::Kind;
    switch (error.kind) {
        case Kind::notGpx:
            return {{"failure", "notGPX"}};
        case Kind::itemNotFound:
            return {{"failure", "itemNotFound"}};
        case Kind::xml:
        case Kind::io:
            break;
    }
    // Only the two kinds whose wording depends on detail carry a message; they share one failure
    // name, so the message alone tells them apart.
    return {{"failure", "unreadable"}, {"message", error.text()}};
}

}  // namespace pathwright::core::routes
