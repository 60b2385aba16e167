#include "text.hpp"

#include <unicode/uchar.h>

#include "quarnel/util/utf8.hpp"

namespace quarnel::review::detail {
namespace {

// Decodes the character ending at `end` (exclusive); 0xFFFD and one byte when ill-formed.
char32_t previous(std::string_view s, std::size_t end, std::size_t& len) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
    --start;
  const std::string_view piece = s.substr(start, end - start);
  if (utf8::is_valid(piece) && !piece.empty()) {
    std::size_t p = 0;
    const char32_t c = utf8::next(piece, p);
    if (p == piece.size()) {
      len = piece.size();
      return c;
    }
  }
  len = 1;
  return 0xFFFD;
}

char32_t following(std::string_view s, std::size_t pos, std::size_t& len) {
  const auto b = static_cast<unsigned char>(s[pos]);
  const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  if (pos + n <= s.size() && utf8::is_valid(s.substr(pos, n))) {
    std::size_t p = pos;
    const char32_t c = utf8::next(s, p);
    len = p - pos;
    return c;
  }
  len = 1;
  return 0xFFFD;
}

template <class T>
std::optional<T> parse_unsigned(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  T v = 0;
  for (const char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const T d = static_cast<T>(ch - '0');
    if (v > (static_cast<T>(~T{0}) - d) / 10) return std::nullopt;
    v = static_cast<T>(v * 10 + d);
  }
  return v;
}

bool non_printable(char32_t c) {
  if (c == U' ') return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SURROGATE:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string_view trim_end(std::string_view s) {
  while (!s.empty()) {
    std::size_t len = 0;
    if (!is_white_space(previous(s, s.size(), len))) break;
    s.remove_suffix(len);
  }
  return s;
}

std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    std::size_t len = 0;
    if (!is_white_space(following(s, 0, len))) break;
    s.remove_prefix(len);
  }
  return trim_end(s);
}

std::optional<std::uint32_t> parse_u32(std::string_view s) {
  return parse_unsigned<std::uint32_t>(s);
}
std::optional<std::uint64_t> parse_u64(std::string_view s) {
  return parse_unsigned<std::uint64_t>(s);
}

std::optional<u128> display_number(std::string_view id) {
  if (id.size() < 2 || id.front() != 'a') return std::nullopt;
  return parse_unsigned<u128>(id.substr(1));
}

std::string to_decimal(u128 v) {
  char buf[40];
  std::size_t n = 0;
  do {
    buf[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  std::string out;
  out.reserve(n);
  while (n > 0) out.push_back(buf[--n]);
  return out;
}

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char ch : bytes) {
    h ^= static_cast<unsigned char>(ch);
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string hex16(std::uint64_t v) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = digits[v & 0xF];
    v >>= 4;
  }
  return out;
}

std::string debug_form(std::string_view s) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t len = 0;
    const char32_t c = following(s, pos, len);
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (non_printable(c)) {
          static constexpr char digits[] = "0123456789abcdef";
          std::string hex;
          char32_t v = c;
          do {
            hex.insert(hex.begin(), digits[v & 0xF]);
            v >>= 4;
          } while (v != 0);
          out += "\\u{" + hex + "}";
        } else {
          out.append(s.substr(pos, len));
        }
    }
    pos += len;
  }
  out += '"';
  return out;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

}  // namespace quarnel::review::detail
