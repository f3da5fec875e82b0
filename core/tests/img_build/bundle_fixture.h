// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/temp_folder.h"

namespace pathwright::core::img_build::fixture {

/// One sub-product of a hand-made bundle: its Info.xml values and its tiles' files.
struct SubProduct {
    std::string name = "Roads";
    std::string id = "1";
    std::string directory = "Product1";
    std::string tdb;  ///< written into Info.xml when not empty
    /// Tile folder name to the files in it (name to bytes).
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> tiles;
};

/// Info.xml for a product of the family with these sub-products and extra product elements.
inline std::string infoXml(const std::string& family, const std::vector<SubProduct>& products,
                           const std::string& extra = {}) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<MapProduct xmlns=\"http://www.garmin.com/xmlschemas/MapProduct/v1\">\n"
        " <Name>Product name</Name>\n";
    if (family != "<none>") xml += " <ID>" + family + "</ID>\n";
    xml += extra;
    for (const SubProduct& p : products) {
        xml += " <SubProduct><Name>" + p.name + "</Name>";
        if (p.id != "<none>") xml += "<ID>" + p.id + "</ID>";
        if (!p.tdb.empty()) xml += "<TDB>" + p.tdb + "</TDB>";
        xml += "<Directory>" + p.directory + "</Directory></SubProduct>\n";
    }
    return xml + "</MapProduct>\n";
}

/// Writes the bundle under `folder`: Info.xml and every tile file.
inline void writeBundle(const std::filesystem::path& folder, const std::string& family,
                        const std::vector<SubProduct>& products, const std::string& extra = {}) {
    testkit::writeFile(folder / "Info.xml", infoXml(family, products, extra));
    for (const SubProduct& p : products)
        for (const auto& [tile, files] : p.tiles)
            for (const auto& [name, bytes] : files)
                testkit::writeFile(folder / p.directory / tile / name, bytes);
}

/// A TDB 'L' (or 'B') record for the tile with that description.
inline std::string tdbRecord(char type, uint32_t number, const std::string& description) {
    std::string payload(24, '\0');
    for (int i = 0; i < 4; ++i) payload[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    payload += description;
    payload.push_back('\0');
    std::string record(1, type);
    record.push_back(static_cast<char>(payload.size() & 0xFF));
    record.push_back(static_cast<char>(payload.size() >> 8));
    return record + payload;
}

}  // namespace pathwright::core::img_build::fixture
