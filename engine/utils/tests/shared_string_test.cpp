#include "morvane/utils/shared_string.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace morvane::utils {
namespace {

TEST(SharedString, InlineUpToFifteenBytesAndSharedBeyond) {
  const SharedString empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_TRUE(empty.is_inline());
  const SharedString fifteen(std::string(15, 'x'));
  EXPECT_TRUE(fifteen.is_inline());
  EXPECT_EQ(fifteen.view(), std::string(15, 'x'));
  const SharedString sixteen(std::string(16, 'y'));
  EXPECT_FALSE(sixteen.is_inline());
  SharedString copy = sixteen;
  EXPECT_TRUE(copy.shares_buffer_with(sixteen));
  SharedString moved = std::move(copy);
  EXPECT_EQ(moved, sixteen);
  EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from string is empty
  moved = fifteen;
  EXPECT_EQ(moved.view(), fifteen.view());
  moved = moved;
  EXPECT_EQ(moved.view(), fifteen.view());
}

TEST(SharedString, AppendNeverChangesAnotherHolder) {
  SharedString a("0123456789");
  a.append("abcde");  // exactly fifteen bytes: still inline
  EXPECT_TRUE(a.is_inline());
  EXPECT_EQ(a.view(), "0123456789abcde");
  a.append("f");
  EXPECT_FALSE(a.is_inline());
  const SharedString b = a;
  a.append("g");
  EXPECT_EQ(a.view(), "0123456789abcdefg");
  EXPECT_EQ(b.view(), "0123456789abcdef");
  EXPECT_FALSE(a.shares_buffer_with(b));
  // Appending a string's own text to itself, alone and while the buffer is moved.
  SharedString c("0123456789abcdefghij");
  c.append(c.view());
  EXPECT_EQ(c.view(), "0123456789abcdefghij0123456789abcdefghij");
}

}  // namespace
}  // namespace morvane::utils
