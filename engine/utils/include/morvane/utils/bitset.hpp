#pragma once
// Growable bit sets; `SmallBitSet` keeps the numbers 0 to 63 inline.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane::utils {

class BitSet {
 public:
  void insert(std::size_t i);
  bool contains(std::size_t i) const;
  std::size_t word_count() const { return words_.size(); }

 private:
  std::vector<std::uint64_t> words_;  // grows zeroed, never shrinks
};

class SmallBitSet {
 public:
  void insert(std::size_t i);
  bool contains(std::size_t i) const;

 private:
  std::uint64_t low_ = 0;
  BitSet high_;  // number i >= 64 is bit i - 64 here
};

}  // namespace morvane::utils
