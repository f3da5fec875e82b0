// SPDX-License-Identifier: GPL-3.0-or-later
#include "img_build/bundle.h"

#include <array>

namespace pathwright::core::img_build {

using model::Field;
using model::Json;
using model::Presence;
using model::Read;
using model::store;

namespace {

// Turns tile and bundle records into JSON and back. The writers build each object directly; the
// readers give model::readRecord a table of keys, each with its presence and a lambda that stores
// the converted value. Tiles nest: the bundle writer calls the tile writer for each of them, and
// the bundle reader hands readTile to readList. Key names are spelled out once for writing and
// once for reading, so a renamed key has to change in both places. An absent path is written as
// null and not left out.
Json optionalPath(const std::optional<std::string>& path) {
    return path ? Json(*path) : Json(nullptr);
}

Read<std::vector<std::string>> readPaths(const Json& value) { return model::readTexts(value); }

}  // namespace

Json toJson(const Tile& tile) {
    return {{"number", tile.number},           {"name", tile.name},
            {"description", tile.description}, {"files", tile.files},
            {"productId", tile.productId},     {"series", tile.series}};
}

Json toJson(const GarminMapBundle& bundle) {
    // Made an array from the start, so that a bundle without tiles still writes a list, as the
    // required key "tiles" expects when it is read back.
    Json tiles = Json::array();
    for (const Tile& tile : bundle.tiles) tiles.push_back(toJson(tile));
    return {{"root", bundle.root},
            {"name", bundle.name},
            {"familyId", bundle.familyId},
            {"productId", bundle.productId},
            {"areaName", bundle.areaName},
            {"tiles", std::move(tiles)},
            {"mdr", optionalPath(bundle.mdr)},
            {"srt", optionalPath(bundle.srt)},
            {"typ", optionalPath(bundle.typ)},
            {"payloadBytes", bundle.payloadBytes}};
}

Read<Tile> readTile(const Json& value) {
    // Each value is read at the width of its member: the number as a 32-bit count, the product ID
    // as a signed whole number. The lambdas capture nothing, which lets the table be a
    // compile-time constant.
    static constexpr std::array<Field<Tile>, 6> fields{{
        {"number", Presence::required,
         [](const Json& v, Tile& t) { return store(model::readCount32(v), t.number); }},
        {"name", Presence::required,
         [](const Json& v, Tile& t) { return store(model::readText(v), t.name); }},
        {"description", Presence::required,
         [](const Json& v, Tile& t) { return store(model::readText(v), t.description); }},
        {"files", Presence::required,
         [](const Json& v, Tile& t) { return store(readPaths(v), t.files); }},
        {"productId", Presence::required,
         [](const Json& v, Tile& t) { return store(model::readWholeNumber(v), t.productId); }},
        {"series", Presence::required,
         [](const Json& v, Tile& t) { return store(model::readText(v), t.series); }},
    }};
    return model::readRecord(value, "Tile", fields);
}

Read<GarminMapBundle> readBundle(const Json& value) {
    using B = GarminMapBundle;
    // The array's size is fixed by hand: a new member needs its entry here, a larger count and a
    // line in toJson. With the count raised but no entry added, the table would end in an empty
    // field.
    static constexpr std::array<Field<B>, 10> fields{{
        {"root", Presence::required,
         [](const Json& v, B& b) { return store(model::readText(v), b.root); }},
        {"name", Presence::required,
         [](const Json& v, B& b) { return store(model::readText(v), b.name); }},
        {"familyId", Presence::required,
         [](const Json& v, B& b) { return store(model::readWholeNumber(v), b.familyId); }},
        {"productId", Presence::required,
         [](const Json& v, B& b) { return store(model::readWholeNumber(v), b.productId); }},
        {"areaName", Presence::required,
         [](const Json& v, B& b) { return store(model::readText(v), b.areaName); }},
        {"tiles", Presence::required,
         [](const Json& v, B& b) { return store(model::readList(v, &readTile), b.tiles); }},
        {"mdr", Presence::optional,
         [](const Json& v, B& b) { return store(model::readText(v), b.mdr); }},
        {"srt", Presence::optional,
         [](const Json& v, B& b) { return store(model::readText(v), b.srt); }},
        {"typ", Presence::optional,
         [](const Json& v, B& b) { return store(model::readText(v), b.typ); }},
        {"payloadBytes", Presence::required,
         [](const Json& v, B& b) { return store(model::readCount(v), b.payloadBytes); }},
    }};
    return model::readRecord(value, "GarminMapBundle", fields);
}

}  // namespace pathwright::core::img_build
