#pragma once

#include <string>
#include <utility>
#include <variant>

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
class FitResult {
  public:
    FitResult(T value) : v_(std::move(value)) {}
    FitResult(FitError error) : v_(std::move(error)) {}
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    const FitError& error() const { return std::get<1>(v_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

  private:
    std::variant<T, FitError> v_;
};

}  // namespace pathwright::core::fit
