/*
 * Checks that populate leaves a one-mebibyte buffer unchanged for empty, tiny, unaligned and
 * whole-buffer stretches, then calls it on a string's reserved but unused capacity.
 */
#include "quarnel/util/pages.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

namespace pages = quarnel::util::pages;

// Mapping memory in ahead changes none of its bytes, whatever stretch is asked for.
TEST(Pages, PopulateKeepsTheBytes) {
  std::string buffer(1 << 20, 'x');
  // 4099 is 3 modulo 256, so neighbouring marks differ: 0, 3, 6 and so on.
  for (std::size_t i = 0; i < buffer.size(); i += 4099) buffer[i] = static_cast<char>(i);
  const std::string before = buffer;
  const std::pair<std::size_t, std::size_t> stretches[] = {
      {0, 0}, {1, 0}, {0, 1}, {4095, 2}, {7, 70000}, {0, 1 << 20}, {123, (1 << 20) - 123},
  };
  for (const auto& [from, size] : stretches) {
    pages::populate(buffer.data() + from, size);
    EXPECT_EQ(buffer, before) << from << "+" << size;
  }
  std::string fresh;
  fresh.reserve(1 << 20);
  pages::populate(fresh.data(), fresh.capacity());
  fresh.append(1 << 20, 'y');
  EXPECT_EQ(fresh, std::string(1 << 20, 'y'));
}

}  // namespace
