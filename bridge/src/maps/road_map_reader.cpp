// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/road_map_reader.h"

#include <system_error>

#include "img/img_file.h"
#include "route/road_map.h"

namespace pathwright::bridge::maps {
namespace fs = std::filesystem;
using core::img::MapRefusal;

namespace {

// The first refusal among the tile folders of a map folder's products.
MapRefusal folderRefusal(const fs::path& gmap) {
    std::error_code error;
    for (fs::directory_iterator product(gmap, error), end; !error && product != end;
         product.increment(error)) {
        if (!product->is_directory(error)) continue;
        std::error_code inner;
        for (fs::directory_iterator tile(product->path(), inner); !inner && tile != end;
             tile.increment(inner)) {
            if (!tile->is_directory(inner)) continue;
            const MapRefusal kind = core::img::refusalOfTileFolder(tile->path());
            if (kind != MapRefusal::none) return kind;
        }
    }
    return MapRefusal::none;
}

}  // namespace

std::optional<std::string> RoadMapReader::openError(const fs::path& path) const {
    auto opened = roads::RoadMap::open(path);
    if (opened) return std::nullopt;
    return opened.error().text();
}

MapRefusal RoadMapReader::refusal(const fs::path& path) const {
    std::error_code error;
    if (fs::is_directory(path, error)) {
        const auto gmap = roads::findGmap(path);
        return gmap ? folderRefusal(*gmap) : MapRefusal::none;
    }
    if (!core::img::isImg(path)) return MapRefusal::none;
    auto img = core::img::ImgFile::open(path);
    // A container that does not open is not refused here: the reader says why when it opens it.
    if (!img) return MapRefusal::none;
    return core::img::refusalOf(*img);
}

const RoadMapReader& RoadMapReader::shared() {
    static const RoadMapReader reader;
    return reader;
}

}  // namespace pathwright::bridge::maps
