#pragma once
// Sixteen bytes at a time: compilers turn the compares of these vectors into a few vector
// instructions, which the scans of prose use to step past stretches without the bytes they
// look for.

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarnel::util::bytes16 {

using Bytes = unsigned char __attribute__((vector_size(16)));
// Signed lanes, for scans that want NUL and every byte from 0x80 up in one compare (`< 1`).
using SignedBytes = signed char __attribute__((vector_size(16)));

inline Bytes load(const void* p) {
  Bytes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline SignedBytes load_signed(const void* p) {
  SignedBytes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

#if defined(__SSE2__)
// One bit a lane of a compare's result: a single instruction where the machine has one,
// where reading the halves as words took a dozen.
template <class Mask>
unsigned lane_bits(Mask m) {
  static_assert(sizeof(Mask) == 16);
  __m128i v;
  std::memcpy(&v, &m, sizeof v);
  return static_cast<unsigned>(_mm_movemask_epi8(v));
}

// Whether any lane of a compare's result is set.
template <class Mask>
bool any(Mask m) {
  return lane_bits(m) != 0;
}

// The first set lane of a compare's result, 16 when none is.
template <class Mask>
unsigned first_set(Mask m) {
  const unsigned bits = lane_bits(m);
  return bits == 0 ? 16 : static_cast<unsigned>(std::countr_zero(bits));
}
#else
// A compare's result as a 16-bit mask, lane k in bit k.
template <class Mask>
unsigned lane_bits(Mask m) {
  static_assert(sizeof(Mask) == 16);
  unsigned bits = 0;
  for (unsigned k = 0; k < 16; ++k)
    if (m[k]) bits |= 1u << k;
  return bits;
}

// Whether any lane of a compare's result is set.
template <class Mask>
bool any(Mask m) {
  static_assert(sizeof(Mask) == 16);
  std::uint64_t halves[2];
  std::memcpy(halves, &m, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// The first set lane of a compare's result, 16 when none is.
template <class Mask>
unsigned first_set(Mask m) {
  static_assert(sizeof(Mask) == 16);
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t halves[2];
    std::memcpy(halves, &m, sizeof halves);
    if (halves[0]) return static_cast<unsigned>(std::countr_zero(halves[0])) / 8;
    if (halves[1]) return 8 + static_cast<unsigned>(std::countr_zero(halves[1])) / 8;
    return 16;
  } else {
    unsigned i = 0;
    while (i < 16 && !m[i]) ++i;
    return i;
  }
}

#endif

}  // namespace quarnel::util::bytes16
