#include "quarnel/structure/dialect.hpp"

namespace quarnel::dialect {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

void strip(std::string_view& name, std::string_view prefix) {
  if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
}

}  // namespace

Dialect Dialect::from_extensions(std::span<const ExtensionEntry> entries) {
  Dialect d;
  for (const ExtensionEntry& entry : entries) {
    std::string_view name = trim(entry.name);
    if (name == "pymdownx.extra") {
      d.attr_list = d.md_in_html = d.superfences = d.highlight = true;
      continue;
    }
    // Both prefixes may stand, in this order: "markdown.extensions.pymdownx.keys".
    strip(name, "markdown.extensions.");
    strip(name, "pymdownx.");
    if (name == "keys") {
      d.keys = true;
    } else if (name == "emoji") {
      d.emoji = d.icons = true;
    } else if (name == "extra") {
      d.attr_list = d.md_in_html = true;
    } else if (name == "tabbed") {
      d.tabbed = true;
    } else if (name == "details") {
      d.details = true;
    } else if (name == "attr_list") {
      d.attr_list = true;
    } else if (name == "md_in_html") {
      d.md_in_html = true;
    } else if (name == "highlight" || name == "superfences") {
      d.superfences = d.highlight = true;
    }
  }
  return d;
}

}  // namespace quarnel::dialect
