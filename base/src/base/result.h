// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace pathwright::base {

/// Thrown only when code reads the value of a failed result (or the error of a good one): a bug.
class BadResultAccess : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

/// A value or the error that stopped it; failures the user sees travel as these, never as throws.
template <class T, class E>
class [[nodiscard]] Result {
    static_assert(!std::is_same_v<std::remove_cv_t<T>, E>, "a value of the error's own type");

  public:
    using value_type = T;
    using error_type = E;

    /// A good result, from anything T can be made from.
    template <class U = T>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Result> &&
             !std::is_same_v<std::remove_cvref_t<U>, E>) Result(U&& value)
        : state_(std::in_place_index<0>, std::forward<U>(value)) {}

    /// A failed result.
    Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

    /// True when this holds a value.
    bool hasValue() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return hasValue(); }

    /// The value; reading it from a failed result is a bug and throws BadResultAccess.
    T& value() & {
        check(true);
        return std::get<0>(state_);
    }
    const T& value() const& {
        check(true);
        return std::get<0>(state_);
    }
    T&& value() && {
        check(true);
        return std::get<0>(std::move(state_));
    }

    /// The error; reading it from a good result is a bug and throws BadResultAccess.
    const E& error() const& {
        check(false);
        return std::get<1>(state_);
    }
    E&& error() && {
        check(false);
        return std::get<1>(std::move(state_));
    }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    /// The value, or the fallback when this failed.
    template <class U>
    T valueOr(U&& fallback) const& {
        return hasValue() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
    }

  private:
    void check(bool wantValue) const {
        if (hasValue() != wantValue)
            throw BadResultAccess(wantValue ? "the value of a failed result was read"
                                            : "the error of a good result was read");
    }

    std::variant<T, E> state_;
};

/// A step that gives nothing back but may fail.
template <class E>
class [[nodiscard]] Result<void, E> {
  public:
    using value_type = void;
    using error_type = E;

    /// Success.
    Result() = default;
    /// A failed step.
    Result(E error) : error_(std::move(error)) {}

    bool hasValue() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept { return hasValue(); }

    /// Does nothing on success; on a failed step it is a bug and throws BadResultAccess.
    void value() const {
        if (error_) throw BadResultAccess("the value of a failed result was read");
    }

    /// The error; reading it from a good result is a bug and throws BadResultAccess.
    const E& error() const& {
        if (!error_) throw BadResultAccess("the error of a good result was read");
        return *error_;
    }
    E&& error() && {
        if (!error_) throw BadResultAccess("the error of a good result was read");
        return std::move(*error_);
    }

  private:
    std::optional<E> error_;
};

}  // namespace pathwright::base
