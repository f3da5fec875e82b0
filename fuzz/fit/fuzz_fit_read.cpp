// SPDX-License-Identifier: GPL-3.0-or-later
// Every FIT input must end in an answer or in one of the reader's error texts, never in a fault;
// fields read straight from a message's bytes must read as the decoded message holds them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fit/crc.h"
#include "fit/decode.h"
#include "fit/messages.h"
#include "fit/reader_gpx.h"

namespace {

void checkText(const std::string& text) {
    if (text != "not a FIT file" && text != "the FIT file ends early (part copied?)" &&
        text != "the FIT file's check sum is wrong (damaged or part copied)" &&
        text.rfind("the FIT file is damaged: message type ", 0) != 0) {
        __builtin_trap();
    }
}

namespace fit = pathwright::core::fit;

class SameFields final : public fit::RecordVisitor {
  public:
    void data(const fit::DataRecord& record) override {
        const fit::Message m = fit::message(record);
        for (const auto& f : record.definition.fields) {
            if (fit::wholeField(record, f.number) != fit::wholeNumber(m, f.number))
                __builtin_trap();
        }
        if (fit::wholeField(record, 253) != fit::wholeNumber(m, 253)) __builtin_trap();
    }
};

void readAll(std::span<const std::uint8_t> bytes) {
    SameFields same;
    (void)fit::decode(bytes, same);
    auto all = fit::messages(bytes);
    if (!all.hasValue()) checkText(all.error().text());
    auto course = fit::courseGpx(bytes);
    if (!course.hasValue()) checkText(course.error().text());
    auto activity = fit::activityGpx(bytes, "fuzz");
    if (!activity.hasValue()) checkText(activity.error().text());
}

// The input as the records of a file with a right header and CRC, so mutations reach the
// record decoder instead of stopping at the check sum.
std::vector<std::uint8_t> wrapped(std::span<const std::uint8_t> records) {
    std::vector<std::uint8_t> f = {14, 0x20, 0x5C, 0x08};
    const auto n = static_cast<std::uint32_t>(records.size());
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    f.insert(f.end(), {'.', 'F', 'I', 'T', 0, 0});
    f.insert(f.end(), records.begin(), records.end());
    const std::uint16_t crc = pathwright::core::fit::crc16(f);
    f.push_back(static_cast<std::uint8_t>(crc));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    readAll(bytes);
    if (size > 14) readAll(wrapped(bytes.subspan(14)));
    return 0;
}
