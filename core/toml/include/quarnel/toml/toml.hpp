#pragma once
// TOML 1.0 documents as plain values. Tables keep their keys in byte order, so every
// walk over a table is deterministic; the parser itself stays out of this header.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::toml {

enum class Kind { String, Integer, Float, Boolean, DateTime, Array, Table };

// One TOML value. Only the members of its kind carry meaning.
struct Value {
  Kind kind = Kind::Table;
  std::string text;               // String: the string; DateTime: its TOML text
  std::int64_t integer = 0;       // Integer
  double number = 0;              // Float (nan and inf included)
  bool boolean = false;           // Boolean
  std::vector<Value> items;       // Array: the elements; Table: the values, parallel to keys
  std::vector<std::string> keys;  // Table: the keys, ascending by bytes

  bool is(Kind k) const { return kind == k; }
  bool is_table() const { return kind == Kind::Table; }
  // The member named `key` of a table; nullptr when absent or when this is no table.
  const Value* find(std::string_view key) const;
};

struct ParseError {
  std::string message;       // the reader's own description, trimmed
  std::uint32_t line = 0;    // 1-based; 0 when the reader gave no position
  std::uint32_t column = 0;  // 1-based, in code points; 0 when unknown
};

// Keys nest at most this deep on one line (dotted keys and table headers); deeper input
// is refused before parsing, since the parser and the tree both recurse per level.
inline constexpr std::size_t kMaxDotsPerLine = 1000;

// Parses a whole document into its root table.
std::expected<Value, ParseError> parse(std::string_view text);

// `text` as a TOML basic string with its quotation marks: \" \\ \t \n escaped, every
// other control character (U+0000-U+001F, U+007F-U+009F) as \uXXXX in upper case.
std::string basic_string(std::string_view text);

}  // namespace quarnel::toml
