#include "buffer_hash.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace morvane::library::plugin_rt {

namespace {

constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kP3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kP4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t kP5 = 0x27D4EB2F165667C5ULL;

std::uint64_t load64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

std::uint64_t round(std::uint64_t lane, std::uint64_t word) {
  lane += word * kP2;
  lane = std::rotl(lane, 31);
  return lane * kP1;
}

std::uint64_t avalanche(std::uint64_t h) {
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}

struct Lanes {
  std::uint64_t v[4] = {kP1 + kP2, kP2, 0, 0 - kP1};

  void block(const unsigned char* p) {
    v[0] = round(v[0], load64(p));
    v[1] = round(v[1], load64(p + 8));
    v[2] = round(v[2], load64(p + 16));
    v[3] = round(v[3], load64(p + 24));
  }
};

}  // namespace

utils::Hash128 buffer_hash(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  Lanes lanes;
  for (; n >= 32; n -= 32, p += 32) lanes.block(p);
  // The rest, zero-padded to a block: the length told apart inputs that differ only there.
  if (n > 0) {
    unsigned char last[32] = {};
    std::memcpy(last, p, n);
    lanes.block(last);
  }
  const std::uint64_t len = bytes.size();
  const std::uint64_t* v = lanes.v;
  // Two merges of the same lanes, with different rotations and constants: each half of
  // the result depends on every lane.
  std::uint64_t lo =
      std::rotl(v[0], 1) + std::rotl(v[1], 7) + std::rotl(v[2], 12) + std::rotl(v[3], 18);
  std::uint64_t hi =
      std::rotl(v[3], 5) + std::rotl(v[2], 17) + std::rotl(v[1], 29) + std::rotl(v[0], 41) + kP5;
  for (int i = 0; i < 4; ++i) {
    lo = (lo ^ round(0, v[i])) * kP1 + kP4;
    hi = (hi ^ round(kP3, v[3 - i] ^ kP5)) * kP4 + kP1;
  }
  lo = avalanche(lo ^ (len * kP5));
  hi = avalanche(hi + len * kP3);
  return {lo, hi};
}

}  // namespace morvane::library::plugin_rt
