#pragma once
// Characters and line feeds of the parser's text, which every location is measured in: the
// parser counts columns with them, and the conversion into the document tree the ends of
// what a location spans.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quarnel::asciidoc::text {

// Eight bytes at a time: every block's and inline's location is measured, and most of the
// text is measured more than once (a paragraph, then its inlines).
namespace swar {
inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
inline std::uint64_t load(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// How many bytes have their high bit set, `high` holding nothing but high bits.
inline std::uint32_t count_high(std::uint64_t high) {
  return static_cast<std::uint32_t>(((high >> 7) * kOnes) >> 56);
}
}  // namespace swar

// Sixteen bytes at a time for long texts: each lane of an accumulator counts the bytes that
// matched at its place, one vector compare and subtract per sixteen bytes, and the lanes are
// added up every few steps, before a lane's count could overflow the sum below.
namespace vec {
using Bytes = signed char __attribute__((vector_size(16)));
inline constexpr std::size_t kSteps = 15;  // 8 lanes of up to 2 * 15 add up below 256
inline Bytes load(const char* p) {
  Bytes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline std::uint32_t lanes_sum(Bytes counts) {
  std::uint64_t halves[2];
  std::memcpy(halves, &counts, sizeof halves);
  return static_cast<std::uint32_t>(((halves[0] + halves[1]) * swar::kOnes) >> 56);
}
// How many bytes of the first multiple of sixteen of `s` the test `matches` holds for (its
// result a lane compare), and past them in `i`.
template <class Matches>
inline std::uint32_t count(std::string_view s, std::size_t& i, Matches matches) {
  std::uint32_t n = 0;
  while (i + 16 <= s.size()) {
    Bytes counts{};
    for (std::size_t step = 0; step < kSteps && i + 16 <= s.size(); ++step, i += 16)
      counts -= matches(load(s.data() + i));  // a true lane is -1
    n += lanes_sum(counts);
  }
  return n;
}
}  // namespace vec

// Characters (UTF-8 sequences) in a valid UTF-8 text.
inline std::uint32_t chars(std::string_view s) {
  std::uint32_t n = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    const std::uint64_t v = swar::load(s.data() + i);
    n += 8 - swar::count_high(v & ~(v << 1) & swar::kHigh);  // 10xxxxxx continues a sequence
  }
  if (i == s.size()) return n;
  if constexpr (std::endian::native == std::endian::little) {
    // The last bytes of a text of eight or more, read with the eight bytes that end it: the
    // bytes already counted are the low ones, and are masked out.
    if (s.size() >= 8) {
      const std::size_t tail = s.size() - i;
      const std::uint64_t v = swar::load(s.data() + s.size() - 8);
      const std::uint64_t kept = ~std::uint64_t{0} << (8 * (8 - tail));
      return n + static_cast<std::uint32_t>(tail) -
             swar::count_high(v & ~(v << 1) & swar::kHigh & kept);
    }
  }
  for (; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
  return n;
}

// Line feeds in a text.
inline std::size_t line_feeds(std::string_view s) {
  constexpr std::uint64_t kLow = ~swar::kHigh;
  std::size_t i = 0;
  std::size_t n = vec::count(s, i, [](vec::Bytes v) { return v == '\n'; });
  for (; i + 8 <= s.size(); i += 8) {
    const std::uint64_t x = swar::load(s.data() + i) ^ (swar::kOnes * '\n');
    n += swar::count_high(~(((x & kLow) + kLow) | x) & swar::kHigh);  // the bytes of x that are 0
  }
  for (; i < s.size(); ++i)
    if (s[i] == '\n') ++n;
  return n;
}

}  // namespace quarnel::asciidoc::text
