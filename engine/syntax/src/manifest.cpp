// Reading a package manifest over toml++, which stays inside this file.

#include "toml_guard.hpp"

#include <algorithm>
#include <string>

#include "morvane/syntax/package.hpp"

namespace morvane::syntax {
namespace {

using Result = std::expected<void, std::string>;

// A line with this many dots outside comments nests tables beyond any real manifest;
// toml++ itself bounds nested arrays and inline tables.
constexpr std::size_t kMaxDotsPerLine = 64;

// Works on the raw text, before any tables are built. The count restarts at each newline, so 64
// dots on a line pass and the 65th rejects the manifest.
bool overdeep(std::string_view text) {
  std::size_t dots = 0;
  for (const char c : text) {
    if (c == '\n')
      dots = 0;
    else if (c == '.' && ++dots > kMaxDotsPerLine)
      return true;
  }
  return false;
}

std::string type_name(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::table:
      return "map";
    case toml::node_type::array:
      return "sequence";
    case toml::node_type::string:
      return "string";
    case toml::node_type::integer:
      return "integer";
    case toml::node_type::floating_point:
      return "floating point";
    case toml::node_type::boolean:
      return "boolean";
    // Dates, times and date-times share this one name.
    default:
      return "datetime";
  }
}

// An integer where text is wanted gives "invalid type: integer, expected a string".
std::string invalid_type(const toml::node& n, std::string_view expected) {
  return "invalid type: " + type_name(n) + ", expected " + std::string(expected);
}

std::string missing(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

// On a mismatch `out` is left untouched.
Result read_text(const toml::node& n, std::string& out) {
  if (const auto* s = n.as_string()) {
    out = s->get();
    return {};
  }
  return std::unexpected(invalid_type(n, "a string"));
}

// Reading through a local string means `out` is engaged only on success. An empty string in the
// manifest still counts as present.
Result read_opt_text(const toml::node& n, std::optional<std::string>& out) {
  std::string s;
  if (auto r = read_text(n, s); !r) return r;
  out = std::move(s);
  return {};
}

// Stops at the first element that is not a string. Those before it are already in `out`, but
// `PackageManifest::parse` returns the error instead of the partly filled manifest.
Result read_texts(const toml::node& n, std::vector<std::string>& out) {
  const auto* a = n.as_array();
  if (!a) return std::unexpected(invalid_type(n, "a sequence"));
  for (const auto& item : *a) {
    std::string s;
    if (auto r = read_text(item, s); !r) return r;
    out.push_back(std::move(s));
  }
  return {};
}

// Strings come out without quotes. Arrays, tables and date values are reduced to their type name,
// so their contents are not kept.
std::string value_text(const toml::node& n) {
  if (const auto* s = n.as_string()) return s->get();
  if (const auto* i = n.as_integer()) return std::to_string(i->get());
  if (const auto* b = n.as_boolean()) return b->get() ? "true" : "false";
  if (const auto* f = n.as_floating_point()) return std::to_string(f->get());
  return type_name(n);
}

void sorted_push(std::vector<std::string>& keys, std::string key) {
  // Inserting at the upper bound keeps the list sorted after each call. std::move is only a cast
  // here, so the search still reads the key intact before `insert` takes it.
  keys.insert(std::upper_bound(keys.begin(), keys.end(), key), std::move(key));
}

// Makes one pass over the table and stops at the first bad value; unknown keys are recorded, not
// rejected. Required fields are checked after the pass, so a value of the wrong type is reported
// ahead of a missing field.
Result read_package(const toml::node& n, PackageInfo& info) {
  const auto* t = n.as_table();
  if (!t) return std::unexpected(invalid_type(n, "struct PackageInfo"));
  bool has_name = false, has_version = false, has_entry = false;
  for (const auto& [key, value] : *t) {
    const std::string_view k = key.str();
    // A default Result is a success, which is what the unknown-key branch leaves for the check at
    // the end of the loop body.
    Result r;
    if (k == "name") {
      has_name = true;
      r = read_text(value, info.name);
    } else if (k == "version") {
      has_version = true;
      std::string s;
      r = read_text(value, s);
      // The version is parsed only if a string was read. Otherwise an error about the empty `s`
      // could replace the type error held in `r`.
      if (r) {
        auto v = PackageVersion::from_str(s);
        if (!v) return std::unexpected(v.error());
        info.version = *v;
      }
    } else if (k == "entrypoint") {
      has_entry = true;
      r = read_text(value, info.entrypoint);
    } else if (k == "authors") {
      r = read_texts(value, info.authors);
    } else if (k == "license") {
      r = read_opt_text(value, info.license);
    } else if (k == "description") {
      r = read_opt_text(value, info.description);
    } else if (k == "homepage") {
      r = read_opt_text(value, info.homepage);
    } else if (k == "repository") {
      r = read_opt_text(value, info.repository);
    } else if (k == "keywords") {
      r = read_texts(value, info.keywords);
    } else if (k == "categories") {
      r = read_texts(value, info.categories);
    } else if (k == "disciplines") {
      r = read_texts(value, info.disciplines);
    } else if (k == "compiler") {
      std::string s;
      r = read_text(value, s);
      if (r) {
        auto b = VersionBound::from_str(s);
        if (!b) return std::unexpected(b.error());
        info.compiler = *b;
      }
    } else if (k == "exclude") {
      r = read_texts(value, info.exclude);
    } else {
      sorted_push(info.unknown_fields, std::string(k));
    }
    if (!r) return r;
  }
  // When several required fields are absent, only the first in this order is reported.
  if (!has_name) return std::unexpected(missing("name"));
  if (!has_version) return std::unexpected(missing("version"));
  if (!has_entry) return std::unexpected(missing("entrypoint"));
  return {};
}

// Follows the same pattern as `read_package`. Once a template table is given, path and entrypoint
// are required and only the thumbnail may be left out.
Result read_template(const toml::node& n, TemplateInfo& info) {
  const auto* t = n.as_table();
  if (!t) return std::unexpected(invalid_type(n, "struct TemplateInfo"));
  bool has_path = false, has_entry = false;
  for (const auto& [key, value] : *t) {
    const std::string_view k = key.str();
    Result r;
    if (k == "path") {
      has_path = true;
      r = read_text(value, info.path);
    } else if (k == "entrypoint") {
      has_entry = true;
      r = read_text(value, info.entrypoint);
    } else if (k == "thumbnail") {
      r = read_opt_text(value, info.thumbnail);
    } else {
      sorted_push(info.unknown_fields, std::string(k));
    }
    if (!r) return r;
  }
  if (!has_path) return std::unexpected(missing("path"));
  if (!has_entry) return std::unexpected(missing("entrypoint"));
  return {};
}

Result read_tool(const toml::node& n, ToolInfo& info) {
  const auto* t = n.as_table();
  if (!t) return std::unexpected(invalid_type(n, "struct ToolInfo"));
  for (const auto& [key, value] : *t) {
    const auto* section = value.as_table();
    // A plain value directly under `tool` is an error, because each entry must be a table of its
    // own.
    if (!section) return std::unexpected(invalid_type(value, "a map"));
    // Indexing creates the section before its keys are copied, so an empty `[tool.x]` is still
    // recorded.
    auto& out = info.sections[std::string(key.str())];
    for (const auto& [k, v] : *section) out[std::string(k.str())] = value_text(v);
  }
  return {};
}

}  // namespace

// Hands each known top-level key to its reader and gathers the others by name. The caller gets
// either the whole manifest or the first error as text, never a partial result.
std::expected<PackageManifest, std::string> PackageManifest::parse(std::string_view text) {
  // This check must come before toml::parse, which would otherwise already have built the nested
  // tables it is meant to refuse.
  if (overdeep(text)) return std::unexpected("manifest nests too deeply");
  toml::parse_result parsed = toml::parse(text);
  if (!parsed) return std::unexpected(std::string(parsed.error().description()));
  // `root` refers into `parsed`, which must therefore outlive the loop. The table may be taken
  // only after the success check above.
  const toml::table& root = parsed.table();
  PackageManifest m;
  bool has_package = false;
  for (const auto& [key, value] : root) {
    const std::string_view k = key.str();
    Result r;
    if (k == "package") {
      has_package = true;
      r = read_package(value, m.package);
    } else if (k == "template") {
      // The optional is engaged only when the key is present, so a manifest without a template
      // stays distinguishable from one that has it.
      m.template_.emplace();
      r = read_template(value, *m.template_);
    } else if (k == "tool") {
      r = read_tool(value, m.tool);
    } else {
      sorted_push(m.unknown_fields, std::string(k));
    }
    if (!r) return std::unexpected(r.error());
  }
  // An empty document is valid TOML and passes through the loop untouched, so this check is what
  // rejects it.
  if (!has_package) return std::unexpected(missing("package"));
  return m;
}

}  // namespace morvane::syntax
