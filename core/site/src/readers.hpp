#pragma once
// The two readers of site settings and their navigation entries, shared by the loader and
// its tests; the YAML and TOML libraries stay in the sources.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/structure/dialect.hpp"
#include "quarnel/toml/toml.hpp"
#include "quarnel/site/site.hpp"

namespace quarnel::site {

// One node of the first YAML document, built from the reader's events with aliases
// expanded by sharing: an alias points at its anchor's node.
struct YamlNode {
  enum class Kind : std::uint8_t { Null, Scalar, Sequence, Mapping };
  Kind kind = Kind::Null;
  bool string = false;  // a scalar that reads as text, not a number, boolean or other tag
  std::string value;
  std::vector<const YamlNode*> items;  // mappings: key, value, key, value ...
};

// One navigation entry; nothing for entries of the wrong shape (silently) or with an
// unsupported address (with a warning).
std::optional<NavItem> yaml_item(const YamlNode& node, std::vector<std::string>& warnings);
std::optional<NavItem> toml_item(const toml::Value& value, std::vector<std::string>& warnings);

// The extension entries one item of "markdown_extensions" names.
void yaml_extensions(const YamlNode& item, std::vector<structure::dialect::ExtensionEntry>& out);

// A TOML extension table flattened: tables under the namespace names "pymdownx",
// "markdown" and "markdown.extensions" nest, any other key is one entry.
void toml_extensions(std::string_view prefix, const toml::Value& table,
                     std::vector<structure::dialect::ExtensionEntry>& out);

}  // namespace quarnel::site
