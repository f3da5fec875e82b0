// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as an LBL subfile: parsing fails only with its texts, and every label that comes out
// is clean text (valid UTF-8, no blanks at the ends or twice, none of the control characters).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "labels/labels.h"

namespace {

void checkClean(const std::string& text) {
    if (text.empty() || text.front() == ' ' || text.back() == ' ') __builtin_trap();
    if (text.find("  ") != std::string::npos) __builtin_trap();
    if (pathwright::base::utf8::firstFault(text)) __builtin_trap();
    for (char c : text)
        if ((c >= 0x01 && c <= 0x06) || (c >= 0x1D && c <= 0x1F)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto labels = pathwright::roads::Labels::parse(std::vector<uint8_t>(data, data + size));
    if (!labels) {
        const std::string& text = labels.error().text();
        if (text != "not a GARMIN LBL file" && text.rfind("labels in an encoding", 0) != 0 &&
            text.rfind("its label data (", 0) != 0)
            __builtin_trap();
        return 0;
    }
    for (uint32_t label = 0; label < 64; ++label) {
        if (auto text = labels->text(label)) checkClean(*text);
        if (auto record = labels->poiLabel(label))
            if (auto text = labels->text(*record)) checkClean(*text);
    }
    return 0;
}
