#pragma once
// SipHash (Aumasson and Bernstein) with a chosen number of rounds: 1-3 is the fast variant
// the core uses for in-memory content hashes and note uids, 2-4 the original one.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarnel::util::siphash {

struct Rounds {
  int compression = 1;  // per 8-byte block
  int finalisation = 3;
};

inline constexpr Rounds kSip13{1, 3};
inline constexpr Rounds kSip24{2, 4};

// Hashes a message given in pieces; the result equals hashing the pieces joined.
class Hasher {
 public:
  Hasher(Rounds rounds, std::uint64_t k0, std::uint64_t k1);
  void write(std::string_view bytes);
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t block);

  Rounds rounds_;
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;    // the bytes of a block not yet complete, little-endian
  std::uint64_t length_ = 0;  // bytes written so far
};

std::uint64_t hash(Rounds rounds, std::uint64_t k0, std::uint64_t k1, std::string_view message);

inline std::uint64_t hash13(std::uint64_t k0, std::uint64_t k1, std::string_view message) {
  return hash(kSip13, k0, k1, message);
}

struct Keys {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// Fresh keys from the system's random source (the clock where it fails).
Keys random_keys();

// A hash for tables keyed by text from a document: its keys are drawn once per process, so
// a crafted document cannot fill one bucket with colliding names and make every look-up
// walk them all, as it can against a hash whose seed is fixed.
struct KeyedHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept;
};

}  // namespace quarnel::util::siphash
