// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "base/result.h"

namespace pathwright::core::fit {

/// Why a FIT file could not be read; text() is what the user sees.
struct FitError {
    enum class Kind { NotFit, EndsEarly, CheckSum, Damaged };
    Kind kind;
    std::string detail;  // only for Damaged

    static FitError notFit() { return {Kind::NotFit, {}}; }
    static FitError endsEarly() { return {Kind::EndsEarly, {}}; }
    static FitError checkSum() { return {Kind::CheckSum, {}}; }
    static FitError damaged(std::string what) { return {Kind::Damaged, std::move(what)}; }

    std::string text() const {
        switch (kind) {
            case Kind::NotFit:
                return "not a FIT file";
            case Kind::EndsEarly:
                return "the FIT file ends early (part copied?)";
            case Kind::CheckSum:
                return "the FIT file's check sum is wrong (damaged or part copied)";
            case Kind::Damaged:
                break;
        }
        return "the FIT file is damaged: " + detail;
    }
    bool operator==(const FitError&) const = default;
};

/// A value or the FitError that kept it from being made.
template <class T>
using Result = base::Result<T, FitError>;

}  // namespace pathwright::core::fit
