// The TOML branch of the site loader: only the table under "project" counts.

#include "readers.hpp"

namespace quarnel::site {
namespace {

// Entries that toml_item rejects, such as a number or an empty table, drop out here without a
// warning, so the result can be shorter than the array; the rest keep file order.
std::vector<NavItem> toml_items(const toml::Value& array, std::vector<std::string>& warnings) {
  std::vector<NavItem> items;
  for (const toml::Value& v : array.items) {
    if (auto item = toml_item(v, warnings)) items.push_back(std::move(*item));
  }
  return items;
}

}  // namespace

// The recursion follows the document's nesting, which the TOML reader bounds.
std::optional<NavItem> toml_item(const toml::Value& value, std::vector<std::string>& warnings) {
  if (value.is(toml::Kind::String)) return bare(value.text, warnings);
  if (!value.is_table() || value.keys.empty()) return std::nullopt;
  // Keys are held in ascending byte order, so the first is the first entry.
  const std::string& title = value.keys.front();
  // keys and items run in parallel, so the front of both is one entry: {Second = "b.md", First =
  // "a.md"} gives the page First.
  const toml::Value& first = value.items.front();
  if (first.is(toml::Kind::String)) return titled(title, first.text, warnings);
  if (first.is(toml::Kind::Array)) {
    return NavItem{NavItem::Kind::Section, title, {}, toml_items(first, warnings)};
  }
  return std::nullopt;
}

// Puts back together the dotted names that TOML splits into nested tables: [pymdownx.tabbed]
// arrives as tabbed inside pymdownx, and the recursion passes "pymdownx." as the prefix, so the
// entry is pymdownx.tabbed. Other tables hold an extension's options, so [toc.x] gives just toc.
void toml_extensions(std::string_view prefix, const toml::Value& table,
                     std::vector<structure::dialect::ExtensionEntry>& out) {
  for (std::size_t i = 0; i < table.keys.size(); ++i) {
    std::string name = std::string(prefix) + table.keys[i];
    const toml::Value& v = table.items[i];
    // At most three levels ("markdown", "extensions", then the name), whatever the file.
    if (v.is_table() &&
        (name == "pymdownx" || name == "markdown" || name == "markdown.extensions")) {
      toml_extensions(name + ".", v, out);
    } else {
      out.push_back(structure::dialect::ExtensionEntry::make(name));
    }
  }
}

std::expected<RawSettings, ReadError> parse_toml(std::string_view text) {
  auto root = toml::parse(text);
  if (!root) {
    return std::unexpected(
        ReadError{root.error().line == 0 ? 1 : root.error().line, root.error().message});
  }
  RawSettings raw;
  const toml::Value* project = root->find("project");
  if (project == nullptr || !project->is_table()) return raw;
  if (const toml::Value* nav = project->find("nav"); nav && nav->is(toml::Kind::Array)) {
    // An array sets nav even when no entry survives, which differs from a nav that is absent.
    raw.nav = toml_items(*nav, raw.warnings);
  }
  if (const toml::Value* ext = project->find("markdown_extensions")) {
    if (ext->is(toml::Kind::Array)) {
      for (const toml::Value& item : ext->items) {
        if (item.is(toml::Kind::String)) {
          raw.extensions.push_back(structure::dialect::ExtensionEntry::make(item.text));
        } else if (item.is_table()) {
          // One table can name several extensions: {b = 1, a = 2} gives a, then b, since keys are
          // sorted.
          for (const std::string& key : item.keys) {
            raw.extensions.push_back(structure::dialect::ExtensionEntry::make(key));
          }
        }
      }
    } else if (ext->is_table()) {
      toml_extensions("", *ext, raw.extensions);
    }
  }
  if (const toml::Value* v = project->find("site_name"); v && v->is(toml::Kind::String)) {
    raw.name = v->text;
  }
  if (const toml::Value* v = project->find("docs_dir"); v && v->is(toml::Kind::String)) {
    raw.docs_dir = v->text;
  }
  return raw;
}

}  // namespace quarnel::site
