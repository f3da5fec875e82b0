// Argument texts straight into pw_call: no input may crash, leak or overflow the stack, and any
// text that reads prints to a form that reads back to the same print.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "call/frame.h"
#include "model/json_text.h"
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
    return 0;
}
