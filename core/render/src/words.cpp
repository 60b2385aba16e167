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
// The set bits of a 16-bit mask, without assuming a popcount instruction.
[[maybe_unused]] unsigned bits(unsigned v) {
  v = v - ((v >> 1) & 0x5555u);
  v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
  v = (v + (v >> 4)) & 0x0F0Fu;
  return (v + (v >> 8)) & 0x1Fu;
}
}  // namespace

std::uint64_t count_words(std::string_view text) {
  std::uint64_t words = 0;
  bool in_word = false;
  std::size_t i = 0;
  // The ASCII White_Space characters (tab to carriage return, and space): a table stands
  // in for the property lookup that most of a text's characters would otherwise cost.
  static constexpr auto kAsciiSpace = [] {
    std::array<bool, 128> t{};
    t[' '] = true;
    for (int c = 0x09; c <= 0x0D; ++c) t[c] = true;
    return t;
  }();
  const std::size_t n = text.size();
  while (i < n) {
#if defined(__SSE2__)
    // Prose is mostly ASCII: sixteen bytes of it are counted at once, a word starting at
    // each byte that is not space after one that is (or after the bytes before them).
    if (n - i >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      if (_mm_movemask_epi8(v) == 0) {
        const __m128i tab_to_cr = _mm_sub_epi8(v, _mm_set1_epi8(0x09));
        const __m128i space =
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                         _mm_cmpeq_epi8(_mm_min_epu8(tab_to_cr, _mm_set1_epi8(0x04)), tab_to_cr));
        const auto word = static_cast<unsigned>(~_mm_movemask_epi8(space)) & 0xFFFFu;
        const unsigned before = (word << 1) | (in_word ? 1u : 0u);
        words += bits(word & ~before & 0xFFFFu);
        in_word = (word & 0x8000u) != 0;
        i += 16;
        continue;
      }
    }
#endif
    const std::size_t stop = std::min(n, i + 16);
    while (i < stop) {
      bool space;
      const auto b = static_cast<unsigned char>(text[i]);
      if (b < 0x80) {
        space = kAsciiSpace[b];
        ++i;
      } else {
        const util::utf8::Decoded d = util::utf8::decode(text, i);
        i += d.length;
        space = d.valid && util::text::is_white_space(d.scalar);
      }
      words += !space && !in_word;
      in_word = !space;
    }
  }
  return words;
}

}  // namespace quarnel::render::detail
