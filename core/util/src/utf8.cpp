#include "quarnel/util/utf8.hpp"

#include <cstdint>
#include <cstring>

#include "quarnel/util/bytes16.hpp"

namespace quarnel::util::utf8 {
namespace {

// Length of the well-formed sequence starting at s[i], or 0 when ill-formed.
// For an ill-formed start, `bad` receives the length of its maximal subpart (at least 1),
// so that each maximal ill-formed subpart becomes one U+FFFD.
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 == 0xE0) {
    need = 3;
    lo = 0xA0;
  } else if (b0 >= 0xE1 && b0 <= 0xEC) {
    need = 3;
  } else if (b0 == 0xED) {
    need = 3;
    hi = 0x9F;
  } else if (b0 >= 0xEE && b0 <= 0xEF) {
    need = 3;
  } else if (b0 == 0xF0) {
    need = 4;
    lo = 0x90;
  } else if (b0 >= 0xF1 && b0 <= 0xF3) {
    need = 4;
  } else if (b0 == 0xF4) {
    need = 4;
    hi = 0x8F;
  } else
    return 0;
  for (std::size_t k = 1; k < need; ++k) {
    if (i + k >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < lo || b > hi) return 0;
    lo = 0x80;
    hi = 0xBF;
    bad = k + 1;
  }
  return need;
}

}  // namespace

namespace {

// Where the run of ASCII bytes from `i` ends. Documents are mostly ASCII, so the run is
// skipped 64 bytes at a time (a byte from 0x80 up leaves its high bit in the four vectors
// or'ed), then sixteen, where one compare of the bytes as signed finds the first such byte.
std::size_t skip_ascii(std::string_view bytes, std::size_t i) {
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  while (i + 64 <= n) {
    const bytes16::SignedBytes lanes =
        bytes16::load_signed(p + i) | bytes16::load_signed(p + i + 16) |
        bytes16::load_signed(p + i + 32) | bytes16::load_signed(p + i + 48);
    if (bytes16::any(lanes < 0)) break;
    i += 64;
  }
  while (i + 16 <= n) {
    const unsigned high = bytes16::first_set(bytes16::load_signed(p + i) < 0);
    if (high < 16) return i + high;
    i += 16;
  }
  while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  return i;
}

}  // namespace

Decoded decode(std::string_view text, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t bad = 0;
  const std::size_t n = sequence_length(text, pos, bad);
  if (n == 0) return {kReplacement, bad, false};
  char32_t c = n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < n; ++k)
    c = (c << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
  return {c, n, true};
}

Decoded decode_before(std::string_view text, std::size_t end) {
  // A sequence is at most four bytes: step back over up to three continuation bytes.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
    --start;
  const Decoded d = decode(text, start);
  if (d.valid && start + d.length == end) return d;
  return {};
}

bool is_valid(std::string_view bytes) {
  std::size_t i = 0, bad = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      i = skip_ascii(bytes, i);
      continue;
    }
    const std::size_t n = sequence_length(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t first_invalid(std::string_view bytes, std::size_t& bad_length, bool& truncated) {
  std::size_t i = 0, bad = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      i = skip_ascii(bytes, i);
      continue;
    }
    const std::size_t n = sequence_length(bytes, i, bad);
    if (n == 0) {
      bad_length = bad;
      truncated = i + bad == bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0xC2 &&
                  static_cast<unsigned char>(bytes[i]) <= 0xF4;
      return i;
    }
    i += n;
  }
  return std::string_view::npos;
}
std::string lossy(std::string_view bytes) {
  std::size_t i = 0, bad = 0;
  // Fast path: most text is valid, and then it comes back as one copy.
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      i = skip_ascii(bytes, i);
      continue;
    }
    const std::size_t n = sequence_length(bytes, i, bad);
    if (n == 0) break;
    i += n;
  }
  std::string out(bytes.substr(0, i));
  if (i == bytes.size()) return out;
  out.reserve(bytes.size() + 8);
  while (i < bytes.size()) {
    const std::size_t n = sequence_length(bytes, i, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

void append(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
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

}  // namespace quarnel::util::utf8
