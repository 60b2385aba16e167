// The changed-path filters' hash and bits.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "commit_graph.hpp"

namespace history = quarnel::history;

TEST(CommitGraphFilters, MurmurHashAndFilterBits) {
  // Reference values of MurmurHash3's 32-bit form.
  EXPECT_EQ(history::graph::murmur3(0, "", 2), 0u);
  // With no input bytes only the final mixing of the seed is left, so this checks that step alone.
  EXPECT_EQ(history::graph::murmur3(1, "", 2), 0x514e28b7u);
  EXPECT_EQ(history::graph::murmur3(0, "The quick brown fox jumps over the lazy dog", 2),
            0x2e4ff723u);
  // The versions differ only on bytes from 0x80 up.
  EXPECT_EQ(history::graph::murmur3(7, "docs/a.md", 1), history::graph::murmur3(7, "docs/a.md", 2));
  EXPECT_NE(history::graph::murmur3(7, "\xc3\xa9", 1), history::graph::murmur3(7, "\xc3\xa9", 2));

  const auto key = history::graph::bloom_key("docs/a.md", 2);
  std::vector<std::uint8_t> filter(8, 0);
  // A filter with no bits set proves that the path did not change.
  EXPECT_FALSE(history::graph::bloom_may_contain(filter, key, 7));
  // Sets the bits by hand, independently of the code under test. The filter has 8 bytes, hence 64
  // bits, and the seven probes step from hash0 by hash1 in wrapping 32-bit arithmetic. Bit 13, for
  // example, is bit 5 of byte 1.
  for (std::uint32_t i = 0; i < 7; ++i) {
    const std::uint32_t bit = (key.hash0 + i * key.hash1) % 64;
    filter[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
  }
  EXPECT_TRUE(history::graph::bloom_may_contain(filter, key, 7));
  EXPECT_TRUE(history::graph::bloom_may_contain({}, key, 7)) << "an empty filter tells nothing";
}
