// The base-map entries of the C interface: each body catches every fault and answers with the
// entry's own text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/utf8.h"
#include "basemap/basemap_calls.h"
#include "call/frame.h"
#include "logging/roads_log.h"
#include "model/json_text.h"
#include "pathwright.h"

namespace call = pathwright::bridge::call;
namespace roads = pathwright::roads;
namespace utf8 = pathwright::base::utf8;

namespace {

roads::BaseMap* mapOf(BMMap* map) { return reinterpret_cast<roads::BaseMap*>(map); }

call::Fault faultOf(const std::exception& fault) noexcept {
    try {
        return call::Fault{std::string(fault.what())};
    } catch (...) {
        return call::Fault{};
    }
}

}  // namespace

extern "C" {

BMMap* bm_map_open(const char* path, char** error) {
    if (path == nullptr) {
        call::setError(error, "no path given");
        return nullptr;
    }
    try {
        const std::string_view given(path);
        if (utf8::firstFault(given)) {
            call::setError(error, "the path is not UTF-8");
            return nullptr;
        }
        auto map = roads::BaseMap::open(std::string(given));
        if (!map) {
            call::setError(error, map.error().text());
            return nullptr;
        }
        return reinterpret_cast<BMMap*>(map->release());
    } catch (const std::exception& fault) {
        call::logPanic("bm_map_open", faultOf(fault));
    } catch (...) {
        call::logPanic("bm_map_open", call::Fault{});
    }
    call::setError(error, "the map could not be read (an internal error)");
    return nullptr;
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
    std::string name = "?";
    try {
        name = utf8::lenient(method);
        call::Json parsed = call::Json::object();
        if (arguments != nullptr) {
            const std::string text = utf8::lenient(arguments);
            auto read = call::read(text.c_str());
            if (!read) {
                call::setError(error, read.failure().text);
                return nullptr;
            }
            parsed = std::move(*read);
        }
        call::Answer answer = pathwright::bridge::basemap::callMethod(*mapOf(map), name, parsed);
        if (answer.failed()) {
            call::setError(error, answer.failure());
            return nullptr;
        }
        char* result = call::newString(pathwright::core::model::printJson(answer.value()));
        if (result != nullptr) return result;
        call::logPanic("bm_map_call " + name, call::Fault{std::string("out of memory")});
    } catch (const std::exception& fault) {
        call::logPanic("bm_map_call " + name, faultOf(fault));
    } catch (...) {
        call::logPanic("bm_map_call " + name, call::Fault{});
    }
    call::setError(error, "an internal error");
    return nullptr;
}

uint8_t* bm_map_tile(BMMap* map, uint8_t z, uint32_t x, uint32_t y, uint64_t* length) {
    if (length != nullptr) *length = 0;
    if (map == nullptr) return nullptr;
    try {
        const std::vector<uint8_t> bytes = roads::tileBytes(mapOf(map)->tileFeatures(z, x, y));
        auto* out = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
        if (out == nullptr) throw std::bad_alloc();
        std::memcpy(out, bytes.data(), bytes.size());
        if (length != nullptr) *length = bytes.size();
        return out;
    } catch (const std::exception& fault) {
        try {
            call::logPanic("bm_map_tile " + std::to_string(z) + "/" + std::to_string(x) + "/" +
                               std::to_string(y),
                           faultOf(fault));
        } catch (...) {
        }
    } catch (...) {
        call::logPanic("bm_map_tile", call::Fault{});
    }
    return nullptr;
}

void bm_bytes_free(uint8_t* bytes, uint64_t length) {
    if (bytes == nullptr || length == 0) return;
    std::free(bytes);
}

void bm_map_close(BMMap* map) { delete mapOf(map); }

}  // extern "C"
