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

}  // namespace
}  // namespace morvane::utils
