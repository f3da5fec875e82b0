// SPDX-License-Identifier: GPL-3.0-or-later
// Argument texts straight into pw_call: no input may crash, leak or overflow the stack, any text
// that reads prints to a form that reads back to the same print, and a track read packed reads
// as the tree of the same text reads.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "call/frame.h"
#include "call/packed_arguments.h"
#include "model/json_text.h"
#include "model/model_json.h"
#include "pathwright.h"

namespace model = pathwright::core::model;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    char* error = nullptr;
    char* answer = pw_call("fuzz.none", text.c_str(), &error);
    if (answer != nullptr || error == nullptr) std::abort();
    rd_string_free(error);

    const auto read = pathwright::bridge::call::read(text.c_str());
    if (read) {
        const std::string printed = model::printJson(*read);
        const auto again = model::parseJson(printed);
        if (!std::holds_alternative<model::Json>(again)) std::abort();
        if (model::printJson(std::get<model::Json>(again)) != printed) std::abort();
    }

    const auto packed = pathwright::bridge::call::read(
        text.c_str(), pathwright::bridge::call::packedPlaces("route.fromTrack"));
    if (bool(packed) != bool(read)) std::abort();
    if (!read) {
        if (packed.reason() != read.reason()) std::abort();
    } else if (read->is_object() && read->contains("track")) {
        const auto fromPacked = model::readTrack(packed->at("track"));
        const auto fromTree = model::readTrack(read->at("track"));
        if (bool(fromPacked) != bool(fromTree)) std::abort();
        if (!fromTree ? fromPacked.reason() != fromTree.reason()
                      : model::printJson(model::toJson(*fromPacked)) !=
                            model::printJson(model::toJson(*fromTree)))
            std::abort();
    }
    return 0;
}
