// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <string>

namespace pathwright::kit {

/// A body that threw instead of giving its value: a fault, handed on as a failed value so it
/// neither ends the program nor crosses the event loop.
struct TaskFailure {
    /// The name of the operation or task that threw.
    std::string operation;
    /// What it threw.
    std::string message;

    /// The failure of what is being handled in the current catch block.
    static TaskFailure caught(std::string operation);
    /// The failure of a thrown exception.
    static TaskFailure of(std::string operation, const std::exception_ptr& thrown);
    /// "{operation} stopped on a fault: {message}", the line the log gets.
    std::string line() const;

    friend bool operator==(const TaskFailure&, const TaskFailure&) = default;
};

}  // namespace pathwright::kit
