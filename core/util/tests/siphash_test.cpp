/*
 * Compares SipHash-2-4 and SipHash-1-3 with fixed expected values, then checks that the result
 * does not depend on how the input is split and that keyed tables do not use zero keys. Messages
 * from counting hold the value i at index i, so a reordered byte changes the input.
 */
#include "quarnel/util/siphash.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace quarnel::util::siphash;

std::string counting(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i));
  return s;
}

// The reference vectors of the SipHash paper and its reference code: key 00 01 ... 0f,
// message 00 01 ... (n-1).
TEST(SipHash, PublishedVectorsOf24) {
  // The key bytes 00 to 0f are read as two little-endian words, so bytes 00 to 07 give
  // 0x0706050403020100.
  constexpr std::uint64_t k0 = 0x0706050403020100ull, k1 = 0x0f0e0d0c0b0a0908ull;
  const std::uint64_t want[] = {
      0x726fdb47dd0e0e31ull, 0x74f839c593dc67fdull, 0x0d6c8009d9a94f5aull, 0x85676696d7fb7e2dull,
      0xcf2794e0277187b7ull, 0x18765564cd99a68dull, 0xcbc9466e58fee3ceull, 0xab0200f58b01d137ull,
      0x93f5f5799a932462ull, 0x9e0082df0ba9e4b0ull, 0x7a5dbbc594ddb9f3ull, 0xf4b32f46226bada7ull,
      0x751e8fbc860ee5fbull, 0x14ea5627c0843d90ull, 0xf723ca908e7af2eeull, 0xa129ca6149be45e5ull,
  };
  // The index is also the message length. Lengths 0 to 15 cover each tail length twice, with no
  // full eight-byte word before it and with one.
  for (std::size_t n = 0; n < std::size(want); ++n) {
    EXPECT_EQ(hash(kSip24, k0, k1, counting(n)), want[n]) << n << " bytes";
  }
}

// SipHash-1-3 with zero keys, as CPython computes its bytes hashes (PYTHONHASHSEED=0).
TEST(SipHash, ZeroKeyedVectorsOf13) {
  struct Case {
    std::string message;
    std::uint64_t want;
  };
  const Case cases[] = {
      {"a", 0x407448d2b89b1813ull},          {"abcdefg", 0x6db12aae9070f506ull},
      {"abcdefgh", 0x3f7b849c0b8e35eaull},   {counting(15), 0xf30eb725bb91c9eaull},
      {counting(64), 0x75e05fd5bbc870c6ull}, {std::string(1000, 'x'), 0x1b47c0cc4dd21f05ull},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hash13(0, 0, c.message), c.want) << c.message.size() << " bytes";
}

TEST(SipHash, PiecesHashLikeTheWhole) {
  const std::string message = counting(200);
  const std::uint64_t whole = hash13(7, 9, message);
  // The cuts lie around word boundaries, where leftover bytes must be carried to the next write.
  // Cut 7 with second 3 gives pieces of 7, 3 and 190 bytes, so the first word ends inside the
  // second piece.
  for (std::size_t cut : {0u, 1u, 7u, 8u, 9u, 63u, 199u, 200u}) {
    for (std::size_t second : {0u, 3u, 8u, 17u}) {
      Hasher h(kSip13, 7, 9);
      // Without the limit, 199 + 17 would give 216, and substr throws for a start beyond the 200
      // bytes.
      const std::size_t mid = std::min(message.size(), cut + second);
      h.write(std::string_view(message).substr(0, cut));
      h.write(std::string_view(message).substr(cut, mid - cut));
      h.write(std::string_view(message).substr(mid));
      EXPECT_EQ(h.finish(), whole) << cut << "+" << second;
    }
  }
}

TEST(SipHash, KeyedTablesDrawTheirKeys) {
  const Keys a = random_keys(), b = random_keys();
  EXPECT_FALSE(a.k0 == b.k0 && a.k1 == b.k1);
  // The keys are not zero: a table's hash is not the zero-keyed one anyone can compute.
  const std::string name = "a heading";
  EXPECT_NE(KeyedHash{}(name), static_cast<std::size_t>(hash13(0, 0, name)));
  // Two separate KeyedHash objects must agree, so the keys cannot be drawn anew for each object. A
  // string and a view of it must also hash alike for lookups by view.
  EXPECT_EQ(KeyedHash{}(name), KeyedHash{}(std::string_view(name)));
}

}  // namespace
