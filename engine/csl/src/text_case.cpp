/*
 * Changes letter case in UTF-8 text one code point at a time with ICU's simple mappings, and
 * writes Roman numerals. The functions that build text copy bytes that do not decode unchanged.
 * capitalize_words relies on lower and capitalize_first, and its at_start flag carries state from
 * one call to the next.
 */
#include "text_case.hpp"

#include <unicode/uchar.h>

#include <array>

#include "morvane/utils/utf8.hpp"

namespace morvane::csl::detail {

namespace {

// One code point gives one code point here, so upper leaves `ß` as it is instead of writing `SS`.
template <typename F>
std::string map(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto d = utils::decode_utf8(s, i);
    if (d.valid)
      utils::append_utf8(out, static_cast<char32_t>(f(static_cast<UChar32>(d.scalar))));
    else
      out.append(s.substr(i, d.length));
    i += d.length;
  }
  return out;
}

constexpr std::array<std::string_view, 26> kStopWords{
    "a",  "an", "and",  "as", "at",   "but", "by",  "down", "for", "from", "in",  "into", "nor",
    "of", "on", "onto", "or", "over", "so",  "the", "till", "to",  "up",   "via", "with", "yet"};

// The apostrophes keep `don't` one word; a hyphen is not included, so it splits words.
bool word_char(char32_t c) {
  return u_isalnum(static_cast<UChar32>(c)) || c == '\'' || c == 0x2019;
}

}  // namespace

std::string lower(std::string_view s) { return map(s, u_tolower); }
std::string upper(std::string_view s) { return map(s, u_toupper); }

bool has_lower(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto d = utils::decode_utf8(s, i);
    if (d.valid && u_islower(static_cast<UChar32>(d.scalar))) return true;
    i += d.length;
  }
  return false;
}

std::string capitalize_first(std::string_view s) {
  std::string out;
  bool done = false;
  for (std::size_t i = 0; i < s.size();) {
    const auto d = utils::decode_utf8(s, i);
    if (!done && d.valid && u_isalpha(static_cast<UChar32>(d.scalar))) {
      utils::append_utf8(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(d.scalar))));
      done = true;
    } else {
      out.append(s.substr(i, d.length));
    }
    i += d.length;
  }
  return out;
}

// With stop_words and at_start set, `the lord of the rings: a guide` becomes `The Lord of the
// Rings: A Guide`: the colon sets at_start again, so the `a` after it is capitalized.
std::string capitalize_words(std::string_view s, bool stop_words, bool& at_start) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto d = utils::decode_utf8(s, i);
    if (!d.valid || !word_char(d.scalar)) {
      out.append(s.substr(i, d.length));
      if (d.valid && (d.scalar == ':' || d.scalar == '?' || d.scalar == '!')) at_start = true;
      i += d.length;
      continue;
    }
    std::size_t j = i;
    bool capitals = false;
    std::size_t letters = 0;
    while (j < s.size()) {
      const auto e = utils::decode_utf8(s, j);
      if (!e.valid || !word_char(e.scalar)) break;
      // The first character is not counted, so `Paris` has no inner capital, while `iPhone` does
      // and is kept as written.
      if (letters++ > 0 && u_isupper(static_cast<UChar32>(e.scalar))) capitals = true;
      j += e.length;
    }
    const std::string_view word = s.substr(i, j - i);
    bool stop = false;
    if (stop_words && !at_start) {
      const std::string low = lower(word);
      for (auto w : kStopWords) stop = stop || low == w;
    }
    // Stop words are tested first, so `OF` inside a title becomes `of`.
    if (stop)
      out += lower(word);
    else if (capitals)
      out += word;
    else
      out += capitalize_first(word);
    at_start = false;
    i = j;
  }
  return out;
}

std::string roman(long long n) {
  static constexpr std::pair<int, std::string_view> kTable[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string out;
  // 1994 takes 1000, 900, 90 and 4 in turn and gives `mcmxciv`; zero or less gives an empty
  // string.
  for (const auto& [v, s] : kTable) {
    while (n >= v) {
      out += s;
      n -= v;
    }
  }
  return out;
}

}  // namespace morvane::csl::detail
