#pragma once
// The object layer: PDF objects as values and their serialisation. The writer only
// writes, so objects are built, written once and dropped.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "morvane/pdfwriter/pdfwriter.hpp"

namespace morvane::pdfw::detail {

struct Ref {
  std::uint32_t num = 0;
  friend bool operator==(Ref, Ref) = default;
};
struct Name {
  std::string v;
};
// Bytes written as a literal string, or as hex when `hex`.
struct Str {
  std::string v;
  bool hex = false;
};
// Bytes written as they are: a number token taken over as it was read (imported pages),
// or a small object already serialised in compact form (a gradient's linear functions).
struct RawNumber {
  std::string v;
};

struct Obj;
using Array = std::vector<Obj>;
using Dict = std::vector<std::pair<std::string, Obj>>;

struct Obj {
  std::variant<std::monostate, bool, std::int64_t, float, RawNumber, Name, Str, Array, Dict, Ref> v;
  Obj() = default;
  Obj(bool b) : v(b) {}
  Obj(int i) : v(std::int64_t{i}) {}
  Obj(std::int64_t i) : v(i) {}
  Obj(std::uint32_t i) : v(std::int64_t{i}) {}
  Obj(std::size_t i) : v(static_cast<std::int64_t>(i)) {}
  Obj(float f) : v(f) {}
  Obj(RawNumber n) : v(std::move(n)) {}
  Obj(Name n) : v(std::move(n)) {}
  Obj(Str s) : v(std::move(s)) {}
  Obj(Array a) : v(std::move(a)) {}
  Obj(Dict d) : v(std::move(d)) {}
  Obj(Ref r) : v(r) {}
};

inline Obj name(std::string_view n) { return Name{std::string(n)}; }
inline Obj str(std::string_view s) { return Str{std::string(s), false}; }
// A text string: plain when it is printable ASCII, else UTF-16BE with its byte order mark.
Obj text(std::string_view utf8);
std::string utf16be(std::string_view utf8);
Obj rect_array(float x0, float y0, float x1, float y1);

// The shortest decimal that reads back as the same single-precision value, without an
// exponent (PDF has none); not-finite values and −0 give "0".
void append_number(std::string& out, float v);
// The same for `b` / 255, the form colour components take.
void append_unit_byte(std::string& out, std::uint8_t b);
// Those digits for every byte, and as `append_number` writes i / 256 for 0 < i < 256
// (a stop offset on a binary grid): each in storage of 16 bytes that may be copied whole.
struct DigitTable {
  const char (*digits)[16];
  const std::uint8_t* size;
};
DigitTable unit_byte_digits();
DigitTable binary_fraction_digits();
void append_name(std::string& out, std::string_view name);
void append_literal(std::string& out, std::string_view bytes);
void append_hex(std::string& out, std::string_view bytes);

// Limits of PDF 1.4 readers (ISO 32000 keeps them only as advice from 1.5 on): reals of at
// most 32,767 in magnitude, arrays of 8,191 elements, dictionaries of 4,095 entries.
struct Limits {
  bool check = false;
  std::optional<LimitKind> exceeded;
  void number(float v);
  void array(std::size_t n);
  void dict(std::size_t n);
};

// Writes objects with bounded nesting: our own objects are shallow, and imported ones
// are refused past the importer's depth bound before they get here.
void serialize(std::string& out, const Obj& obj, bool pretty, Limits& limits, int indent = 0);

}  // namespace morvane::pdfw::detail
