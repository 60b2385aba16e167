#pragma once
// TOML documents as a plain tree: tables in document order, date-times as their text.
// The one place the engine reads TOML text with a full reader.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace morvane::syntax::toml {

struct Node;
struct Table {
  std::vector<std::pair<std::string, Node>> entries;  // in the order the document gives them
};
struct Array {
  std::vector<Node> items;
};
// A date, a time or both, written "YYYY-MM-DD", "HH:MM:SS" with a fraction only when
// there is one, a T between, then "Z" or an offset "+HH:MM".
struct DateTime {
  std::string text;
};
struct Node {
  std::variant<std::string, std::int64_t, double, bool, DateTime, Array, Table> v;
};

struct ParseError {
  std::string message;
  std::uint32_t start = 0;  // byte range of the fault in the text
  std::uint32_t end = 0;
  bool has_range = false;
};

// `text` must be valid UTF-8.
std::expected<Table, ParseError> parse(std::string_view text);

}  // namespace morvane::syntax::toml
