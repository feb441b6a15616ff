/*
 * Pins how base::Result and base::Status keep success and failure apart: ok() and the bool
 * conversion tell which side is held, and reading the other one throws std::logic_error. halve()
 * supplies both outcomes to several of the tests.
 */
#include "base/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using Text = base::Result<std::string, std::string>;

// An even n gives its half as text and an odd one the error, so 8 gives "4" and 3 gives "odd".
// Both sides are strings, so base::fail is what marks the error.
Text halve(int n) {
  if (n % 2 != 0) return base::fail("odd");
  return std::to_string(n / 2);
}

TEST(Result, HoldsTheValueOrTheError) {
  Text even = halve(8);
  ASSERT_TRUE(even.ok());
  EXPECT_TRUE(static_cast<bool>(even));
  EXPECT_EQ(even.value(), "4");
  EXPECT_EQ(even.valueOr("none"), "4");

  // Value and error of one type stay apart.
  Text odd = halve(3);
  ASSERT_FALSE(odd.ok());
  EXPECT_FALSE(static_cast<bool>(odd));
  EXPECT_EQ(odd.error(), "odd");
  EXPECT_EQ(odd.valueOr("none"), "none");
}

TEST(Result, ReadingTheWrongSideIsCaught) {
  Text odd = halve(3);
  EXPECT_THROW(static_cast<void>(odd.value()), std::logic_error);
  // value() on an rvalue hands its content out by move and must check the side too.
  EXPECT_THROW(static_cast<void>(std::move(odd).value()), std::logic_error);
  const Text even = halve(2);
  EXPECT_THROW(static_cast<void>(even.error()), std::logic_error);
}

TEST(Result, MovesAValueThatCannotBeCopied) {
  // Compiles just because construction and the rvalue value() both move.
  base::Result<std::unique_ptr<int>, int> held = std::make_unique<int>(7);
  std::unique_ptr<int> taken = std::move(held).value();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 7);
}

TEST(Status, OkOrError) {
  base::Status<std::string> fine;
  EXPECT_TRUE(fine.ok());
  EXPECT_NO_THROW(fine.value());
  EXPECT_THROW(static_cast<void>(fine.error()), std::logic_error);

  base::Status<std::string> failed = base::fail(std::string("disk full"));
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "disk full");
  EXPECT_THROW(failed.value(), std::logic_error);
}

TEST(Status, OfAResultKeepsItsErrorAndDropsItsValue) {
  EXPECT_TRUE(base::statusOf(halve(4)).ok());
  base::Status<std::string> odd = base::statusOf(halve(5));
  ASSERT_FALSE(odd.ok());
  EXPECT_EQ(odd.error(), "odd");
}

}  // namespace
