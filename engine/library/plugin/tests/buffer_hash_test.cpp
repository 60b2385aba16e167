// The cache key of a call's buffers: equal bytes meet wherever they are stored, and the
// nearby inputs a document makes (a length more, a byte changed, zeros at the end) do not.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "../src/buffer_hash.hpp"

namespace morvane::library::plugin_rt {
namespace {

std::pair<std::uint64_t, std::uint64_t> of(const std::string& s) {
  const utils::Hash128 h = buffer_hash(s);
  return {h.lo, h.hi};
}

// A buffer with every byte value, as plugins take arbitrary bytes.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  std::uint32_t x = 0x2545f491;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  return s;
}

TEST(BufferHash, EqualBytesHashEquallyWhateverTheirAlignment) {
  for (std::size_t n : {0u, 1u, 7u, 31u, 32u, 33u, 64u, 1000u, 1024u, 4099u}) {
    const std::string a = pattern(n);
    for (std::size_t shift = 1; shift < 9; ++shift) {
      const std::string padded = std::string(shift, '#') + a;
      EXPECT_EQ(buffer_hash(std::string_view(padded).substr(shift)), buffer_hash(a))
          << "length " << n << ", offset " << shift;
    }
  }
}

TEST(BufferHash, NearbyInputsAllDiffer) {
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  std::set<std::string> inputs;
  const auto add = [&](const std::string& s) {
    seen.insert(of(s));
    inputs.insert(s);
  };
  // Every length of zeros, of one repeated byte and of the prefixes of one buffer: a
  // zero-padded last block must not meet the longer input it pads to.
  const std::string p = pattern(300);
  for (std::size_t n = 0; n <= 300; ++n) {
    add(std::string(n, '\0'));
    add(std::string(n, 'x'));
    if (n > 0) add(p.substr(0, n));
  }
  // Every single-bit change of a buffer, in each lane and in the padded rest.
  const std::string base = pattern(77);
  for (std::size_t i = 0; i < base.size(); ++i)
    for (int bit = 0; bit < 8; ++bit) {
      std::string s = base;
      s[i] = static_cast<char>(s[i] ^ (1 << bit));
      add(s);
    }
  // Words swapped between lanes and blocks.
  const std::string w = pattern(64);
  add(w);
  add(w.substr(8, 8) + w.substr(0, 8) + w.substr(16));
  add(w.substr(32) + w.substr(0, 32));
  EXPECT_EQ(seen.size(), inputs.size());
  EXPECT_GT(inputs.size(), 1500u);
}

TEST(BufferHash, BothHalvesDependOnEveryByte) {
  const std::string base = pattern(100);
  const auto [lo, hi] = of(base);
  for (std::size_t i = 0; i < base.size(); ++i) {
    std::string s = base;
    s[i] = static_cast<char>(s[i] ^ 0x80);
    const auto [lo2, hi2] = of(s);
    EXPECT_NE(lo, lo2) << "byte " << i;
    EXPECT_NE(hi, hi2) << "byte " << i;
  }
}

}  // namespace
}  // namespace morvane::library::plugin_rt
