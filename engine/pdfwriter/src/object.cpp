#include "object.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace morvane::pdfw::detail {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool is_delimiter_or_space(unsigned char c) {
  switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
    case '#':
      return true;
    default:
      return c <= 0x20 || c >= 0x7F;
  }
}

// Decodes one UTF-8 sequence; malformed bytes become U+FFFD one byte at a time.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) {
    return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  };
  auto at = [&](std::size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F);
  };
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) {
    char32_t c = ((b0 & 0x1F) << 6) | at(1);
    i += 2;
    return c;
  }
  if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
    char32_t c = ((b0 & 0x0F) << 12) | (at(1) << 6) | at(2);
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
      i += 3;
      return c;
    }
  }
  if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
    char32_t c = ((b0 & 0x07) << 18) | (at(1) << 12) | (at(2) << 6) | at(3);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      i += 4;
      return c;
    }
  }
  ++i;
  return 0xFFFD;
}

void newline(std::string& out, int indent) {
  out += '\n';
  out.append(static_cast<std::size_t>(indent) * 2, ' ');
}

}  // namespace

std::string utf16be(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() * 2);
  auto unit = [&](std::uint16_t u) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = next_code_point(utf8, i);
    if (c >= 0x10000) {
      const char32_t v = c - 0x10000;
      unit(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
      unit(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      unit(static_cast<std::uint16_t>(c));
    }
  }
  return out;
}

Obj text(std::string_view utf8) {
  bool ascii = true;
  for (unsigned char c : utf8) ascii = ascii && c >= 0x20 && c < 0x7F;
  if (ascii) return str(utf8);
  return Str{"\xFE\xFF" + utf16be(utf8), true};
}

Obj rect_array(float x0, float y0, float x1, float y1) { return Array{x0, y0, x1, y1}; }

namespace {

// The shortest digits that read back as `v`, a finite value that is not a whole number.
void append_shortest(std::string& out, float v) {
  char buf[48];
  // The shortest digits that read back as the same float come from the scientific form;
  // PDF has no exponent, so they are placed around the decimal point by hand.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (ec != std::errc{}) {
    out += '0';
    return;
  }
  const char* p = buf;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  char digits[16];
  std::size_t n = 0;
  const char* e = p;
  for (; e < end && *e != 'e'; ++e)
    if (*e != '.' && n < sizeof digits) digits[n++] = *e;
  int exponent = 0;
  std::from_chars(e + 1 + (e + 1 < end && e[1] == '+'), end, exponent);
  while (n > 1 && digits[n - 1] == '0') --n;
  const int point = exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits, n);
  } else if (static_cast<std::size_t>(point) >= n) {
    out.append(digits, n);
    out.append(static_cast<std::size_t>(point) - n, '0');
  } else {
    out.append(digits, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits + point, n - static_cast<std::size_t>(point));
  }
}

// Coordinates, adjustments and stop offsets mostly have a few decimals: the fewest
// decimals that read back as `v` are the shortest digits, found without the scientific
// form's round trip. Where the value's rounding interval is narrower than the step
// between numbers of d decimals, at most one of them reads back, the nearest, so the
// nearest decides. Otherwise declines (false) where that could differ from the shortest
// digits: a power of two (whose rounding interval is lopsided) or a product too close to
// a tie to round by; and past six decimals.
bool append_few_decimals(std::string& out, float v) {
  const float a = std::fabs(v);
  if (!(a >= 1e-4f && a < 1e7f)) return false;
  const bool power_of_two = (std::bit_cast<std::uint32_t>(a) & 0x7FFFFFu) == 0;
  // At least the wider half of the rounding interval (a power of two's upper half).
  const double half_interval = static_cast<double>(a) * 0x1p-24;
  static constexpr double kPow[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  for (int d = 1; d <= 6; ++d) {
    const double x = static_cast<double>(a) * kPow[d];
    const double k = std::nearbyint(x);
    const bool narrow = half_interval * kPow[d] < 0.49;
    if (!narrow && (power_of_two || std::fabs(std::fabs(x - k) - 0.5) < 1e-3)) return false;
    if (static_cast<float>(k / kPow[d]) != a) continue;
    // At most thirteen digits: whole in a 64-bit integer.
    auto digits = static_cast<std::uint64_t>(k);
    char buf[24];
    int n = 0;
    for (int i = 0; i < d; ++i) {
      buf[n++] = static_cast<char>('0' + digits % 10);
      digits /= 10;
    }
    while (n > 0 && buf[0] == '0') {
      // Trailing zeros of the decimals (buf holds the digits backwards).
      for (int i = 1; i < n; ++i) buf[i - 1] = buf[i];
      --n;
      --d;
    }
    if (v < 0) out += '-';
    char whole[24];
    auto [end, ec] = std::to_chars(whole, whole + sizeof whole, digits);
    out.append(whole, end);
    if (d > 0) {
      out += '.';
      for (int i = n - 1; i >= 0; --i) out += buf[i];
    }
    return true;
  }
  return false;
}

// The digits of i / 255 (colour components) or of i / 256 (stop offsets on a binary
// grid), with their lengths: at most "0.00" and nine significant digits.
struct Fractions {
  char digits[256][16];
  std::uint8_t size[256];
  explicit Fractions(float denominator) : digits{}, size{} {
    digits[0][0] = '0';
    size[0] = 1;
    std::string s;
    for (int i = 1; i < 256; ++i) {
      s.clear();
      const float v = static_cast<float>(i) / denominator;
      if (v == 1.0f) {
        s = "1";
      } else {
        append_shortest(s, v);
      }
      const std::size_t n = std::min(s.size(), sizeof digits[i]);
      std::copy_n(s.data(), n, digits[i]);
      size[i] = static_cast<std::uint8_t>(n);
    }
  }
};

const Fractions& unit_bytes() {
  static const Fractions table(255.0f);
  return table;
}

const Fractions& binary_fractions() {
  static const Fractions table(256.0f);
  return table;
}

}  // namespace

void append_unit_byte(std::string& out, std::uint8_t b) {
  const Fractions& t = unit_bytes();
  out.append(t.digits[b], t.size[b]);
}

DigitTable unit_byte_digits() {
  const Fractions& t = unit_bytes();
  return {t.digits, t.size};
}

DigitTable binary_fraction_digits() {
  const Fractions& t = binary_fractions();
  return {t.digits, t.size};
}

void append_number(std::string& out, float v) {
  if (!std::isfinite(v) || v == 0.0f) {
    out += '0';
    return;
  }
  if (std::fabs(v) < 1e9f && std::trunc(v) == v) {
    char buf[24];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(v));
    out.append(buf, p);
    return;
  }
  // Colour components are mostly eight-bit values over 255 (a gradient's stops repeat
  // them many times over): their digits are worked out once.
  if (v > 0.0f && v < 1.0f) {
    // Stop offsets halve their intervals: mostly multiples of 1/256 (never of 1/255 too).
    const float m = v * 256.0f;
    const auto i = static_cast<std::size_t>(m);
    if (static_cast<float>(i) == m) {
      const Fractions& t = binary_fractions();
      out.append(t.digits[i], t.size[i]);
      return;
    }
    const float k = std::nearbyint(v * 255.0f);
    if (k / 255.0f == v) {
      append_unit_byte(out, static_cast<std::uint8_t>(k));
      return;
    }
  }
  if (append_few_decimals(out, v)) return;
  append_shortest(out, v);
}

void append_name(std::string& out, std::string_view n) {
  out += '/';
  // Runs of regular characters go over whole; names are mostly plain keys.
  std::size_t run = 0;
  for (std::size_t i = 0; i < n.size(); ++i) {
    const auto c = static_cast<unsigned char>(n[i]);
    if (!is_delimiter_or_space(c)) continue;
    out.append(n.data() + run, i - run);
    out += '#';
    out += kHex[c >> 4];
    out += kHex[c & 15];
    run = i + 1;
  }
  out.append(n.data() + run, n.size() - run);
}

void append_literal(std::string& out, std::string_view bytes) {
  out += '(';
  for (unsigned char c : bytes) {
    switch (c) {
      case '(':
      case ')':
      case '\\':
        out += '\\';
        out += static_cast<char>(c);
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          out += '\\';
          out += static_cast<char>('0' + (c >> 6));
          out += static_cast<char>('0' + ((c >> 3) & 7));
          out += static_cast<char>('0' + (c & 7));
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += ')';
}

void append_hex(std::string& out, std::string_view bytes) {
  out += '<';
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  out += '>';
}

void Limits::number(float v) {
  if (check && std::isfinite(v) && std::fabs(v) > 32767.0f && !exceeded)
    exceeded = LimitKind::Float;
}
void Limits::array(std::size_t n) {
  if (check && n > 8191 && !exceeded) exceeded = LimitKind::Array;
}
void Limits::dict(std::size_t n) {
  if (check && n > 4095 && !exceeded) exceeded = LimitKind::Dict;
}

void serialize(std::string& out, const Obj& obj, bool pretty, Limits& limits, int indent) {
  struct Visitor {
    std::string& out;
    bool pretty;
    Limits& limits;
    int indent;
    void operator()(std::monostate) const { out += "null"; }
    void operator()(bool b) const { out += b ? "true" : "false"; }
    void operator()(std::int64_t i) const {
      char buf[24];
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, i);
      out.append(buf, p);
    }
    void operator()(float f) const {
      limits.number(f);
      append_number(out, f);
    }
    void operator()(const RawNumber& n) const { out += n.v; }
    void operator()(const Name& n) const { append_name(out, n.v); }
    void operator()(const Str& s) const {
      if (s.hex) {
        append_hex(out, s.v);
      } else {
        append_literal(out, s.v);
      }
    }
    void operator()(const Array& a) const {
      limits.array(a.size());
      out += '[';
      bool first = true;
      for (const auto& item : a) {
        if (!first) out += ' ';
        first = false;
        serialize(out, item, pretty, limits, indent + 1);
      }
      out += ']';
    }
    void operator()(const Dict& d) const {
      limits.dict(d.size());
      out += "<<";
      for (const auto& [key, value] : d) {
        if (pretty) {
          newline(out, indent + 1);
        }
        append_name(out, key);
        out += ' ';
        serialize(out, value, pretty, limits, indent + 1);
      }
      if (pretty && !d.empty()) newline(out, indent);
      out += ">>";
    }
    void operator()(Ref r) const {
      (*this)(std::int64_t{r.num});
      out += " 0 R";
    }
  };
  std::visit(Visitor{out, pretty, limits, indent}, obj.v);
}

}  // namespace morvane::pdfw::detail
