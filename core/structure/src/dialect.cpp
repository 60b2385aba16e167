/*
 * Turns a list of Markdown extension names into the flags of a Dialect. Names are trimmed, freed
 * of known prefixes and compared exactly; an unknown name changes nothing. Flags are only switched
 * on here, so neither the order of the entries nor repeats matter.
 */
#include "quarnel/structure/dialect.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::structure::dialect {
namespace {

void strip(std::string_view& name, std::string_view prefix) {
  if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
}

}  // namespace

Dialect Dialect::from_extensions(std::span<const ExtensionEntry> entries) {
  Dialect d;
  for (const ExtensionEntry& entry : entries) {
    std::string_view name = util::text::trim(entry.name, util::text::Space::Ascii);
    // Has to be tested before the prefixes go: stripped, it would read "extra", which does not
    // switch on superfences and highlight.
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

}  // namespace quarnel::structure::dialect
