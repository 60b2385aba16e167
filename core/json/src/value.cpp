/*
 * Gives typed access to a parsed JSON value and words the errors for reads that fail. A number is
 * kept as its source text and converted only when an accessor asks for it, so whether it fits is
 * decided per call, and an empty optional means it did not. The error builders put the kind or
 * field and the place into one message, and return the same place in the Error.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "quarnel/json/json.hpp"

namespace quarnel::json {
namespace {

// Goes by spelling, not by worth: 1.0 and 1e2 are whole numbers but do not count as integers here.
bool is_integer_text(std::string_view t) {
  return t.find_first_of(".eE") == std::string_view::npos;
}

std::string place(Position at) {
  return " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
}

// How a value is named in a type fault: its kind, with the value itself for scalars.
std::string described(const Value& v) {
  switch (v.kind) {
    case Kind::Null:
      return "null";
    case Kind::Boolean:
      return std::string("boolean `") + (v.boolean ? "true" : "false") + "`";
    case Kind::Number:
      return (is_integer_text(v.text) ? "integer `" : "floating point `") + v.text + "`";
    case Kind::String: {
      // Long or multi-line texts are not copied whole into a message.
      std::size_t n = std::min<std::size_t>(v.text.size(), 64);
      // Moves the cut back off UTF-8 continuation bytes so no character is split. With 63 ASCII
      // bytes and then a two-byte letter, n goes from 64 to 63.
      while (n > 0 && n < v.text.size() && (static_cast<unsigned char>(v.text[n]) & 0xC0) == 0x80)
        --n;
      std::string shown = v.text.substr(0, n);
      // The cast matters where char is signed: bytes from 0x80 up would be negative and be blanked
      // too.
      for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
      return "string \"" + shown + (v.text.size() > n ? "…" : "") + "\"";
    }
    case Kind::Array:
      return "sequence";
    case Kind::Object:
      return "map";
  }
  return "value";
}

}  // namespace

// The pointer refers into members, so it lasts only as long as this value stays unchanged.
const Value* Value::find(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  for (const Member& m : members)
    if (m.key == key) return &m.value;
  return nullptr;
}

std::optional<std::uint64_t> Value::as_u64() const {
  if (kind != Kind::Number || !is_integer_text(text)) return std::nullopt;
  // from_chars takes no minus sign for an unsigned type, so this one spelling of zero needs its
  // own case.
  if (text == "-0") return 0;
  std::uint64_t out = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return out;
}

std::optional<std::int64_t> Value::as_i64() const {
  if (kind != Kind::Number || !is_integer_text(text)) return std::nullopt;
  std::int64_t out = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return out;
}

std::optional<double> Value::as_double() const {
  if (kind != Kind::Number) return std::nullopt;
  // strtod needs a terminated text; the grammar has already been checked.
  const std::string copy = text;
  const double d = std::strtod(copy.c_str(), nullptr);
  // An overflow such as 1e999 comes back from strtod as infinity and is refused here.
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::Null:
      return "null";
    case Kind::Boolean:
      return "boolean";
    case Kind::Number:
      return "number";
    case Kind::String:
      return "string";
    case Kind::Array:
      return "array";
    case Kind::Object:
      return "object";
  }
  return "value";
}

Error missing_field(std::string_view name, Position object_at) {
  return Error{ErrorKind::Missing, "missing field `" + std::string(name) + "`" + place(object_at),
               object_at};
}

Error invalid_type(const Value& value, std::string_view expected) {
  return Error{
      ErrorKind::Type,
      "invalid type: " + described(value) + ", expected " + std::string(expected) + place(value.at),
      value.at};
}

}  // namespace quarnel::json
