#pragma once
// The front-matter block at the top of a Markdown document, read with our own
// line-based subset of YAML, and the table display options it sets.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::structure::frontmatter {

struct Entry {
  std::string key;
  std::string value;
  bool list = false;  // written as [a, b] or as "- item" lines
  friend bool operator==(const Entry&, const Entry&) = default;
};

// The text between the delimiter lines; none without a closing line.
std::optional<std::string_view> block(std::string_view text);
std::vector<Entry> entries(std::string_view block);
// Entries that are not lists, by key; the last of a repeated key wins.
std::map<std::string, std::string> parse(std::string_view block);
std::string unquote(std::string_view text);
// The text to parse: while the front matter is still being typed, only its line breaks.
std::string hold_unclosed(std::string_view text);
// Whether the front matter is still being typed: no line after the opening "---" closes
// it, and each reads as one of its lines. Only then does hold_unclosed change the text.
bool is_unclosed(std::string_view text);

}  // namespace quarnel::structure::frontmatter

namespace quarnel::structure::tables {

struct TableOptions {
  std::optional<bool> wide;
  std::optional<bool> zebra;
  std::optional<bool> hover;
  std::optional<bool> sticky;
  std::optional<bool> tint;
  friend bool operator==(const TableOptions&, const TableOptions&) = default;
};

struct Problem {
  std::string message;
  std::uint64_t line = 0;
  std::uint64_t column = 0;  // characters, of the first non-blank
  std::uint64_t length = 0;  // characters, without blanks and comment
  friend bool operator==(const Problem&, const Problem&) = default;
};

std::pair<TableOptions, std::vector<Problem>> front_matter(std::string_view text);
// The same of a front-matter block already cut out of its text (frontmatter::block).
std::pair<TableOptions, std::vector<Problem>> front_matter_block(std::string_view block);

struct CellValue {
  std::string_view value;  // "yes", "no" or "unknown"
  bool symbol = false;
  friend bool operator==(const CellValue&, const CellValue&) = default;
};

std::optional<CellValue> cell_value(std::string_view cell);
// The data-qnv-value attribute of a tag's attribute text.
std::optional<std::string_view> attr(std::string_view attributes);

}  // namespace quarnel::structure::tables
