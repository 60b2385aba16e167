/*
 * Turns JSON text into a tree of values by recursive descent, stopping at the first fault. The
 * size is checked before anything is read; then one value is taken with white space around it, and
 * the text must end there. The first byte of a value picks the routine that reads it, and arrays
 * and objects call back into the same dispatch one level deeper. The routines share a cursor and a
 * line count, and each leaves the cursor just past what it accepted. A fault passes up through the
 * callers unchanged.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "quarnel/json/json.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::json {
namespace {

std::string place(Position at) {
  return " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
}

// Writes the place into the message and also keeps it as a field, so the two agree.
Error fault(ErrorKind kind, std::string what, Position at) {
  what += place(at);
  return Error{kind, std::move(what), at};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything but a hex digit, which hex4 turns into a fault.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one document and is then used up, since the cursor is not reset. It holds only a view, so
// the text must outlive it.
class Reader {
 public:
  Reader(std::string_view text, const Limits& limits) : m_text(text), m_limits(limits) {}

  std::expected<Value, Error> document() {
    skip_space();
    Value v;
    if (auto e = value(v, 0)) return std::unexpected(std::move(*e));
    skip_space();
    if (m_pos != m_text.size())
      return std::unexpected(fault(ErrorKind::Syntax, "trailing characters", here()));
    return v;
  }

 private:
  using Fault = std::optional<Error>;

  Position here() const {
    return Position{m_line, static_cast<std::uint32_t>(m_pos - m_line_start + 1)};
  }
  bool at_end() const { return m_pos >= m_text.size(); }
  // Has no bounds check: callers must know that the cursor is before the end.
  char peek() const { return m_text[m_pos]; }

  // The one place that counts lines. That is enough because a raw line break inside a string is
  // refused as a control character. A lone "\r" is skipped without starting a new line.
  void skip_space() {
    while (!at_end()) {
      const char c = peek();
      if (c == '\n') {
        ++m_pos;
        ++m_line;
        m_line_start = m_pos;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++m_pos;
      } else {
        break;
      }
    }
  }

  Error unexpected_end(std::string_view what) const {
    return fault(ErrorKind::Syntax, "end of text while parsing " + std::string(what), here());
  }

  // The depth is the number of arrays and objects around this value, 0 at the top. Only the two
  // container cases add to it.
  Fault value(Value& out, unsigned depth) {
    out.at = here();
    if (at_end()) return unexpected_end("a value");
    switch (peek()) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"':
        out.kind = Kind::String;
        return string(out.text);
      case 't':
        return literal(out, "true", Kind::Boolean, true);
      case 'f':
        return literal(out, "false", Kind::Boolean, false);
      case 'n':
        return literal(out, "null", Kind::Null, false);
      default:
        if (peek() == '-' || is_digit(peek())) return number(out);
        return fault(ErrorKind::Syntax, "expected value", here());
    }
  }

  Fault literal(Value& out, std::string_view word, Kind kind, bool truth) {
    // substr stops at the end of the text, so a cut-off "tru" simply compares unequal. Only the
    // word itself is matched: in "truex" the x is left for the caller to refuse.
    if (m_text.substr(m_pos, word.size()) != word)
      return fault(ErrorKind::Syntax, "expected value", here());
    m_pos += word.size();
    out.kind = kind;
    out.boolean = truth;
    return std::nullopt;
  }

  // Checks the grammar without converting, so a number too large for any integer type is still
  // accepted here and kept as written.
  Fault number(Value& out) {
    const std::size_t start = m_pos;
    const auto digits = [&] {
      const std::size_t from = m_pos;
      while (!at_end() && is_digit(peek())) ++m_pos;
      return m_pos - from;
    };
    if (peek() == '-') ++m_pos;
    if (at_end() || !is_digit(peek())) return fault(ErrorKind::Syntax, "invalid number", here());
    if (peek() == '0') {
      ++m_pos;
      // A leading zero must stand alone before the fraction or exponent: "0.5" and "-0" pass, "01"
      // fails at the 1.
      if (!at_end() && is_digit(peek())) return fault(ErrorKind::Syntax, "invalid number", here());
    } else {
      digits();
    }
    if (!at_end() && peek() == '.') {
      ++m_pos;
      if (digits() == 0) return fault(ErrorKind::Syntax, "invalid number", here());
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++m_pos;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++m_pos;
      // An exponent needs a digit even after a sign, so "1e" and "1e+" both fail.
      if (digits() == 0) return fault(ErrorKind::Syntax, "invalid number", here());
    }
    out.kind = Kind::Number;
    out.text.assign(m_text.substr(start, m_pos - start));
    return std::nullopt;
  }

  Fault hex4(char32_t& unit) {
    // The cursor never passes the end, so the subtraction can't wrap. Moving it to the end makes
    // the fault point there and not at the first digit.
    if (m_text.size() - m_pos < 4) {
      m_pos = m_text.size();
      return unexpected_end("a string");
    }
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex_value(peek());
      if (h < 0) return fault(ErrorKind::Syntax, "invalid escape", here());
      unit = unit * 16 + static_cast<char32_t>(h);
      ++m_pos;
    }
    return std::nullopt;
  }

  // Appends the decoded text to what it is given, so callers pass an empty string. The cursor must
  // be on the opening quote.
  Fault string(std::string& out) {
    ++m_pos;  // the opening quote
    while (true) {
      if (at_end()) return unexpected_end("a string");
      const char c = peek();
      if (c == '"') {
        ++m_pos;
        return std::nullopt;
      }
      // Where char is signed, bytes from 0x80 up would be negative and fail the control character
      // test below.
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20) {
        return fault(ErrorKind::Syntax,
                     "control character (\\u0000-\\u001F) found while parsing a string", here());
      }
      if (c == '\\') {
        if (auto e = escape(out)) return e;
        continue;
      }
      if (byte < 0x80) {
        out += c;
        ++m_pos;
        continue;
      }
      const util::utf8::Decoded d = util::utf8::decode(m_text, m_pos);
      if (!d.valid) return fault(ErrorKind::Syntax, "invalid UTF-8 in a string", here());
      out.append(m_text.substr(m_pos, d.length));
      m_pos += d.length;
    }
  }

  Fault escape(std::string& out) {
    ++m_pos;
    if (at_end()) return unexpected_end("a string");
    const char e = peek();
    // Remembers the byte behind the backslash, so a surrogate fault points at the escape and not
    // past its digits.
    const Position at = here();
    ++m_pos;
    switch (e) {
      case '"':
        out += '"';
        return std::nullopt;
      case '\\':
        out += '\\';
        return std::nullopt;
      case '/':
        out += '/';
        return std::nullopt;
      case 'b':
        out += '\b';
        return std::nullopt;
      case 'f':
        out += '\f';
        return std::nullopt;
      case 'n':
        out += '\n';
        return std::nullopt;
      case 'r':
        out += '\r';
        return std::nullopt;
      case 't':
        out += '\t';
        return std::nullopt;
      case 'u':
        break;
      default:
        return fault(ErrorKind::Syntax, "invalid escape", at);
    }
    char32_t unit = 0;
    if (auto f = hex4(unit)) return f;
    if (unit >= 0xDC00 && unit <= 0xDFFF)
      return fault(ErrorKind::Syntax, "lone trailing surrogate in a string", at);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A leading surrogate only counts with its trailing half right behind it.
      if (m_text.substr(m_pos, 2) != "\\u")
        return fault(ErrorKind::Syntax, "lone leading surrogate in a string", at);
      m_pos += 2;
      char32_t low = 0;
      if (auto f = hex4(low)) return f;
      if (low < 0xDC00 || low > 0xDFFF)
        return fault(ErrorKind::Syntax, "lone leading surrogate in a string", at);
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    util::utf8::append(out, unit);
    return std::nullopt;
  }

  // A depth equal to the limit passes. Callers test before consuming the bracket, so the fault
  // points at it and no further recursion happens.
  Fault deeper(unsigned depth) const {
    if (depth > m_limits.max_depth)
      return fault(ErrorKind::TooDeep, "recursion limit exceeded", here());
    return std::nullopt;
  }

  // The empty array is handled first because after that each round demands a value. This is also
  // what refuses "[1,]": behind the comma, value() meets "]".
  Fault array(Value& out, unsigned depth) {
    if (auto f = deeper(depth)) return f;
    out.kind = Kind::Array;
    ++m_pos;
    skip_space();
    if (!at_end() && peek() == ']') {
      ++m_pos;
      return std::nullopt;
    }
    while (true) {
      Value item;
      if (auto f = value(item, depth)) return f;
      out.items.push_back(std::move(item));
      skip_space();
      if (at_end()) return unexpected_end("a list");
      if (peek() == ']') {
        ++m_pos;
        return std::nullopt;
      }
      if (peek() != ',') return fault(ErrorKind::Syntax, "expected `,` or `]`", here());
      ++m_pos;
      skip_space();
    }
  }

  // Repeated keys are looked for only at the closing brace, so a syntax fault later in the object
  // is reported ahead of an earlier repeat. Nested objects have by then been checked at their own
  // braces.
  Fault object(Value& out, unsigned depth) {
    if (auto f = deeper(depth)) return f;
    out.kind = Kind::Object;
    ++m_pos;
    skip_space();
    if (!at_end() && peek() == '}') {
      ++m_pos;
      return std::nullopt;
    }
    while (true) {
      if (at_end()) return unexpected_end("an object");
      if (peek() != '"') return fault(ErrorKind::Syntax, "key must be a string", here());
      Member m;
      m.at = here();
      if (auto f = string(m.key)) return f;
      skip_space();
      if (at_end()) return unexpected_end("an object");
      if (peek() != ':') return fault(ErrorKind::Syntax, "expected `:`", here());
      ++m_pos;
      skip_space();
      if (auto f = value(m.value, depth)) return f;
      out.members.push_back(std::move(m));
      skip_space();
      if (at_end()) return unexpected_end("an object");
      if (peek() == '}') {
        ++m_pos;
        return duplicates(out);
      }
      if (peek() != ',') return fault(ErrorKind::Syntax, "expected `,` or `}`", here());
      ++m_pos;
      skip_space();
    }
  }

  // Sorting instead of a pairwise check keeps an object of many keys from costing the
  // square of its size. The fault is the repeat that comes first in the text.
  static Fault duplicates(const Value& object) {
    const auto& ms = object.members;
    if (ms.size() < 2) return std::nullopt;
    std::vector<std::size_t> order(ms.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const int c = ms[a].key.compare(ms[b].key);
      // std::sort doesn't keep equal elements in order, so the index breaks ties. The loop below
      // depends on it.
      return c != 0 ? c < 0 : a < b;
    });
    std::optional<std::size_t> first_repeat;
    for (std::size_t k = 1; k < order.size(); ++k) {
      if (ms[order[k]].key != ms[order[k - 1]].key) continue;
      // Within a run of one key the indices ascend; the second is where the repeat shows.
      if (k >= 2 && ms[order[k - 2]].key == ms[order[k]].key) continue;
      // For keys b, a, b, a, a the sorted indices are 1, 3, 4, 0, 2. The run of a offers 3, the
      // run of b offers 2, and the smaller one wins.
      if (!first_repeat || order[k] < *first_repeat) first_repeat = order[k];
    }
    if (!first_repeat) return std::nullopt;
    const Member& m = ms[*first_repeat];
    return fault(ErrorKind::Duplicate, "duplicate field `" + m.key + "`", m.at);
  }

  std::string_view m_text;
  Limits m_limits;
  std::size_t m_pos = 0;
  std::uint32_t m_line = 1;
  // Offset of the current line's first byte, moved only together with m_line.
  std::size_t m_line_start = 0;
};

}  // namespace

// A text of exactly max_bytes is accepted. The size fault concerns the whole text, so it keeps the
// default position and its message names no place.
std::expected<Value, Error> parse(std::string_view text, const Limits& limits) {
  if (text.size() > limits.max_bytes) {
    return std::unexpected(
        Error{ErrorKind::TooLarge,
              "JSON text larger than " + std::to_string(limits.max_bytes) + " bytes", Position{}});
  }
  return Reader(text, limits).document();
}

}  // namespace quarnel::json
