/*
 * Turns Markdown source text into resolved characters and comparable link labels. Three static
 * tables, pasted in from generated-style include lists, are binary searched, so the code depends
 * on their sort order. Unescaping walks the text once and hands each ampersand to the entity
 * decoder, which in turn consults the named table. Label normalisation is a separate pass that
 * folds case and collapses whitespace.
 */
#include "chars.hpp"

#include <algorithm>
#include <cstdint>

#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::markdown::detail {

namespace {

struct Entity {
  std::string_view name;
  std::string_view text;
};
// Must be sorted by name in byte order, or the binary search misses entries.
constexpr Entity kEntities[] = {
#include "entities.inc"
};

struct Range {
  char32_t first, last;
};
// Must be sorted and free of overlaps, since a lookup tests a single range.
constexpr Range kPunct[] = {
#include "punctuation.inc"
};

struct Fold {
  char32_t from;
  std::string_view to;
};
constexpr Fold kFolds[] = {
#include "casefold.inc"
};

}  // namespace

bool is_unicode_whitespace(char32_t c) {
  // Unicode Zs plus tab, line feed, form feed, carriage return: White_Space without the
  // vertical tab, U+0085 and the line and paragraph separators.
  return quarnel::util::text::is_white_space(c) && c != 0x0B && c != 0x85 && c != 0x2028 &&
         c != 0x2029;
}

bool is_unicode_punct(char32_t c) {
  if (c < 0x80) return is_ascii_punct(static_cast<char>(c));
  // Finds the first range starting after c, so only the one before it can hold c. With ranges
  // 10-20 and 30-40, 25 steps back to 10-20 and fails the end test.
  auto it = std::upper_bound(std::begin(kPunct), std::end(kPunct), c,
                             [](char32_t v, const Range& r) { return v < r.first; });
  if (it == std::begin(kPunct)) return false;
  --it;
  return c <= it->last;
}

std::string_view entity_lookup(std::string_view name) {
  auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                             [](const Entity& e, std::string_view n) { return e.name < n; });
  if (it != std::end(kEntities) && it->name == name) return it->text;
  return {};
}

// Every failing path returns before anything is appended, so a caller can emit the ampersand
// itself. For "&#x1F600;" at 0, v becomes 0x1F600 and the result is 9, semicolon included.
std::size_t decode_entity(std::string_view s, std::size_t pos, std::string& out) {
  std::size_t i = pos + 1;
  if (i < s.size() && s[i] == '#') {
    ++i;
    bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    std::size_t start = i;
    std::uint32_t v = 0;
    std::size_t max_digits = hex ? 6 : 7;
    // Reads one digit beyond the limit so that an overlong number is rejected below rather than
    // cut short; even then v fits in 32 bits.
    while (i < s.size() && i - start < max_digits + 1) {
      char c = s[i];
      int d;
      if (is_digit(c))
        d = c - '0';
      else if (hex && lower(c) >= 'a' && lower(c) <= 'f')
        d = lower(c) - 'a' + 10;
      else
        break;
      v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      ++i;
    }
    std::size_t digits = i - start;
    if (digits == 0 || digits > max_digits || i >= s.size() || s[i] != ';') return 0;
    // CommonMark: "&#0;" stands for U+FFFD, as do surrogates and values past U+10FFFF.
    util::utf8::append(out, v == 0 ? util::utf8::kReplacement : v);
    return i + 1 - pos;
  }
  std::size_t start = i;
  while (i < s.size() && i - start <= 32 && is_alnum(s[i])) ++i;
  if (i == start || i >= s.size() || s[i] != ';') return 0;
  std::string_view text = entity_lookup(s.substr(start, i - start));
  if (text.empty()) return 0;
  out += text;
  return i + 1 - pos;
}

// Output is not scanned again: "&amp;lt;" gives "&lt;", and an escaped ampersand starts no entity.
std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) {
      out += s[i + 1];
      i += 2;
    } else if (c == '&') {
      std::size_t n = decode_entity(s, i, out);
      if (n) {
        i += n;
      } else {
        out += c;
        ++i;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string normalize_label(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  // Whitespace is only remembered here and written before the next character, which trims both
  // ends: "  Foo \t Bar " becomes "foo bar".
  bool space = false;
  for (std::size_t i = 0; i < label.size();) {
    const unsigned char b = static_cast<unsigned char>(label[i]);
    if (b < 0x80) {
      // ASCII, most of every label, without decoding and through the reserved room.
      ++i;
      if (b == ' ' || b == '\t' || b == '\n' || b == '\f' || b == '\r') {
        space = true;
        continue;
      }
      if (space && !out.empty()) out.push_back(' ');
      space = false;
      out.push_back(lower(static_cast<char>(b)));
      continue;
    }
    const char32_t c = util::utf8::next(label, i);
    if (is_unicode_whitespace(c)) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    if (c < 0x80) {
      out += lower(static_cast<char>(c));
      continue;
    }
    // One character may fold to several; those without an entry are kept unchanged.
    auto it = std::lower_bound(std::begin(kFolds), std::end(kFolds), c,
                               [](const Fold& f, char32_t v) { return f.from < v; });
    if (it != std::end(kFolds) && it->from == c)
      out += it->to;
    else
      util::utf8::append(out, c);
  }
  return out;
}

}  // namespace quarnel::markdown::detail
