// SPDX-License-Identifier: GPL-3.0-or-later
// The files of the line store and places.json, as their readers take them from disk; the first
// byte picks the reader. A record that reads is written and read again: the second text must be
// the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lines/line_records.h"
#include "places/place_store.h"

namespace {

namespace lines = pathwright::core::lines;
namespace places = pathwright::core::places;

template <class Record, class Read, class Write>
void stable(std::string_view bytes, Read read, Write write) {
    auto first = read(bytes);
    auto* record = std::get_if<Record>(&first);
    if (!record) return;
    const std::string text = write(*record);
    auto second = read(text);
    auto* again = std::get_if<Record>(&second);
    if (!again || write(*again) != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            stable<lines::StoredLine>(
                bytes, &lines::readStoredLine,
                [](const lines::StoredLine& line) { return lines::lineText(line); });
            break;
        case 1:
            stable<lines::StoredStrays>(bytes, &lines::readStoredStrays, &lines::straysText);
            break;
        default:
            stable<std::vector<places::Place>>(bytes, &places::readFileText, &places::fileText);
            break;
    }
    return 0;
}
