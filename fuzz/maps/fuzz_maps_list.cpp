// SPDX-License-Identifier: GPL-3.0-or-later
// maps.json texts made from the bytes, read as the planning-map store reads them: no text may
// crash, and any list that reads prints to bytes that read back to the same maps.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "base/utf8.h"
#include "maps/planning_maps.h"
#include "model/json_text.h"

namespace maps = pathwright::core::maps;
namespace model = pathwright::core::model;

namespace {

model::Read<std::vector<maps::PlanningMap>> readText(const std::string& text) {
    auto parsed = model::parseJson(text, model::Duplicates::refused);
    if (std::holds_alternative<model::JsonSyntaxError>(parsed)) return model::Failure{"syntax"};
    return model::readList(std::get<model::Json>(parsed), &maps::readPlanningMap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (pathwright::base::utf8::firstFault(text)) return 0;
    const auto read = readText(text);
    if (!read) return 0;
    const std::string printed = maps::listText(*read);
    const auto again = readText(printed);
    if (!again || *again != *read) std::abort();
    if (maps::listText(*again) != printed) std::abort();
    return 0;
}
