// SPDX-License-Identifier: GPL-3.0-or-later
// The base-map entries of the C interface: each body catches every fault and answers with the
// entry's own text. A handle is looked up among the maps that are open, as the rd_ entries do, so
// a closed or made-up one is refused, and a call holds its map until it ends.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/utf8.h"
#include "basemap/basemap_calls.h"
#include "call/frame.h"
#include "call/handles.h"
#include "logging/roads_log.h"
#include "model/json_text.h"
#include "pathwright.h"

namespace call = pathwright::bridge::call;
namespace roads = pathwright::roads;
namespace utf8 = pathwright::base::utf8;

namespace {

// Opens base maps for C callers, runs calls and tile requests on them, and closes them. The table
// kept here is the state the entries share: opening adds a map and hands out a handle, later
// entries look that handle up, and closing takes the map out. The table holds shared pointers, so
// a lookup gives a call its own share of the map. Failures come back as null, with a text where
// the entry has an error parameter.
call::Handles<roads::BaseMap>& openMaps() {
    static auto* maps = new call::Handles<roads::BaseMap>();  // never dropped: no call outlives it
    return *maps;
}

// Gives an empty pointer for NULL as well as for a handle that is not in the table, so callers
// need one check. They must keep the returned pointer while they use the map, as it is what holds
// the map open against a close.
std::shared_ptr<roads::BaseMap> openMap(const BMMap* map) {
    return map == nullptr ? nullptr : openMaps().find(call::numberOf(map));
}

}  // namespace

extern "C" {

BMMap* bm_map_open(const char* path, char** error) {
    return call::guardEntry(
        "bm_map_open",
        [&]() -> BMMap* {
            // Tested before the string_view is built, since making one from a null pointer is
            // undefined.
            if (path == nullptr) {
                call::setError(error, "no path given");
                return nullptr;
            }
            const std::string_view given(path);
            // The path is refused here, not made valid as the method name is in bm_map_call,
            // because altered text could name a different file.
            if (utf8::firstFault(given)) {
                call::setError(error, "the path is not UTF-8");
                return nullptr;
            }
            auto map = roads::BaseMap::open(std::string(given));
            if (!map) {
                call::setError(error, map.error().text());
                return nullptr;
            }
            // Ownership becomes shared here, which lets a running call keep the map after the
            // table has given it up.
            std::shared_ptr<roads::BaseMap> shared = std::move(*map);
            return call::handleOf<BMMap>(openMaps().add(std::move(shared)));
        },
        [&]() -> BMMap* {
            call::setError(error, "the map could not be read (an internal error)");
            return nullptr;
        });
}

char* bm_map_call(BMMap* map, const char* method, const char* arguments, char** error) {
    if (map == nullptr) {
        call::setError(error, "no map");
        return nullptr;
    }
    if (method == nullptr) {
        call::setError(error, "no method given");
        return nullptr;
    }
    // Declared outside the body and captured by reference, so a label made after the name is read
    // carries it. If reading the name itself fails, the label is "bm_map_call ?".
    std::string name = "?";
    return call::guardEntry(
        [&] { return "bm_map_call " + name; },
        [&]() -> char* {
            name = utf8::lenient(method);
            const auto open = openMap(map);
            if (!open) {
                call::setError(error, "the map is not open");
                return nullptr;
            }
            // NULL arguments count as an empty object, so methods that need none can be called
            // without any.
            call::Json parsed = call::Json::object();
            if (arguments != nullptr) {
                // The arguments are made valid UTF-8 first, unlike in pw_call, which hands the
                // caller's bytes to read as they are. The text must stay in scope while read uses
                // its pointer.
                const std::string text = utf8::lenient(arguments);
                auto read = call::read(text.c_str());
                if (!read) {
                    call::setError(error, read.failure().text);
                    return nullptr;
                }
                parsed = std::move(*read);
            }
            call::Answer answer = pathwright::bridge::basemap::callMethod(*open, name, parsed);
            if (answer.failed()) {
                call::setError(error, answer.failure());
                return nullptr;
            }
            // The caller gets a malloc copy, which rd_string_free can release. A failed allocation
            // is thrown so that it ends in the handler below with an error text, not as a null
            // without one.
            char* result = call::newString(pathwright::core::model::printJson(answer.value()));
            if (result == nullptr) throw std::bad_alloc();
            return result;
        },
        [&]() -> char* {
            call::setError(error, "an internal error");
            return nullptr;
        });
}

uint8_t* bm_map_tile(BMMap* map, uint8_t z, uint32_t x, uint32_t y, uint64_t* length) {
    // Cleared before anything can fail, so each null result leaves a length of 0. There is no
    // error parameter: a map that is not open and an internal fault look the same to the caller.
    if (length != nullptr) *length = 0;
    if (map == nullptr) return nullptr;
    return call::guardEntry(
        [&] {
            // to_string takes z as an int, so it is written in digits: 14, 8800 and 5373 give
            // "bm_map_tile 14/8800/5373".
            return "bm_map_tile " + std::to_string(z) + "/" + std::to_string(x) + "/" +
                   std::to_string(y);
        },
        [&]() -> uint8_t* {
            const auto open = openMap(map);
            if (!open) return nullptr;
            const std::vector<uint8_t> bytes = roads::tileBytes(open->tileFeatures(z, x, y));
            auto* out = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
            if (out == nullptr) throw std::bad_alloc();
            std::memcpy(out, bytes.data(), bytes.size());
            if (length != nullptr) *length = bytes.size();
            return out;
        },
        []() -> uint8_t* { return nullptr; });
}

void bm_bytes_free(uint8_t* bytes, uint64_t length) {
    if (bytes == nullptr || length == 0) return;
    std::free(bytes);
}

// Gives up the table's share of the map, and the handle is refused from then on. NULL is ignored.
void bm_map_close(BMMap* map) {
    call::guardEntry(
        "bm_map_close",
        [&] {
            // A drawing or search still running keeps the map until it ends.
            if (map != nullptr) openMaps().take(call::numberOf(map));
        },
        [] {});
}

}  // extern "C"
