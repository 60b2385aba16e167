#pragma once
// Which site-generator Markdown syntaxes a document is read with, and the record in
// which the Markdown passes report what they cannot read.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quarnel::structure::dialect {

// One entry of a site configuration's extension list: the name as written.
struct ExtensionEntry {
  std::string name;
  static ExtensionEntry make(std::string_view name) { return ExtensionEntry{std::string(name)}; }
  friend bool operator==(const ExtensionEntry&, const ExtensionEntry&) = default;
};

// The default dialect has every switch off.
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
  bool site = false;  // never set by a name; set for every dialect read from a site

  // The switches the names turn on; `site` stays false.
  static Dialect from_extensions(std::span<const ExtensionEntry> entries);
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

}  // namespace quarnel::structure::dialect
