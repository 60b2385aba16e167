/*
 * Checks the stable hasher and the hash-caching types built around it. A plain SipHash is first
 * compared with known vectors and then serves as the yardstick for the production hasher, over
 * random streams cut into random writes and over the exact bytes that typed values produce. The
 * remaining tests count how often a cached hash is computed, and let threads race on one hash cell
 * to look for half-written values.
 */
#include "morvane/utils/hash.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace morvane::utils {
namespace {

// A reference SipHash written straight from the published algorithm, independent of
// the production hasher: whole message at once, c compression and d finalisation
// rounds, 64- or 128-bit output, any key.
struct RefSip {
  std::uint64_t v0, v1, v2, v3;
  // b must lie between 1 and 63, because a shift by 64 is undefined.
  static std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

// Returns one word, or two when `wide` is set. The rounds c and d are parameters so that the same
// code can run the 2-4 form of the known vectors and the 1-3 form compared with the hasher.
std::vector<std::uint64_t> ref_siphash(const std::vector<std::uint8_t>& msg, std::uint64_t k0,
                                       std::uint64_t k1, int c, int d, bool wide) {
  RefSip s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
           k1 ^ 0x7465646279746573ULL};
  if (wide) s.v1 ^= 0xee;
  const std::size_t blocks = msg.size() / 8;
  for (std::size_t i = 0; i < blocks; ++i) {
    std::uint64_t m = 0;
    // Bytes are combined lowest first, so the result does not depend on the machine's byte order.
    for (int j = 0; j < 8; ++j) m |= std::uint64_t{msg[8 * i + j]} << (8 * j);
    s.v3 ^= m;
    for (int r = 0; r < c; ++r) s.round();
    s.v0 ^= m;
  }
  // The last block is always present, even for an empty message. Its top byte is the length modulo
  // 256 and the up to seven leftover bytes lie below: 15 bytes make one full block, then seven
  // bytes under 0x0f.
  std::uint64_t b = std::uint64_t{msg.size() & 0xff} << 56;
  for (std::size_t j = 0; j < msg.size() % 8; ++j)
    b |= std::uint64_t{msg[8 * blocks + j]} << (8 * j);
  s.v3 ^= b;
  for (int r = 0; r < c; ++r) s.round();
  s.v0 ^= b;
  s.v2 ^= wide ? 0xee : 0xff;
  for (int r = 0; r < d; ++r) s.round();
  std::vector<std::uint64_t> out{s.v0 ^ s.v1 ^ s.v2 ^ s.v3};
  if (wide) {
    // The second word continues from the state that produced the first, so the order of these
    // steps matters.
    s.v1 ^= 0xdd;
    for (int r = 0; r < d; ++r) s.round();
    out.push_back(s.v0 ^ s.v1 ^ s.v2 ^ s.v3);
  }
  return out;
}

// Values wrap to 0 after 255.
std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i);
  return v;
}

// Takes at most eight bytes; a ninth would shift by 64.
std::uint64_t le64(std::initializer_list<unsigned> bytes) {
  std::uint64_t v = 0;
  int i = 0;
  for (auto b : bytes) v |= std::uint64_t{b} << (8 * i++);
  return v;
}

// The published SipHash-2-4 vectors (key 00 01 .. 0f, messages 00 01 .. n-1) check the
// reference before it checks the production hasher.
TEST(SipHashReference, AgreesWithPublishedSipHash24Vectors) {
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  EXPECT_EQ(ref_siphash(counting(0), k0, k1, 2, 4, false)[0], 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(ref_siphash(counting(1), k0, k1, 2, 4, false)[0], 0x74f839c593dc67fdULL);
  // The worked example of the paper: 15 bytes.
  EXPECT_EQ(ref_siphash(counting(15), k0, k1, 2, 4, false)[0], 0xa129ca6149be45e5ULL);
  // 128-bit output mode, empty message.
  const auto wide = ref_siphash(counting(0), k0, k1, 2, 4, true);
  EXPECT_EQ(wide[0], le64({0xa3, 0x81, 0x7f, 0x04, 0xba, 0x25, 0xa8, 0xe6}));
  EXPECT_EQ(wide[1], le64({0x6d, 0xf6, 0x72, 0x14, 0xc7, 0x55, 0x02, 0x93}));
}

// The setup expected of StableHasher: a zero key, one compression round, three final rounds and
// 128 bits of output.
Hash128 ref_13(const std::vector<std::uint8_t>& msg) {
  const auto r = ref_siphash(msg, 0, 0, 1, 3, true);
  return {r[0], r[1]};
}

TEST(StableHasher, AgreesWithReferenceOverRandomStreamsAndSplits) {
  // The fixed seed repeats the same streams on each run, so a failure can be reproduced.
  std::mt19937_64 rng(7);
  for (int round = 0; round < 400; ++round) {
    // Up to 69 bytes, which is eight full blocks and a tail of five.
    const std::size_t n = rng() % 70;
    std::vector<std::uint8_t> msg(n);
    for (auto& b : msg) b = static_cast<std::uint8_t>(rng());
    StableHasher h;
    std::size_t at = 0;
    while (at < n) {
      // A draw of 0 makes an empty write, which must leave the hash unchanged; the loop simply
      // draws again.
      const std::size_t take = std::min<std::size_t>(n - at, rng() % 11);
      // The short paths of whole values, at every position within a block.
      std::uint64_t w = 0;
      // w holds the next bytes lowest first, so a whole-value write must feed the stream exactly
      // as the byte write would.
      for (std::size_t j = 0; j < take && j < 8; ++j) w |= std::uint64_t{msg[at + j]} << (8 * j);
      if (take == 8 && rng() % 2 == 0) {
        h.write_u64(w);
      } else if (take == 4 && rng() % 2 == 0) {
        h.write_u32(static_cast<std::uint32_t>(w));
      } else if (take == 2 && rng() % 2 == 0) {
        h.write_u16(static_cast<std::uint16_t>(w));
      } else if (take == 1 && rng() % 2 == 0) {
        h.write_u8(static_cast<std::uint8_t>(w));
      } else {
        h.write(msg.data() + at, take);
      }
      at += take;
    }
    ASSERT_EQ(h.finish128(), ref_13(msg)) << "length " << n;
    // Called after finish128() on the same hasher, so this also fails if finishing disturbs the
    // state.
    ASSERT_EQ(h.finish(), ref_13(msg).hi);
  }
}

TEST(StableHasher, EmptyStreamAndSplitWrites) {
  EXPECT_EQ(StableHasher().finish128(), ref_13({}));
  // Raw writes add no marker between pieces, so "a" then "b" must equal "ab". write_str differs,
  // as the cases of the next test show.
  StableHasher one, two;
  one.write("ab");
  two.write("a");
  two.write("b");
  EXPECT_EQ(one.finish128(), two.finish128());
  EXPECT_EQ(one.finish128(), ref_13({0x61, 0x62}));
}

TEST(StableHasher, StreamsOfPlainValues) {
  struct Case {
    const char* name;
    void (*write)(StableHasher&);
    std::vector<std::uint8_t> bytes;
  };
  // Each case lists the exact bytes its value must feed. Texts end in 0xff, which keeps "ab" apart
  // from "a", "b"; sequences start with an 8-byte count, and an optional starts with an 8-byte 0
  // or 1.
  const Case cases[] = {
      {"text ab", [](StableHasher& h) { h.write_str("ab"); }, {0x61, 0x62, 0xff}},
      {"texts a, b",
       [](StableHasher& h) {
         h.write_str("a");
         h.write_str("b");
       },
       {0x61, 0xff, 0x62, 0xff}},
      {"usize is 8 bytes",
       [](StableHasher& h) { h.write_usize(std::uint32_t{1}); },
       {1, 0, 0, 0, 0, 0, 0, 0}},
      {"u16 little-endian", [](StableHasher& h) { h.write_u16(0x0102); }, {0x02, 0x01}},
      {"bool", [](StableHasher& h) { hash_value(h, true); }, {1}},
      {"absent optional",
       [](StableHasher& h) { hash_value(h, std::optional<std::string>{}); },
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"present optional",
       [](StableHasher& h) { hash_value(h, std::optional<std::string>{"x"}); },
       {1, 0, 0, 0, 0, 0, 0, 0, 'x', 0xff}},
      {"sequence",
       [](StableHasher& h) {
         hash_value(h, std::vector<std::uint8_t>{5, 6});
       },
       {2, 0, 0, 0, 0, 0, 0, 0, 5, 6}},
      {"u128 low half first",
       [](StableHasher& h) {
         h.write_u128({1, 2});
       },
       {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}},
      {"i128 -2 two's complement",
       [](StableHasher& h) { h.write_i128(-2); },
       {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff}},
      {"i128 high half",
       [](StableHasher& h) { h.write_i128(Int128{3} << 64 | 1); },
       {1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    StableHasher h;
    c.write(h);
    EXPECT_EQ(h.finish128(), ref_13(c.bytes)) << c.name;
  }
  StableHasher f;
  // A double must hash as its 64-bit pattern.
  hash_value(f, 1.5);
  EXPECT_EQ(f.finish128(), hash128(std::bit_cast<std::uint64_t>(1.5)));
}

// Counts calls through a pointer, so copies share one counter and the const hash() can still
// update it.
struct Counted {
  int* calls;
  int value;
  void hash(StableHasher& h) const {
    ++*calls;
    h.write_i32(value);
  }
};

TEST(LazyHash, ComputesOnceAndCopiesKeepTheHash) {
  int calls = 0;
  LazyHash<Counted> lazy(Counted{&calls, 42});
  const Hash128 outer1 = hash128(lazy);
  const Hash128 outer2 = hash128(lazy);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(outer1, outer2);
  // The copy must bring the computed hash along; the counter staying at 1 proves it.
  LazyHash<Counted> copy = lazy;
  EXPECT_EQ(hash128(copy), outer1);
  EXPECT_EQ(calls, 1);
  // The outer stream is the 16 bytes of the inner hash.
  EXPECT_EQ(outer1, hash128(hash128(Counted{&calls, 42})));
}

TEST(ManuallyHash, WritesTheStoredHash) {
  // The stored hash has no relation to the text, so a match shows that the text itself is not
  // hashed.
  const ManuallyHash<std::string> m("parsed", Hash128{3, 4});
  EXPECT_EQ(hash128(m), hash128(Hash128{3, 4}));
  EXPECT_EQ(m.get(), "parsed");
}

// Cells hold any 128-bit hash, halves of zero included; copies keep it, a reset clears
// it. Threads that race store the same number, and a reader sees either nothing or
// the whole hash, never one half.
TEST(HashLock, HoldsWholeHashesAndRacingWritersAgree) {
  // The first two values have one half zero and would fail if a single zero half were taken for an
  // empty cell.
  const Hash128 values[] = {{1, 0}, {0, 1}, {~0ULL, ~0ULL}, {0x1234, 0x5678}};
  for (const Hash128 v : values) {
    HashLock cell;
    EXPECT_EQ(cell.get(), Hash128{});
    cell.set(v);
    EXPECT_EQ(cell.get(), v);
    const HashLock copy = cell;
    EXPECT_EQ(copy.get(), v);
    cell.reset();
    EXPECT_EQ(cell.get(), Hash128{});
    EXPECT_EQ(copy.get(), v);
  }
  static_assert(std::is_nothrow_copy_constructible_v<HashLock>);

  for (int round = 0; round < 200; ++round) {
    // The first half is never zero for these rounds, so v cannot be mistaken for the empty cell.
    const Hash128 v{0x9e3779b97f4a7c15ULL * static_cast<std::uint64_t>(round + 1),
                    0xc2b2ae3d27d4eb4fULL ^ static_cast<std::uint64_t>(round)};
    HashLock cell;
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // t is captured by value because the loop changes it while threads are running.
      threads.emplace_back([&, t] {
        for (int i = 0; i < 200; ++i) {
          const Hash128 seen = cell.get();
          // The mismatch is recorded in an atomic and checked after the join, which reports it
          // once per round.
          if (seen != Hash128{} && seen != v) torn = true;
          // Threads 0 and 2 write while all four read.
          if (t % 2 == 0) cell.set(v);
        }
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_FALSE(torn.load()) << "round " << round;
    EXPECT_EQ(cell.get(), v);
  }
}

}  // namespace
}  // namespace morvane::utils
