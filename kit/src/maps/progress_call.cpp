// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/progress_call.h"

#include "base/utf8.h"
#include "pathwright.h"

namespace pathwright::kit {
namespace {

// Runs a core command through the C entry that reports progress, and turns its outcome into a
// string or a BridgeError. The caller's std::function travels as the untyped context pointer,
// which forwardProgress casts back, skipping an empty function. Answer and error text are copied
// before the core's buffers are freed.
void forwardProgress(void* context, double fraction) {
    const auto* progress = static_cast<const std::function<void(double)>*>(context);
    if (*progress) (*progress)(fraction);
}

}  // namespace

std::string progressCallText(std::string_view command, const Bridge::Arguments& arguments,
                             const std::function<void(double)>& progress) {
    // A string_view need not end in a zero byte, so the C call gets the text of a std::string that
    // outlives it.
    const std::string name(command);
    const std::string text = Bridge::arguments(arguments);
    char* error = nullptr;
    char* answer = pw_call_progress(name.c_str(), text.c_str(), &forwardProgress,
                                    const_cast<std::function<void(double)>*>(&progress), &error);
    if (answer != nullptr) {
        std::string copy(answer);
        rd_string_free(answer);
        return copy;
    }
    if (error == nullptr) throw BridgeError("the shared code gave no answer");
    std::string message = base::utf8::lenient(error);
    rd_string_free(error);
    throw BridgeError(std::move(message));
}

}  // namespace pathwright::kit
