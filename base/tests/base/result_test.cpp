// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace pathwright::base {
namespace {

// Checks a type that holds either a value or an error, with this small struct as the error. Either
// one converts straight into a Result, and asking for the side that is not held throws
// BadResultAccess. The tests cover an optional as the value, a Result without a value and a value
// that can only be moved.
struct Refusal {
    std::string why;
    bool operator==(const Refusal&) const = default;
};

TEST(Result, HoldsAValueOrAnError) {
    Result<std::optional<std::string>, Refusal> none = std::nullopt;
    ASSERT_TRUE(none.hasValue()) << "an empty optional is a value, not a failure";
    EXPECT_FALSE(none->has_value());
    Result<std::optional<std::string>, Refusal> name = std::string("GPX");
    ASSERT_TRUE(name);
    // The first star opens the Result, the second the optional inside it.
    EXPECT_EQ(**name, "GPX");
    EXPECT_THROW((void)name.error(), BadResultAccess);

    Result<std::uint32_t, Refusal> failed = Refusal{"changed"};
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), Refusal{"changed"});
    EXPECT_EQ(failed.valueOr(7u), 7u);
    EXPECT_THROW((void)failed.value(), BadResultAccess);

    // With no value to give, a default-made Result<void> stands for success.
    Result<void, Refusal> done;
    EXPECT_TRUE(done);
    EXPECT_THROW((void)done.error(), BadResultAccess);
    Result<void, Refusal> refused = Refusal{"no folder"};
    ASSERT_FALSE(refused);
    EXPECT_THROW(refused.value(), BadResultAccess);
    EXPECT_EQ(refused.error().why, "no folder");
}

TEST(Result, MovesItsValueAndErrorOut) {
    Result<std::unique_ptr<int>, Refusal> held = std::make_unique<int>(4);
    // A unique_ptr cannot be copied, so this compiles only because value() on an expiring Result
    // hands its content over.
    std::unique_ptr<int> taken = std::move(held).value();
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, 4);
    Result<std::unique_ptr<int>, Refusal> failed = Refusal{"gone"};
    const Refusal why = std::move(failed).error();
    EXPECT_EQ(why.why, "gone");
}

}  // namespace
}  // namespace pathwright::base
