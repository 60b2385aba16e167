#include "morvane/utils/hash.hpp"

#include <bit>
#include <cstring>

namespace morvane::utils {
namespace {

inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = std::rotl(v1, 13);
  v1 ^= v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = std::rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = std::rotl(v1, 17);
  v1 ^= v2;
  v2 = std::rotl(v2, 32);
}

// One unaligned load on little-endian machines: GCC does not merge the byte loop, which
// made hashing a buffer three times slower than the rounds themselves.
inline std::uint64_t load_le64(const unsigned char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  } else {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  }
}

}  // namespace

void StableHasher::write(const void* data, std::size_t len) {
  const auto* p = static_cast<const unsigned char*>(data);
  length_ += len;
  if (ntail_ != 0) {
    while (ntail_ < 8 && len > 0) {
      tail_ |= std::uint64_t{*p++} << (8 * ntail_++);
      --len;
    }
    if (ntail_ < 8) return;
    absorb(tail_);
    tail_ = 0;
    ntail_ = 0;
  }
  while (len >= 8) {
    absorb(load_le64(p));
    p += 8;
    len -= 8;
  }
  while (len > 0) {
    tail_ |= std::uint64_t{*p++} << (8 * ntail_++);
    --len;
  }
}

// Values of one, two and four bytes join the tail directly, as the byte loop of `write`
// would put them: their hashes are the same, without a loop per byte.
void StableHasher::write_small(std::uint64_t v, unsigned bytes) {
  length_ += bytes;
  tail_ |= v << (8 * ntail_);
  ntail_ += bytes;
  if (ntail_ < 8) return;
  absorb(tail_);
  ntail_ -= 8;
  // The bytes that did not fit are the top `ntail_` of the value.
  tail_ = ntail_ == 0 ? 0 : v >> (8 * (bytes - ntail_));
}

void StableHasher::write_u16(std::uint16_t v) { write_small(v, 2); }

void StableHasher::write_u32(std::uint32_t v) { write_small(v, 4); }

void StableHasher::write_str(std::string_view text) {
  write(text.data(), text.size());
  write_u8(0xff);
}

Hash128 StableHasher::finish128() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  const std::uint64_t b = ((length_ & 0xff) << 56) | tail_;
  v3 ^= b;
  sip_round(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xee;
  for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
  Hash128 out;
  out.lo = v0 ^ v1 ^ v2 ^ v3;
  v1 ^= 0xdd;
  for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
  out.hi = v0 ^ v1 ^ v2 ^ v3;
  return out;
}

void hash_value(StableHasher& h, double v) { h.write_u64(std::bit_cast<std::uint64_t>(v)); }

}  // namespace morvane::utils
