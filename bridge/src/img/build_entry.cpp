// SPDX-License-Identifier: GPL-3.0-or-later
#include "call/entry.h"
#include "call/frame.h"
#include "img/build_commands.h"
#include "pathwright.h"

namespace call = pathwright::bridge::call;

extern "C" {

// Gives C callers the image build: it parses the argument text and runs buildImage, both inside
// call::guard, so a failed parse leaves by the same path as the build's own answer, through
// call::answer.
char* pw_img_build(const char* arguments, pw_progress_function progress, void* context,
                   char** error) {
    call::Outcome outcome = call::guard([&]() -> call::Answer {
        call::Read<call::Json> read = call::read(arguments);
        if (!read) return read.failure();
        return pathwright::bridge::img::buildImage(
            call::Request("pw_img_build", *read, std::nullopt), progress, context);
    });
    return call::answer("pw_img_build", std::move(outcome), error);
}

}  // extern "C"
