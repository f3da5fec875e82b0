// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/task_failure.h"

namespace pathwright::kit {

// Turns an exception into an operation name and a message. caught() belongs inside a handler,
// where there is a current exception; a null pointer or a throw not derived from std::exception
// gives "an unknown fault".
TaskFailure TaskFailure::caught(std::string operation) {
    return of(std::move(operation), std::current_exception());
}

TaskFailure TaskFailure::of(std::string operation, const std::exception_ptr& thrown) {
    std::string message = "an unknown fault";
    try {
        if (thrown) std::rethrow_exception(thrown);
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
    }
    return {std::move(operation), std::move(message)};
}

std::string TaskFailure::line() const { return operation + " stopped on a fault: " + message; }

}  // namespace pathwright::kit
