/*
 * Turns script values into text, mainly the code-like form that repr gives. repr picks a formatter
 * by the value's kind; the formatters for containers and content call repr again for what they
 * hold, then hand the finished pieces to pretty_array_like for layout. Floating-point numbers take
 * another path: format_float and display_float reduce the magnitude to its shortest digits and
 * place the point or exponent themselves. A per-thread depth counter, shared by the nested repr
 * calls, cuts off deep values.
 */
#include "morvane/library/foundations/repr.hpp"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "foundations.hpp"
#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/duration.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/label.hpp"
#include "morvane/library/foundations/symbol.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/library/layout/length.hpp"
#include "morvane/library/visualize/color.hpp"
#include "morvane/library/visualize/gradient.hpp"
#include "morvane/library/visualize/tiling.hpp"
#include "morvane/syntax/lexer.hpp"
#include "morvane/utils/round.hpp"
#include "morvane/utils/utf8.hpp"
#include "natives.hpp"

namespace morvane::library {
namespace {

// A decimal number split into digits and magnitude: 1234.5 is "12345" with exp 3, and 0.05 is "5"
// with exp -2.
struct Shortest {
  std::string digits;  // no leading or trailing zeros (one "0" for zero)
  int exp = 0;         // the value is d.ddd × 10^exp
};

// The shortest digits that read back as the same double, through the scientific form
// of std::to_chars.
Shortest shortest(double magnitude) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  const std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  Shortest out;
  // The input must be finite and not negative: "inf" and "nan" hold no 'e' to find, and a minus
  // sign would be copied in among the digits. Both callers sort these cases out first.
  const std::size_t e = s.find('e');
  for (std::size_t i = 0; i < e; ++i) {
    if (s[i] != '.') out.digits += s[i];
  }
  // std::from_chars accepts a minus sign but no plus, so the '+' of "1e+20" is stepped over while
  // "1e-07" is read as it stands.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), out.exp);
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  return out;
}

// Digits placed around the decimal point; `separator` keeps one "0" after the point.
std::string plain(const Shortest& sh, bool separator) {
  std::string int_part, frac;
  const int n = static_cast<int>(sh.digits.size());
  if (sh.exp >= 0) {
    // All digits lie left of the point, and zeros fill the gap: "12" with exp 3 gives "1200".
    if (n <= sh.exp + 1) {
      int_part = sh.digits + std::string(static_cast<std::size_t>(sh.exp + 1 - n), '0');
    } else {
      // The point falls inside the digits: "12345" with exp 3 splits into "1234" and "5".
      int_part = sh.digits.substr(0, static_cast<std::size_t>(sh.exp + 1));
      frac = sh.digits.substr(static_cast<std::size_t>(sh.exp + 1));
    }
  } else {
    int_part = "0";
    // The exponent counts the leading zeros, less one: "5" with exp -2 gets one zero and becomes
    // "0.05".
    frac = std::string(static_cast<std::size_t>(-sh.exp - 1), '0') + sh.digits;
  }
  if (frac == "0") frac.clear();  // zero itself
  if (frac.empty()) return separator ? int_part + ".0" : int_part;
  return int_part + "." + frac;
}

// The exponent is written without a plus sign or padding, so "15" with exp 20 gives "1.5e20" and
// "1" with exp -7 gives "1e-7".
std::string scientific(const Shortest& sh) {
  std::string out(1, sh.digits[0]);
  if (sh.digits.size() > 1) out += "." + sh.digits.substr(1);
  out += "e" + std::to_string(sh.exp);
  return out;
}

void push_utf8(std::string& out, char32_t c) { utils::append_utf8(out, c); }

// One scalar value from `s` at `i`; a malformed sequence reads as U+FFFD.
char32_t next_scalar(std::string_view s, std::size_t& i) {
  const utils::Decoded d = utils::decode_utf8(s, i);
  // The index moves past what was decoded, so callers loop without a step of their own.
  i += d.length;
  return d.scalar;
}

bool needs_escape(char32_t c) {
  // These two code points are printed as they are; the early return keeps them from the property
  // tests below.
  if (c == 0xFF9E || c == 0xFF9F) return false;
  const auto cp = static_cast<UChar32>(c);
  const auto cat = u_charType(cp);
  return cat == U_CONTROL_CHAR || cat == U_PRIVATE_USE_CHAR || cat == U_FORMAT_CHAR ||
         cat == U_UNASSIGNED || u_hasBinaryProperty(cp, UCHAR_WHITE_SPACE) ||
         u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND) ||
         u_hasBinaryProperty(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// Unicode white space at the ends of a part, as the long layout trims it.
std::string_view trim_white(std::string_view s) {
  auto white_at = [&](std::size_t i, std::size_t& len) {
    std::size_t j = i;
    const char32_t c = next_scalar(s, j);
    len = j - i;
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
  };
  std::size_t start = 0, len = 0;
  while (start < s.size() && white_at(start, len)) start += len;
  std::size_t end = s.size();
  // Steps back over continuation bytes (10xxxxxx) to the start of the last character. For "a" and
  // a no-break space, bytes 61 C2 A0, it goes from A0 to C2, reads two bytes of white space and
  // moves the end to 1.
  while (end > start) {
    std::size_t back = end - 1;
    while (back > start && (static_cast<unsigned char>(s[back]) & 0xC0) == 0x80) --back;
    // The decoded length must reach exactly to the end; if it doesn't, the tail is malformed and
    // trimming stops there.
    if (!white_at(back, len) || back + len != end) break;
    end = back;
  }
  return s.substr(start, end - start);
}

// Counts the repr calls now active on this thread, from construction to destruction of the guard.
struct ReprDepth {
  // Past this depth a nested value shows as "..": the text stays small and no stack
  // grows with the nesting a script built.
  static constexpr int kMax = 64;
  static inline thread_local int depth = 0;
  bool ok;
  // The count goes up before the comparison, so 64 nested calls pass and the 65th is refused.
  ReprDepth() : ok(++depth <= kMax) {}
  // Runs for a refused guard too, which matches the increment its constructor had already made.
  ~ReprDepth() { --depth; }
};

std::string content_repr(const Content& c) {
  const ContentVtable& t = c.elem().table();
  // An element's own repr takes precedence over the generic name(field: value) form.
  if (t.repr != nullptr) return std::string(t.repr(c).view());
  std::vector<std::string> parts;
  for (const auto& f : t.fields) {
    // Fields that are not set are left out, so the text shows what this element carries itself.
    if (!f.is_set(c)) continue;
    if (auto v = f.get(c)) parts.push_back(std::string(f.name) + ": " + repr(*v));
  }
  return std::string(t.name) + pretty_array_like(parts, false);
}

std::string array_repr(const Array& a) {
  std::vector<std::string> parts;
  const std::size_t k = std::min<std::size_t>(a.items.size(), 40);
  for (std::size_t i = 0; i < k; ++i) parts.push_back(repr(a.items[i]));
  // With 45 items, the first 40 are followed by ".. (5 items omitted)", which bounds the text of a
  // long array.
  if (a.items.size() > 40)
    parts.push_back(".. (" + std::to_string(a.items.size() - 40) + " items omitted)");
  // A single item gets a trailing comma, since "(1)" would read as a number in parentheses.
  return pretty_array_like(parts, a.items.size() == 1);
}

std::string dict_repr(const Dict& d) {
  // An empty dictionary needs its own form, because "()" is what an empty array gives.
  if (d.size() == 0) return "(:)";
  std::vector<std::string> parts;
  std::size_t i = 0;
  for (const auto& [key, value] : d.p->entries) {
    if (i++ == 40) break;
    // A key that is an identifier stands bare, as in a: 1; another is quoted and escaped, as in "a
    // b": 1.
    const std::string k = syntax::is_ident(key) ? key.str() : repr_str(key);
    parts.push_back(k + ": " + repr(value));
  }
  if (d.size() > 40) parts.push_back(".. (" + std::to_string(d.size() - 40) + " pairs omitted)");
  return pretty_array_like(parts, false);
}

std::string args_repr(const Args& a) {
  std::vector<std::string> parts;
  for (const Arg& arg : a.items()) {
    parts.push_back(arg.name ? std::string(arg.name->view()) + ": " + repr(arg.value)
                             : repr(arg.value));
  }
  return "arguments" + pretty_array_like(parts, false);
}

std::string datetime_repr(const Datetime& d) {
  std::vector<std::string> parts;
  auto add = [&](const char* name, auto v) {
    // Absent components are skipped, so a plain date gives datetime(year: 2024, month: 5, day: 1).
    if (v)
      parts.push_back(std::string(name) + ": " + std::to_string(static_cast<std::int64_t>(*v)));
  };
  add("year", d.year);
  add("month", d.month);
  add("day", d.day);
  add("hour", d.hour);
  add("minute", d.minute);
  add("second", d.second);
  return "datetime" + pretty_array_like(parts, false);
}

std::string duration_repr(const Duration& d) {
  std::vector<std::string> parts;
  const char* names[] = {"weeks", "days", "hours", "minutes", "seconds"};
  // names[i] labels units[i], so the order of the names must match the order in which the duration
  // is decomposed. Zero units are skipped, and a zero duration gives "duration()".
  const auto units = duration_decompose(d);
  for (int i = 0; i < 5; ++i) {
    if (units[i] != 0) parts.push_back(std::string(names[i]) + ": " + std::to_string(units[i]));
  }
  return "duration" + pretty_array_like(parts, false);
}

}  // namespace

std::string format_float(double value, std::optional<std::uint8_t> precision, bool force_separator,
                         std::string_view unit) {
  if (precision) value = utils::round_with_precision(value, *precision);
  // Infinity and NaN have no literal that a unit could follow, so the unit is multiplied on:
  // "float.inf * 1pt".
  const std::string suffix = unit.empty() ? "" : " * 1" + std::string(unit);
  if (std::isnan(value)) return "float.nan" + suffix;
  if (std::isinf(value)) return (value < 0 ? "-float.inf" : "float.inf") + suffix;
  // The sign bit is tested instead of value < 0, so negative zero keeps its sign.
  const std::string sign = std::signbit(value) ? "-" : "";
  const double mag = std::fabs(value);
  const Shortest sh = shortest(mag);
  if (force_separator) {
    // Outside this range the exponent form is shorter to read: 0.0001 stays plain, while 0.00001
    // gives "1e-5" and 1e16 gives "1e16".
    const bool is_plain = mag == 0 || (mag >= 1e-4 && mag < 1e16);
    return sign + (is_plain ? plain(sh, true) : scientific(sh)) + std::string(unit);
  }
  // Without a forced separator, whole numbers lose the ".0" and no exponent is used: 3 with "pt"
  // gives "3pt".
  return sign + plain(sh, false) + std::string(unit);
}

// Text for display instead of code: infinity and the minus of negative numbers are typographic
// signs, where format_float writes "-float.inf" and an ASCII hyphen.
std::string display_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "\u2212\u221E" : "\u221E";
  if (value < 0) return "\u2212" + plain(shortest(-value), false);
  return (std::signbit(value) ? "-" : "") + plain(shortest(std::fabs(value)), false);
}

std::string format_int_with_base(std::int64_t value, int base) {
  // The digit loop yields nothing for zero, so zero is answered here.
  if (value == 0) return "0";
  if (base < 2 || base > 36) base = 10;  // callers check; never index past the digits
  // The magnitude as unsigned, so the smallest integer needs no special case.
  std::uint64_t m =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string digits;
  // Digits come out lowest first and are reversed at the end: 26 in base 16 gives 'a', then '1',
  // and reads "1a".
  while (m != 0) {
    digits += "0123456789abcdefghijklmnopqrstuvwxyz"[m % static_cast<std::uint64_t>(base)];
    m /= static_cast<std::uint64_t>(base);
  }
  std::string out = value < 0 ? "\u2212" : "";
  out.append(digits.rbegin(), digits.rend());
  return out;
}

std::string repr_str(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = next_scalar(text, i);
    switch (c) {
      case 0:
        out += "\\u{0}";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      default:
        break;
    }
    // Printable ASCII must be handled before needs_escape, which counts the space as white space
    // and would escape it.
    if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
    } else if (needs_escape(c)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      out += buf;
    } else {
      push_utf8(out, c);
    }
  }
  out += '"';
  return out;
}

std::string pretty_array_like(const std::vector<std::string>& parts, bool trailing_comma) {
  std::string inner;
  if (parts.empty()) {
    if (trailing_comma) inner = ",";
  } else {
    // The width counts bytes, with two for each ", " between parts. Five parts of 8 bytes make 48
    // and stay on one line; five of 9 make 53 and are split.
    std::size_t width = 2 * (parts.size() - 1);
    for (const auto& p : parts) width += p.size();
    if (width <= 50) {
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) inner += ", ";
        inner += parts[i];
      }
      if (trailing_comma) inner += ',';
    } else {
      // The long layout ends each part with a comma whatever trailing_comma says.
      for (const auto& p : parts) {
        inner += trim_white(p);
        inner += ",\n";
      }
    }
  }
  // A newline inside a part forces the block form even when the width is small. Since nested text
  // is indented again at each level, inner blocks line up under their parents.
  if (inner.find('\n') == std::string::npos) return "(" + inner + ")";
  std::string out = "(\n";
  std::size_t start = 0;
  while (start < inner.size()) {
    std::size_t nl = inner.find('\n', start);
    std::size_t end = nl == std::string::npos ? inner.size() : nl;
    std::size_t line_end = end;
    // A carriage return before a newline is dropped, so CRLF inside a part comes out as a plain
    // newline.
    if (nl != std::string::npos && line_end > start && inner[line_end - 1] == '\r') --line_end;
    out += "  ";
    out.append(inner, start, line_end - start);
    out += '\n';
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  out += ')';
  return out;
}

// With "or" as the last word, two pieces give "a or b" and three give "a, b, or c"; the comma
// before the word appears from three on.
std::string separated_list(const std::vector<std::string>& pieces, std::string_view last) {
  std::string out;
  if (pieces.empty()) return out;
  if (pieces.size() == 1) return pieces[0];
  if (pieces.size() == 2) return pieces[0] + " " + std::string(last) + " " + pieces[1];
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += ", ";
    if (i + 1 == pieces.size()) {
      out += last;
      out += ' ';
    }
    out += pieces[i];
  }
  return out;
}

std::string decimal_text(const Decimal& d) {
  __extension__ typedef unsigned __int128 U128;
  // The coefficient is put together from three parts into one integer; the decimal's value is this
  // integer divided by 10 to the power of scale.
  U128 m = (static_cast<U128>(d.hi) << 64) | (static_cast<U128>(d.mid) << 32) | d.lo;
  std::string digits;
  // The body runs once even for zero, which gives "0" instead of an empty string.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m != 0);
  const std::size_t scale = d.scale;
  if (scale > 0) {
    // Zeros are added until one digit stands before the point: 5 with scale 2 becomes "005", then
    // "0.05". Trailing zeros stay, so 150 with scale 2 gives "1.50".
    if (digits.size() <= scale) digits.insert(0, scale - digits.size() + 1, '0');
    digits.insert(digits.size() - scale, ".");
  }
  return (d.negative ? "-" : "") + digits;
}

std::string length_repr(Length l) {
  const double pt = l.abs / 127.0;
  // The em test comes first, so a length with both parts zero reads "0pt".
  if (l.em == 0) return format_float(pt, 2, false, "pt");
  if (l.abs == 0) return format_float(l.em, 2, false, "em");
  return format_float(pt, 2, false, "pt") + " + " + format_float(l.em, 2, false, "em");
}

std::string rel_repr(Rel r) {
  // Both parts are written even when one is zero: half with no length gives "50% + 0pt".
  return format_float(r.rel.v * 100, 2, false, "%") + " + " + length_repr(r.abs);
}

std::string repr(const Value& v) {
  ReprDepth guard;
  if (!guard.ok) return "..";
  switch (v.kind()) {
    case Value::Kind::None:
      return "none";
    case Value::Kind::Auto:
      return "auto";
    case Value::Kind::Bool:
      return *v.get_if<bool>() ? "true" : "false";
    case Value::Kind::Int:
      return std::to_string(*v.get_if<std::int64_t>());
    case Value::Kind::Float:
      // The forced separator keeps 1.0 distinct from the integer 1, and the missing precision
      // leaves the value unrounded.
      return format_float(*v.get_if<double>(), std::nullopt, true, "");
    case Value::Kind::Length:
      return length_repr(*v.get_if<Length>());
    case Value::Kind::Angle:
      return format_float(v.get_if<Angle>()->rad / kRadiansPerDegree, 2, false, "deg");
    case Value::Kind::Ratio:
      return format_float(v.get_if<Ratio>()->v * 100, 2, false, "%");
    case Value::Kind::Relative:
      return rel_repr(*v.get_if<Rel>());
    case Value::Kind::Fraction:
      return format_float(v.get_if<Fr>()->v, 2, false, "fr");
    case Value::Kind::Color:
      return color_repr(*v.get_if<Color>());
    case Value::Kind::Gradient:
      return gradient_repr(*v.get_if<Gradient>());
    case Value::Kind::Tiling:
      return tiling_repr(*v.get_if<Tiling>());
    case Value::Kind::Symbol: {
      return symbol_repr(*v.get_if<Symbol>());
    }
    case Value::Kind::Version: {
      std::vector<std::string> parts;
      for (auto c : v.get_if<Version>()->components) parts.push_back(std::to_string(c));
      return "version" + pretty_array_like(parts, false);
    }
    case Value::Kind::Str:
      return repr_str(v.get_if<Str>()->text.view());
    case Value::Kind::Bytes:
      return "bytes(" + std::to_string(v.get_if<Bytes>()->size()) + ")";
    case Value::Kind::Label:
      return label_repr(*v.get_if<LabelValue>());
    case Value::Kind::Datetime:
      return datetime_repr(*v.get_if<Datetime>());
    case Value::Kind::Decimal:
      // The digits go in as a quoted string, so reading the text back need not pass through a
      // float.
      return "decimal(" + repr_str(decimal_text(*v.get_if<Decimal>())) + ")";
    case Value::Kind::Duration:
      return duration_repr(*v.get_if<Duration>());
    case Value::Kind::Content:
      return content_repr(*v.get_if<Content>());
    case Value::Kind::Styles:
      return "styles(..)";
    case Value::Kind::Array:
      return array_repr(*v.get_if<Array>());
    case Value::Kind::Dict:
      return dict_repr(*v.get_if<Dict>());
    case Value::Kind::Func:
      return func_repr(*v.get_if<Func>());
    case Value::Kind::Args:
      return args_repr(*v.get_if<Args>());
    case Value::Kind::Type:
      return type_repr(*v.get_if<Type>());
    case Value::Kind::Module: {
      const Module& m = *v.get_if<Module>();
      return m.name ? "<module " + std::string(m.name->view()) + ">" : "<module>";
    }
    case Value::Kind::Dyn: {
      const Dyn& d = *v.get_if<Dyn>();
      // A dynamic value without operations or object has nothing to call, so it shows the same
      // ".." as a value nested too deeply.
      if (d.ops == nullptr || !d.object) return "..";
      return std::string(d.ops->repr(d.object.get()).view());
    }
  }
  return "..";
}

const NativeFuncData& repr_function() { return repr_func; }

Str repr_call(Engine&, Value value) { return Str{SharedString(repr(value))}; }

}  // namespace morvane::library
