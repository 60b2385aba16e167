/*
 * Finds the configuration file of a documentation site and turns it into a Site with name, docs
 * folder, navigation and dialect. find_config walks up from a folder to the nearest configuration;
 * load reads it, parses it by its extension and checks where the docs folder lies. Navigation
 * entries go through bare or titled, which sort each target into link, glob or page and note
 * unsupported ones in a shared warnings list. A file that cannot be read or parsed still gives a
 * Site, with problem set and defaults in place.
 */
#include "quarnel/workspace/site.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "quarnel/toml/toml.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/io_error.hpp"
#include "quarnel/util/paths.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::workspace::site {
namespace fs = std::filesystem;
namespace {

constexpr int kMaxFolders = 7;
constexpr std::uint64_t kConfigLimit = fsutil::kSmallFileLimit;
// Stops the build when the shared limit moves away from 256 KiB.
static_assert(kConfigLimit == 262144);

bool exists_not_folder(const fs::path& path) {
  // stat follows links, so a link to a file counts while a dangling link does not.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool entry_exists(const fs::path& path) {
  // lstat sees the entry itself, be it a folder, a file or a dangling link; in a git worktree .git
  // is a file.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Component-wise prefix test over the paths' own components.
bool starts_with(const fs::path& path, const fs::path& prefix) {
  // Whole components are compared, so /a/docs-old is not inside /a/docs. The test is on text alone
  // and does not resolve .. or links. The size check comes first because std::equal reads as many
  // parts of a as b has.
  std::vector<std::string_view> a = paths::components(path.native());
  std::vector<std::string_view> b = paths::components(prefix.native());
  auto drop_dots = [](std::vector<std::string_view>& v) {
    std::erase(v, std::string_view("."));
  };
  drop_dots(a);
  drop_dots(b);
  return b.size() <= a.size() && std::equal(b.begin(), b.end(), a.begin());
}

std::optional<NavItem> toml_item(const toml::Value& value, std::vector<std::string>& warnings,
                                 int depth);

std::vector<NavItem> toml_items(const toml::Value& array, std::vector<std::string>& warnings,
                                int depth) {
  std::vector<NavItem> items;
  for (const toml::Value& v : array.items) {
    if (auto item = toml_item(v, warnings, depth + 1)) items.push_back(std::move(*item));
  }
  return items;
}

std::optional<NavItem> toml_item(const toml::Value& value, std::vector<std::string>& warnings,
                                 int depth) {
  // The TOML reader bounds its own nesting; this keeps the walk bounded whatever it allows.
  if (depth > static_cast<int>(kMaxNesting)) return std::nullopt;
  if (value.is(toml::Kind::String)) return bare(value.text, warnings);
  if (!value.is_table() || value.keys.empty()) return std::nullopt;
  // keys and items run in parallel, and only the first pair is read: {Home = "index.md"} becomes a
  // page titled Home, while an array as the value becomes a section.
  const std::string& title = value.keys.front();
  const toml::Value& first = value.items.front();
  if (first.is(toml::Kind::String)) return titled(title, first.text, warnings);
  if (first.is(toml::Kind::Array)) {
    return NavItem{NavItem::Kind::Section, title, {}, toml_items(first, warnings, depth)};
  }
  return std::nullopt;
}

void toml_extensions(const std::string& prefix, const toml::Value& table,
                     std::vector<dialect::ExtensionEntry>& out, int depth) {
  for (std::size_t i = 0; i < table.keys.size(); ++i) {
    std::string name = prefix + table.keys[i];
    const toml::Value& v = table.items[i];
    // TOML splits dotted names into nested tables, so these three are prefixes to open and not
    // extensions themselves: markdown, then extensions, then toc gives markdown.extensions.toc.
    // Another key is taken as an extension, and its options are not looked at.
    if (v.is_table() && depth < 4 &&
        (name == "pymdownx" || name == "markdown" || name == "markdown.extensions")) {
      toml_extensions(name + ".", v, out, depth + 1);
    } else {
      out.push_back(dialect::ExtensionEntry::make(name));
    }
  }
}

}  // namespace

std::optional<fs::path> find_config(const fs::path& folder) {
  fs::path dir = folder;
  // Counts the starting folder, so at most six parents are looked at.
  for (int examined = 0; examined < kMaxFolders; ++examined) {
    for (const char* name : {"zensical.toml", "mkdocs.yml", "mkdocs.yaml"}) {
      fs::path candidate = dir / name;
      if (exists_not_folder(candidate)) return candidate;
    }
    // Tested after the names above, so a configuration in the repository's root is still found but
    // nothing beyond it.
    if (entry_exists(dir / ".git")) return std::nullopt;
    fs::path parent = dir.parent_path();
    // The parent of / is / itself and that of a one-part relative path is empty; both end the
    // walk.
    if (parent.empty() || parent == dir) return std::nullopt;
    dir = std::move(parent);
  }
  return std::nullopt;
}

// True for a letter followed by letters, digits, +, - or . up to a colon. In a/b:c the slash comes
// first, so that is a path; guide.md runs out without a colon.
bool has_scheme(std::string_view text) {
  if (text.empty() || !ascii_alpha(text[0])) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') return true;
    if (!ascii_alpha(c) && !ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

bool external_url(std::string_view text) {
  // 8 is the length of the longest prefix tested; substr accepts shorter text.
  std::string lower(text.substr(0, 8));
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.starts_with("http://") || lower.starts_with("https://") ||
         lower.starts_with("mailto:");
}

void unsupported(std::string_view text, std::vector<std::string>& warnings) {
  std::string message = "unsupported link in nav: " + std::string(text);
  if (std::find(warnings.begin(), warnings.end(), message) == warnings.end()) {
    warnings.push_back(std::move(message));
  }
}

std::optional<NavItem> bare(std::string_view text, std::vector<std::string>& warnings) {
  if (external_url(text)) {
    return NavItem{NavItem::Kind::Link, std::string(text), std::string(text), {}};
  }
  // Comes after external_url, because http and mailto have a scheme too. The second test catches a
  // :// that follows text which is no valid scheme.
  if (has_scheme(text) || text.find("://") != std::string_view::npos) {
    unsupported(text, warnings);
    return std::nullopt;
  }
  if (text.find('*') != std::string_view::npos) {
    return NavItem{NavItem::Kind::Glob, std::nullopt, std::string(text), {}};
  }
  return NavItem{NavItem::Kind::Page, std::nullopt, std::string(text), {}};
}

std::optional<NavItem> titled(std::string_view title, std::string_view target,
                              std::vector<std::string>& warnings) {
  if (external_url(target)) {
    return NavItem{NavItem::Kind::Link, std::string(title), std::string(target), {}};
  }
  if (has_scheme(target) || target.find("://") != std::string_view::npos) {
    unsupported(target, warnings);
    return std::nullopt;
  }
  if (target.find('*') != std::string_view::npos) {
    // A glob item is built without a title, so the title goes to a section with the glob as its
    // only child.
    NavItem glob{NavItem::Kind::Glob, std::nullopt, std::string(target), {}};
    return NavItem{NavItem::Kind::Section, std::string(title), {}, {std::move(glob)}};
  }
  return NavItem{NavItem::Kind::Page, std::string(title), std::string(target), {}};
}

std::optional<fs::path> resolve(const fs::path& docs_dir, std::string_view entry) {
  while (entry.starts_with("./")) entry.remove_prefix(2);
  fs::path result = docs_dir;
  for (const fs::path& part : fs::path(entry)) {
    const std::string& name = part.native();
    if (name.empty() || name == ".") continue;
    // Appending an absolute part would replace docs_dir, so a root is refused. So is every ..,
    // even in a/../b, since nothing here looks at the disk to resolve it.
    if (name == ".." || part.has_root_directory() || name == "/") return std::nullopt;
    result /= part;
  }
  return result;
}

std::expected<RawSettings, ReadError> parse_toml(std::string_view text) {
  auto root = toml::parse(text);
  if (!root) {
    return std::unexpected(ReadError{root.error().line == 0 ? 1 : root.error().line,
                                     root.error().message});
  }
  RawSettings raw;
  const toml::Value* project = root->find("project");
  if (project == nullptr || !project->is_table()) return raw;
  if (const toml::Value* nav = project->find("nav"); nav && nav->is(toml::Kind::Array)) {
    raw.nav = toml_items(*nav, raw.warnings, 0);
  }
  if (const toml::Value* ext = project->find("markdown_extensions")) {
    if (ext->is(toml::Kind::Array)) {
      for (const toml::Value& item : ext->items) {
        if (item.is(toml::Kind::String)) {
          raw.extensions.push_back(dialect::ExtensionEntry::make(item.text));
        } else if (item.is_table()) {
          for (const std::string& key : item.keys) {
            raw.extensions.push_back(dialect::ExtensionEntry::make(key));
          }
        }
      }
    } else if (ext->is_table()) {
      toml_extensions("", *ext, raw.extensions, 0);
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

std::expected<Site, SiteError> load(const fs::path& config) {
  Site site;
  site.config = config;
  const fs::path folder = config.parent_path();
  const std::string name = utf8::lossy(config.filename().native());

  RawSettings raw;
  auto text = fsutil::read_limited_to_string(config, kConfigLimit);
  if (!text) {
    site.problem = text.error().kind == IoErrorKind::InvalidData
                       ? name + ": too large"
                       : name + ": " + text.error().message;
  } else {
    auto read = name.ends_with(".toml") ? parse_toml(*text) : parse_yaml(*text);
    if (read) {
      raw = std::move(*read);
    } else {
      site.problem = name + ":" + std::to_string(read.error().line) + ": " + read.error().message;
    }
  }

  // No docs_dir means the docs subfolder; an empty one or . means the site's folder itself.
  fs::path docs = !raw.docs_dir                          ? folder / "docs"
                  : raw.docs_dir->empty() || *raw.docs_dir == "." ? folder
                                                                  : folder / *raw.docs_dir;
  std::error_code ec;
  fs::path canonical_docs = fs::canonical(docs, ec);
  if (ec) {
    site.docs_dir = docs;
  } else {
    // parent_path is empty when config is a bare file name, and canonical needs a real path. Both
    // sides are made canonical because starts_with compares text only, so links and .. have to be
    // resolved first.
    fs::path canonical_folder = fs::canonical(folder.empty() ? fs::path(".") : folder, ec);
    if (ec) canonical_folder = folder;
    if (!starts_with(canonical_docs, canonical_folder)) {
      return std::unexpected(
          SiteError{name + ": docs_dir is outside the site's folder; showing the folder instead"});
    }
    site.docs_dir = canonical_docs;
  }

  site.warnings = std::move(raw.warnings);
  site.name = std::move(raw.name);
  site.nav = std::move(raw.nav);
  site.dialect = dialect::Dialect::from_extensions(raw.extensions);
  // Set after the assignment above, which would otherwise overwrite it.
  site.dialect.site = true;
  return site;
}

}  // namespace quarnel::workspace::site
