// Word count: runs of characters between Unicode white space in prose and inline code.

#include <array>
#include <cstring>

#include "internal.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarnel::render::detail {

namespace {

// The ASCII White_Space characters (tab to carriage return, and space): a table stands in
// for the property lookup that most of a text's characters would otherwise cost.
constexpr auto kAsciiSpace = [] {
  std::array<bool, 128> t{};
  t[' '] = true;
  for (int c = 0x09; c <= 0x0D; ++c) t[c] = true;
  return t;
}();

// Where a count has got to: the next byte, the words so far and whether the byte before
// is in one.
struct Progress {
  std::size_t at = 0;
  std::uint64_t words = 0;
  unsigned in_word = 0;
};

// The words starting in [at, stop) one character at a time; the end reached passes `stop`
// when a character does. Apart, so that the counting of ASCII keeps its state in registers.
[[gnu::noinline]] Progress count_slowly(std::string_view text, Progress p, std::size_t stop) {
  while (p.at < stop) {
    bool space;
    const auto b = static_cast<unsigned char>(text[p.at]);
    if (b < 0x80) {
      space = kAsciiSpace[b];
      ++p.at;
    } else {
      const util::utf8::Decoded d = util::utf8::decode(text, p.at);
      p.at += d.length;
      space = d.valid && util::text::is_white_space(d.scalar);
    }
    p.words += !space && !p.in_word;
    p.in_word = !space;
  }
  return p;
}

#if defined(__SSE2__)
// The set bits of a 16-bit mask, two table reads (no popcount instruction is assumed).
constexpr auto kBits = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v)
    for (unsigned b = v; b != 0; b &= b - 1) ++t[v];
  return t;
}();
unsigned bits(unsigned v) { return kBits[v & 0xFFu] + kBits[v >> 8]; }

// One bit a byte of sixteen ASCII bytes: set for those not white space.
unsigned word_bytes(__m128i v) {
  const __m128i tab_to_cr = _mm_sub_epi8(v, _mm_set1_epi8(0x09));
  const __m128i space =
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                   _mm_cmpeq_epi8(_mm_min_epu8(tab_to_cr, _mm_set1_epi8(0x04)), tab_to_cr));
  return ~static_cast<unsigned>(_mm_movemask_epi8(space)) & 0xFFFFu;
}
#endif

}  // namespace

std::uint64_t count_words(std::string_view text) {
  const std::size_t n = text.size();
#if defined(__SSE2__)
  // Prose is mostly ASCII: sixteen bytes of it are counted at once, a word starting at
  // each byte that is not space after one that is (or after the bytes before them).
  const char* p = text.data();
  std::size_t i = 0;
  std::uint64_t words = 0;
  unsigned in_word = 0;
  while (n - i >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(v) != 0) {
      const Progress got = count_slowly(text, {i, words, in_word}, i + 16);
      i = got.at, words = got.words, in_word = got.in_word;
      continue;
    }
    const unsigned word = word_bytes(v);
    words += bits(word & ~((word << 1) | in_word));
    in_word = word >> 15;
    i += 16;
  }
  if (i == n) return words;
  // The last few bytes: the sixteen that end the text, those already counted left out (a
  // text shorter than that is padded with spaces, which start no word).
  const std::size_t left = n - i;
  const unsigned fresh = (0xFFFFu << (16 - left)) & 0xFFFFu;
  __m128i v;
  if (n >= 16) {
    v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
  } else {
    char padded[16];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded + 16 - left, p + i, left);
    v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded));
  }
  if ((static_cast<unsigned>(_mm_movemask_epi8(v)) & fresh) != 0)
    return count_slowly(text, {i, words, in_word}, n).words;
  const unsigned word = word_bytes(v) & fresh;
  const unsigned before = (word << 1) | (in_word << (16 - left));
  return words + bits(word & ~before & 0xFFFFu);
#else
  return count_slowly(text, {}, n).words;
#endif
}

}  // namespace quarnel::render::detail
