#include "history/archive_key_command.h"

#include "history/archive_key.h"

namespace pathwright::bridge::history {

call::Answer archiveKey(const call::Request& request) {
    const auto name = request.text("name");
    if (!name) return name.failure();
    const auto size = request.count("size");
    if (!size) return size.failure();
    return call::Json(core::history::archiveKey(*name, *size));
}

}  // namespace pathwright::bridge::history
