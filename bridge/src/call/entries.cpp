// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>

#include "call/entry.h"
#include "call/log_hook.h"
#include "logging/logging.h"
#include "pathwright.h"

namespace call = pathwright::bridge::call;

extern "C" {

// Passes C calls on to call::call over this build's tables; the three call entries differ only in
// whether they add a file or a progress function. The other two entries free returned texts and
// set the log function.
char* pw_call(const char* command, const char* arguments, char** error) {
    return call::call(call::commandTables(), command, arguments, std::nullopt, error);
}

char* pw_call_bytes(const char* command, const char* arguments, const uint8_t* bytes, size_t count,
                    char** error) {
    return call::call(call::commandTables(), command, arguments, call::fileOf(bytes, count), error);
}

char* pw_call_progress(const char* command, const char* arguments, pw_progress_function progress,
                       void* context, char** error) {
    return call::call(call::commandTables(), command, arguments, std::nullopt, error,
                      call::Progress(progress, context));
}

// Matches the malloc in newString; NULL does nothing.
void rd_string_free(char* text) { std::free(text); }

void pw_set_log(pw_log_function log) {
    // The app's function is handed over first, so that it is set before the first setLog sends
    // messages to write.
    pathwright::bridge::logging::setApp(log);
    pathwright::core::logging::setLog(&pathwright::bridge::logging::write);
}

}  // extern "C"
