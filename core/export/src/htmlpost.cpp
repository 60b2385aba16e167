/*
 * Two text helpers for HTML: one finds where a quoted attribute value lies, the other turns
 * character references back into UTF-8. Neither reports an error: an attribute not found gives
 * none, and an unknown reference stays as written.
 */
#include "quarnel/export/htmlpost.hpp"

#include <cstdint>

#include "quarnel/util/utf8.hpp"

namespace quarnel::exports::htmlpost {

// The blank in front of the name keeps "src" from matching inside "data-src", so the first
// attribute needs one too. The pair holds offsets into attrs, the end being the closing quote: in
// ` src="a.png"` the value runs from 6 to 11.
std::optional<std::pair<std::size_t, std::size_t>> attr_range(std::string_view attrs,
                                                              std::string_view name) {
  std::string needle;
  needle.reserve(name.size() + 3);
  needle += ' ';
  needle += name;
  needle += "=\"";
  const std::size_t at = attrs.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + needle.size();
  const std::size_t end = attrs.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::pair{start, end};
}

namespace {

int digit_value(char c, unsigned base) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (base == 16 && c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (base == 16 && c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  return v;
}

std::optional<std::uint32_t> numeric(std::string_view digits, unsigned base) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : digits) {
    const int v = digit_value(c, base);
    if (v < 0) return std::nullopt;
    n = n * base + static_cast<unsigned>(v);
    // Testing after each digit keeps the 64-bit sum from wrapping, however long the number is.
    if (n > 0xFFFFFFFFu) return std::nullopt;
  }
  // Surrogates and values above 0x10FFFF are not characters that UTF-8 can encode.
  if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

std::optional<std::uint32_t> decode(std::string_view name) {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  if (name == "nbsp") return 0xA0;
  if (name.size() >= 2 && name[0] == '#') {
    if (name[1] == 'x' || name[1] == 'X') return numeric(name.substr(2), 16);
    return numeric(name.substr(1), 10);
  }
  return std::nullopt;
}

}  // namespace

std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    const std::size_t semi = text.find(';', amp + 1);
    if (semi != std::string_view::npos) {
      const std::string_view name = text.substr(amp + 1, semi - amp - 1);
      if (!name.empty() && name.size() <= 10) {
        if (const auto cp = decode(name)) {
          util::utf8::append(out, *cp);
          i = semi + 1;
          continue;
        }
      }
    }
    // Only the ampersand is copied and the search resumes right behind it, so "&&lt;" gives "&<".
    // Decoded output is not read again: "&amp;lt;" gives "&lt;".
    out += '&';
    i = amp + 1;
  }
  return out;
}

}  // namespace quarnel::exports::htmlpost
