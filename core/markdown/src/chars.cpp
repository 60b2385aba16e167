#include "chars.hpp"

#include <algorithm>
#include <cstdint>

namespace quarnel::markdown::detail {

namespace {

struct Entity {
  std::string_view name;
  std::string_view text;
};
constexpr Entity kEntities[] = {
#include "entities.inc"
};

struct Range {
  char32_t first, last;
};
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

char32_t decode_at(std::string_view s, std::size_t pos, std::size_t* len) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(pos);
  std::size_t left = s.size() - pos;
  if (c < 0x80) {
    *len = 1;
    return c;
  }
  auto cont = [&](std::size_t i) { return i < left && (b(pos + i) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF && cont(1)) {
    *len = 2;
    return char32_t((c & 0x1F) << 6 | (b(pos + 1) & 0x3F));
  }
  if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
    char32_t v = char32_t((c & 0x0F) << 12 | (b(pos + 1) & 0x3F) << 6 | (b(pos + 2) & 0x3F));
    if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
      *len = 3;
      return v;
    }
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    char32_t v = char32_t((c & 0x07) << 18 | (b(pos + 1) & 0x3F) << 12 | (b(pos + 2) & 0x3F) << 6 |
                          (b(pos + 3) & 0x3F));
    if (v >= 0x10000 && v <= 0x10FFFF) {
      *len = 4;
      return v;
    }
  }
  *len = 1;
  return 0xFFFD;
}

char32_t decode_before(std::string_view s, std::size_t pos) {
  if (pos == 0) return '\n';
  std::size_t start = pos - 1;
  std::size_t steps = 0;
  while (start > 0 && steps < 3 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
    --start;
    ++steps;
  }
  std::size_t len = 0;
  char32_t c = decode_at(s, start, &len);
  if (start + len != pos) return 0xFFFD;
  return c;
}

bool is_unicode_whitespace(char32_t c) {
  // Unicode Zs plus tab, line feed, form feed, carriage return.
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_unicode_punct(char32_t c) {
  if (c < 0x80) return is_ascii_punct(static_cast<char>(c));
  auto it = std::upper_bound(std::begin(kPunct), std::end(kPunct), c,
                             [](char32_t v, const Range& r) { return v < r.first; });
  if (it == std::begin(kPunct)) return false;
  --it;
  return c <= it->last;
}

void append_utf8(std::string& out, char32_t c) {
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string_view entity_lookup(std::string_view name) {
  auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                             [](const Entity& e, std::string_view n) { return e.name < n; });
  if (it != std::end(kEntities) && it->name == name) return it->text;
  return {};
}

std::size_t decode_entity(std::string_view s, std::size_t pos, std::string& out) {
  std::size_t i = pos + 1;
  if (i < s.size() && s[i] == '#') {
    ++i;
    bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    std::size_t start = i;
    std::uint32_t v = 0;
    std::size_t max_digits = hex ? 6 : 7;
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
    append_utf8(out, v);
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
  bool space = false;
  for (std::size_t i = 0; i < label.size();) {
    std::size_t len = 1;
    char32_t c = decode_at(label, i, &len);
    i += len;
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
    auto it = std::lower_bound(std::begin(kFolds), std::end(kFolds), c,
                               [](const Fold& f, char32_t v) { return f.from < v; });
    if (it != std::end(kFolds) && it->from == c)
      out += it->to;
    else
      append_utf8(out, c);
  }
  return out;
}

}  // namespace quarnel::markdown::detail
