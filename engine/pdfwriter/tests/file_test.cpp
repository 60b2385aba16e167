// The file layer: the digest that names a file's bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file.hpp"

namespace {

using morvane::pdfw::detail::FileDigest;

morvane::utils::Hash128 digest_of(std::string_view bytes, std::span<const std::size_t> pieces) {
  FileDigest d;
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t at = 0;
  for (std::size_t i = 0; at < bytes.size(); ++i) {
    const std::size_t n =
        pieces.empty() ? bytes.size() : std::min(pieces[i % pieces.size()], bytes.size() - at);
    d.write(p + at, n);
    at += n;
  }
  return d.finish();
}

TEST(PdfFile, TheDigestFollowsTheBytesNotTheirPieces) {
  std::string bytes;
  std::uint32_t x = 12345;
  for (int i = 0; i < 300; ++i) {
    x = x * 1103515245u + 12345u;
    bytes += static_cast<char>(x >> 24);
  }
  const auto whole = digest_of(bytes, {});
  const std::vector<std::vector<std::size_t>> splits = {{1},     {3, 7},  {31},      {32},
                                                        {33, 1}, {64, 5}, {100, 200}};
  for (const auto& s : splits) EXPECT_EQ(digest_of(bytes, s), whole);

  // Every prefix, and every single-bit change of a 65-byte prefix, gives its own digest:
  // zeros appended are not padding, and no position is left out.
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  std::size_t made = 0;
  auto add = [&](std::string_view b) {
    const auto h = digest_of(b, {});
    seen.insert({h.lo, h.hi});
    ++made;
  };
  const std::string zeros(80, '\0');
  for (std::size_t n = 0; n <= zeros.size(); ++n) add(std::string_view(zeros).substr(0, n));
  std::string flipped = bytes.substr(0, 65);
  for (std::size_t i = 0; i < flipped.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
      add(flipped);
      flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
    }
  }
  EXPECT_EQ(seen.size(), made);
}

}  // namespace
