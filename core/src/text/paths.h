// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace pathwright::core::text {

/// The file's name from a file-system path (trailing "/" and "." do not count), or the whole path.
std::string fileNameOf(std::string_view path);

/// What follows the last "/" once trailing slashes are dropped; "/" for a text of slashes only.
std::string_view lastComponent(std::string_view path);

/// The text after the last "." of the last component; empty for ".profile" and "name.".
std::string_view pathExtension(std::string_view path);

/// The last component without "." and its extension.
std::string_view deletingPathExtension(std::string_view path);

}  // namespace pathwright::core::text
