#pragma once
// A strict reader of JSON text (RFC 8259) for the small files the core reads back from
// folders other programs and devices write into. Stricter than the standard where a lax
// reader would let a damaged or hostile file through as something else: a key written
// twice in one object, text after the value, a text over the size limit and nesting past
// the depth limit are all refused. Every fault carries its line and column.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::json {

// 1-based; the column counts bytes from the start of the line.
struct Position {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  bool operator==(const Position&) const = default;
};

enum class Kind : std::uint8_t { Null, Boolean, Number, String, Array, Object };

struct Member;

struct Value {
  Kind kind = Kind::Null;
  bool boolean = false;
  // A string's decoded text, or a number exactly as written.
  std::string text;
  std::vector<Value> items;
  // In the order written; no key appears twice.
  std::vector<Member> members;
  Position at;

  // The member named `key` of an object; null for other kinds and unknown keys.
  const Value* find(std::string_view key) const;
  // A number written without fraction or exponent that fits; "-0" reads as 0.
  std::optional<std::uint64_t> as_u64() const;
  std::optional<std::int64_t> as_i64() const;
  // Any number, when it is finite as a double.
  std::optional<double> as_double() const;
};

struct Member {
  std::string key;
  Value value;
  Position at;  // where the key begins
};

enum class ErrorKind : std::uint8_t {
  TooLarge,   // the text is over the size limit
  TooDeep,    // arrays and objects nested past the depth limit
  Syntax,     // not JSON, or text after the value
  Duplicate,  // a key written twice in one object
  Type,       // a value of the wrong kind (typed readers)
  Missing,    // a required member is absent (typed readers)
};

struct Error {
  ErrorKind kind = ErrorKind::Syntax;
  std::string message;  // ends "at line L column C" when the fault has a place
  Position at;
};

struct Limits {
  std::size_t max_bytes = 256 * 1024;
  // Deep enough for any file the core writes; shallow enough that the reader's recursion
  // stays far inside a thread's stack.
  unsigned max_depth = 128;
};

// The one value of `text`, with white space around it allowed and nothing else.
std::expected<Value, Error> parse(std::string_view text, const Limits& limits = {});

// For typed readers: "null", "boolean", "number", "string", "array", "object".
std::string_view kind_name(Kind kind);
// "missing field `name`" at the object's position.
Error missing_field(std::string_view name, Position object_at);
// "invalid type: string \"x\", expected u64" at the value's position.
Error invalid_type(const Value& value, std::string_view expected);

}  // namespace quarnel::json
