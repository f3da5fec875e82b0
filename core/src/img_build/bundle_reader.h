// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "img_build/bundle.h"
#include "xml/document.h"

namespace pathwright::core::img_build {

/// Reads a map bundle (.gmapi, .gmap, or a folder holding Info.xml) into its record. A zipped
/// bundle is unpacked first, with `progress` told the fraction unpacked.
BuildResult<GarminMapBundle> inspect(const std::string& path,
                                     const std::function<void(double)>& progress = {});

/// Whether the path is a map bundle folder (by its extension, or an Info.xml naming a product).
bool isMapFolder(const std::string& path);

/// The folder holding Info.xml: the path itself, or the first entry directly inside it.
std::optional<std::string> findGmap(const std::string& path);

/// The folder's entries in the order the file system lists them; failures leave a log line.
std::vector<std::string> list(const std::string& folder);

/// The text taken relative to the path; leading "/" of the text are dropped.
std::string join(const std::string& path, std::string_view text);

/// The trimmed text of the first element of that name whose parent is "MapProduct".
std::optional<std::string> productText(const xml::Document& document, std::string_view name);

/// The trimmed text of the node's first child element of that name.
std::optional<std::string> childText(xml::Node node, std::string_view name);

/// What an Info.xml names, as written (relative to the folder holding it): the files read
/// whole, the folders searched for MDR and SRT files, and the sub-products' tile folders.
struct InfoNames {
    std::vector<std::string> files;
    std::vector<std::string> indexFolders;
    std::vector<std::string> tileFolders;
};
/// None when the bytes are no Info.xml that inspect would read.
std::optional<InfoNames> namedByInfo(std::string_view bytes);

}  // namespace pathwright::core::img_build
