// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "track_edit/track_edit.h"
#include "xml/document.h"

namespace pathwright::core::track_edit {

/// A GPX file decoded and parsed, its root a "gpx" holding a "trk". The text is shared so that
/// slices of it may outlive the parse.
struct Source {
    std::shared_ptr<const std::string> text;
    xml::Document document;
    /// The root's first "trk" child (looked up again, as nodes point at the document's place).
    xml::Node track() const;
};

/// Decodes and parses the bytes: the decoder's or parser's error, or "This file is not a GPX
/// file." when the root is not "gpx" or has no "trk".
Edited<Source> parseSource(std::string_view bytes);

/// The time of a point's "time" child in seconds since 1970, to whole milliseconds (the finer
/// rest dropped); none when missing or unreadable.
std::optional<double> pointTime(xml::Node point);

/// The start tag at `begin` as written, through its ">".
std::string headOf(std::string_view text, std::size_t begin);

}  // namespace pathwright::core::track_edit
