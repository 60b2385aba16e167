/*
 * Number, hash and string helpers that work on bytes and keep no state. Parsing is strict and
 * gives no value for bad or overflowing input, and one template serves the 32-bit, 64-bit and
 * 128-bit widths.
 */
#include "text.hpp"

namespace quarnel::review::detail {
namespace {

template <class T>
std::optional<T> parse_unsigned(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  T v = 0;
  for (const char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const T d = static_cast<T>(ch - '0');
    // Tests before multiplying, so `v` cannot wrap. For 32 bits and the digit 6 the limit is
    // (4294967295 - 6) / 10 = 429496728, so 4294967296 is refused, while 4294967295 still passes.
    if (v > (static_cast<T>(~T{0}) - d) / 10) return std::nullopt;
    v = static_cast<T>(v * 10 + d);
  }
  return v;
}

}  // namespace

std::optional<std::uint32_t> parse_u32(std::string_view s) {
  return parse_unsigned<std::uint32_t>(s);
}
std::optional<std::uint64_t> parse_u64(std::string_view s) {
  return parse_unsigned<std::uint64_t>(s);
}

// Different spellings can give the same number: "a7", "a+7" and "a007" are all 7.
std::optional<u128> display_number(std::string_view id) {
  if (id.size() < 2 || id.front() != 'a') return std::nullopt;
  return parse_unsigned<u128>(id.substr(1));
}

std::string to_decimal(u128 v) {
  // The largest 128-bit value has 39 digits. They are produced last digit first and then reversed,
  // and the do loop makes 0 come out as "0".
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
    // The cast keeps bytes above 0x7F from being sign-extended into the upper bits of the hash.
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

std::string without_bidi_controls(std::string_view text) {
  // Their UTF-8 forms: E2 80 AA..AE and E2 81 A6..A9.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\xE2' && i + 2 < text.size()) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      const auto third = static_cast<unsigned char>(text[i + 2]);
      if ((second == 0x80 && third >= 0xAA && third <= 0xAE) ||
          (second == 0x81 && third >= 0xA6 && third <= 0xA9)) {
        // Together with the loop's own step this passes all three bytes of the character.
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// `from` must not be empty, as the position advances by its length. Inserted text is not searched
// again.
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
