// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/archive_key_command.h"

#include <cstddef>

#include "history/archive_key.h"

namespace pathwright::bridge::history {

// Turns names and sizes into archive keys, one pair or a whole list at a time, from the request
// alone. Both commands stop at the first argument that does not read.
call::Answer archiveKey(const call::Request& request) {
    const auto name = request.text("name");
    if (!name) return name.failure();
    const auto size = request.count("size");
    if (!size) return size.failure();
    return call::Json(core::history::archiveKey(*name, *size));
}

call::Answer archiveKeys(const call::Request& request) {
    const auto names = request.texts("names");
    if (!names) return names.failure();
    const auto sizes = request.list("sizes", &core::model::readCount);
    if (!sizes) return sizes.failure();
    // The lists are paired by index: with three names and two sizes, `(*sizes)[2]` would read past
    // the end. Two empty lists pass and answer an empty array.
    if (sizes->size() != names->size()) return call::Failure{"sizes: not one for each name"};
    call::Json keys = call::Json::array();
    for (std::size_t i = 0; i < names->size(); ++i)
        keys.push_back(core::history::archiveKey((*names)[i], (*sizes)[i]));
    return keys;
}

}  // namespace pathwright::bridge::history
