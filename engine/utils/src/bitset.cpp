/*
 * Keeps sets of indices as bits in 64-bit words; insertion grows the word list, while a lookup
 * past its end is simply false.
 */
#include "morvane/utils/bitset.hpp"

namespace morvane::utils {

void BitSet::insert(std::size_t i) {
  const std::size_t word = i / 64;
  if (word >= words_.size()) words_.resize(word + 1, 0);
  words_[word] |= std::uint64_t{1} << (i % 64);
}

bool BitSet::contains(std::size_t i) const {
  const std::size_t word = i / 64;
  return word < words_.size() && ((words_[word] >> (i % 64)) & 1) != 0;
}

// Index 64 becomes bit 0 of `high_`.
void SmallBitSet::insert(std::size_t i) {
  if (i < 64)
    low_ |= std::uint64_t{1} << i;
  else
    high_.insert(i - 64);
}

bool SmallBitSet::contains(std::size_t i) const {
  return i < 64 ? ((low_ >> i) & 1) != 0 : high_.contains(i - 64);
}

}  // namespace morvane::utils
