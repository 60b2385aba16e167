/*
 * Computes SipHash, a keyed 64-bit hash, over text that may arrive in pieces. Bytes gather into
 * little-endian blocks of eight, each mixed into four state words, and a last block carries the
 * leftover bytes and the length. KeyedHash runs it with keys drawn once per process.
 */
#include "quarnel/util/siphash.hpp"

#include <sys/random.h>

#include <ctime>

namespace quarnel::util::siphash {
namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

std::uint64_t load_le(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

// Refers to the four state words, so that a round changes the hasher's own members in place.
struct State {
  std::uint64_t& v0;
  std::uint64_t& v1;
  std::uint64_t& v2;
  std::uint64_t& v3;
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

}  // namespace

Hasher::Hasher(Rounds rounds, std::uint64_t k0, std::uint64_t k1)
    : rounds_(rounds),
      v0_(k0 ^ 0x736f6d6570736575ull),
      v1_(k1 ^ 0x646f72616e646f6dull),
      v2_(k0 ^ 0x6c7967656e657261ull),
      v3_(k1 ^ 0x7465646279746573ull) {}

void Hasher::compress(std::uint64_t block) {
  State s{v0_, v1_, v2_, v3_};
  s.v3 ^= block;
  for (int i = 0; i < rounds_.compression; ++i) s.round();
  s.v0 ^= block;
}

void Hasher::write(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  // The length modulo 8 tells how many bytes wait in tail_: after 11 bytes there are three, and
  // the next lands at bit 24.
  std::size_t filled = static_cast<std::size_t>(length_ % 8);
  length_ += n;
  // Complete a block left over from the previous piece first.
  while (filled != 0 && n > 0) {
    tail_ |= static_cast<std::uint64_t>(*p++) << (8 * filled);
    --n;
    if (++filled == 8) {
      compress(tail_);
      tail_ = 0;
      filled = 0;
    }
  }
  for (; n >= 8; n -= 8, p += 8) compress(load_le(p));
  // If bytes are left here, tail_ is empty, as the first loop ends with a full block or with n at
  // 0.
  for (std::size_t i = 0; i < n; ++i) tail_ |= static_cast<std::uint64_t>(p[i]) << (8 * i);
}

std::uint64_t Hasher::finish() const {
  // Works on a copy, so more can be written afterwards and finish() called again.
  Hasher h = *this;
  // The low byte of the length goes into the top byte, which at most seven leftover bytes leave
  // free.
  h.compress(h.tail_ | ((h.length_ & 0xFF) << 56));
  State s{h.v0_, h.v1_, h.v2_, h.v3_};
  s.v2 ^= 0xFF;
  for (int i = 0; i < rounds_.finalisation; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t hash(Rounds rounds, std::uint64_t k0, std::uint64_t k1, std::string_view message) {
  Hasher h(rounds, k0, k1);
  h.write(message);
  return h.finish();
}

Keys random_keys() {
  std::uint64_t buf[2] = {0, 0};
  auto* out = reinterpret_cast<unsigned char*>(buf);
  std::size_t got = 0;
  while (got < sizeof buf) {
    const ssize_t r = getrandom(out + got, sizeof buf - got, 0);
    if (r <= 0) break;  // only EINTR in practice; fall back to the time below
    got += static_cast<std::size_t>(r);
  }
  if (got < sizeof buf) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    buf[0] ^= static_cast<std::uint64_t>(ts.tv_nsec) * 0x9e3779b97f4a7c15ull;
    buf[1] ^= static_cast<std::uint64_t>(ts.tv_sec) ^ reinterpret_cast<std::uintptr_t>(&ts);
  }
  return {buf[0], buf[1]};
}

std::size_t KeyedHash::operator()(std::string_view text) const noexcept {
  // Set once, even with several threads calling; equal texts must hash alike for as long as a
  // table lives.
  static const Keys keys = random_keys();
  return static_cast<std::size_t>(hash13(keys.k0, keys.k1, text));
}

}  // namespace quarnel::util::siphash
