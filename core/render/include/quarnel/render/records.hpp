#pragma once
// Records the render result carries whose home modules (dialect, outline, references,
// front-matter tables) are not built yet. They move there, unchanged, when those land.

#include <cstdint>
#include <optional>
#include <string>

namespace quarnel::dialect {

// Which Markdown extensions a document's folder turns on; the default has all off.
struct Dialect {
  bool tabbed = false;
  bool details = false;
  bool emoji = false;
  bool icons = false;
  bool attr_list = false;
  bool md_in_html = false;
  bool keys = false;
  bool superfences = false;
  bool highlight = false;
  bool site = false;
  friend bool operator==(const Dialect&, const Dialect&) = default;
};

// One problem found while reading a Markdown text.
struct Problem {
  std::string message;
  std::string code;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::uint64_t length = 0;  // characters of the offending text
  friend bool operator==(const Problem&, const Problem&) = default;
};

}  // namespace quarnel::dialect

namespace quarnel::outline {

struct OutlineEntry {
  std::uint8_t level = 0;
  std::string text;
  std::string id;  // the anchor, without "#"
  std::uint64_t line = 0;
  friend bool operator==(const OutlineEntry&, const OutlineEntry&) = default;
};

}  // namespace quarnel::outline

namespace quarnel::references {

enum class ReferenceKind : std::uint8_t { Image, Link, Data };

struct Reference {
  ReferenceKind kind = ReferenceKind::Link;
  std::string target;  // as written in the document
  std::uint64_t line = 0;
  friend bool operator==(const Reference&, const Reference&) = default;
};

}  // namespace quarnel::references

namespace quarnel::tables {

// Table display options set by the front matter; absent when it does not set them.
struct TableOptions {
  std::optional<bool> wide;
  std::optional<bool> zebra;
  std::optional<bool> hover;
  std::optional<bool> sticky;
  std::optional<bool> tint;
  friend bool operator==(const TableOptions&, const TableOptions&) = default;
};

}  // namespace quarnel::tables
