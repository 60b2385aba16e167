/*
 * Finds the configuration that governs a folder, reads it into raw settings and turns those into a
 * Site. detect_site and dialect_for call find_config first and hand its path to load, which picks
 * the parser by file ending, lets read_bases merge inherited YAML files, then places the docs
 * folder and builds the dialect. When reading fails, the raw settings stay at their defaults and
 * the reason goes into the site's problem. The navigation helpers share no state; their warnings
 * go to the caller's vector.
 */
#include "quarnel/site/site.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <system_error>

#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/io_error.hpp"
#include "quarnel/util/paths.hpp"
#include "quarnel/util/utf8.hpp"
#include "readers.hpp"

namespace quarnel::site {
namespace fs = std::filesystem;
namespace {

constexpr int kMaxFolders = 7;
constexpr int kMaxInherited = 8;
constexpr std::uint64_t kConfigLimit = util::fsutil::kSmallFileLimit;
// The limit is borrowed from the file helpers; changing it there stops the build here, so that the
// 256 KiB for configurations is reconsidered on purpose.
static_assert(kConfigLimit == 262144);

// stat follows links, so a link to a file counts as a configuration and a link to a folder does
// not.
bool exists_not_folder(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// lstat looks at the name itself, so ".git" counts as a folder, as a file (as in a git worktree)
// or as a dangling link.
bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// "a/b/" and "a/b/." name the folder "a/b"; without this its parent would be itself.
fs::path without_trailing(fs::path dir) {
  // The relative-path test stops at "/", which has no file name either and would otherwise be
  // taken for a trailing separator.
  while (dir.has_relative_path() && (!dir.has_filename() || dir.filename() == ".")) {
    fs::path parent = dir.parent_path();
    if (parent == dir) break;
    dir = std::move(parent);
  }
  return dir;
}

// Settings read so far take what their base sets and they do not; the base's extensions
// come first, as the site generator merges them.
void merge_base(RawSettings& raw, RawSettings base) {
  if (!raw.name) raw.name = std::move(base.name);
  if (!raw.docs_dir) raw.docs_dir = std::move(base.docs_dir);
  if (!raw.nav) raw.nav = std::move(base.nav);
  // With own entries A, base entries B and that base's base C, two merges give C, B, A.
  base.extensions.insert(base.extensions.end(), std::make_move_iterator(raw.extensions.begin()),
                         std::make_move_iterator(raw.extensions.end()));
  raw.extensions = std::move(base.extensions);
  raw.warnings.insert(raw.warnings.end(), std::make_move_iterator(base.warnings.begin()),
                      std::make_move_iterator(base.warnings.end()));
  // Hands the base's own INHERIT to the loop in read_bases; when the base has none, the chain
  // ends.
  raw.inherit = std::move(base.inherit);
}

// Follows "INHERIT" from the settings of `config`: each base is named relative to the file
// that names it, must lie inside the site's folder (a site cannot pull in files from around
// it), and the chain is bounded. The first failure is the problem.
std::optional<std::string> read_bases(const fs::path& config, const std::string& name,
                                      RawSettings& raw) {
  std::error_code ec;
  const fs::path folder = config.parent_path().empty() ? fs::path(".") : config.parent_path();
  const fs::path site_folder = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  fs::path from = folder;
  for (int depth = 0; raw.inherit; ++depth) {
    const std::string base = std::move(*raw.inherit);
    raw.inherit.reset();
    // Eight bases are read and a ninth is the problem. This also ends a chain that comes back to
    // itself.
    if (depth == kMaxInherited)
      return name + ": INHERIT goes more than " + std::to_string(kMaxInherited) +
             " files deep; the rest is not read";
    fs::path canonical;
    // An absolute base replaces `from` in the join. canonical resolves links and ".." first, so
    // the folder check that follows compares real locations.
    if (base.find('\0') == std::string::npos) canonical = fs::canonical(from / base, ec);
    if (base.find('\0') != std::string::npos || ec ||
        !util::paths::starts_with(canonical, site_folder))
      return name + ": INHERIT " + util::utf8::lossy(base) +
             " is not a file inside the site's folder; it is not read";
    auto text = util::fsutil::read_limited_to_string(canonical, kConfigLimit);
    if (!text)
      return name + ": " + util::utf8::lossy(base) + ": " +
             (text.error().kind == util::IoErrorKind::InvalidData ? std::string("too large")
                                                                  : text.error().message);
    auto read = parse_yaml(*text);
    if (!read)
      return name + ": " + util::utf8::lossy(base) + ":" + std::to_string(read.error().line) +
             ": " + read.error().message;
    merge_base(raw, std::move(*read));
    // The next base is relative to this file: a "more.yml" named in conf/base.yml is
    // conf/more.yml.
    from = canonical.parent_path();
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> find_config(const fs::path& folder) {
  if (folder.native().find('\0') != std::string::npos) return std::nullopt;
  fs::path dir = without_trailing(folder);
  for (int examined = 0; examined < kMaxFolders; ++examined) {
    // The order is the precedence within one folder; a nearer folder wins over any name further
    // up.
    for (const char* name : {"zensical.toml", "mkdocs.yml", "mkdocs.yaml"}) {
      fs::path candidate = dir / name;
      if (exists_not_folder(candidate)) return candidate;
    }
    // A repository root bounds the search: a site above it belongs to another project.
    if (entry_exists(dir / ".git")) return std::nullopt;
    fs::path parent = without_trailing(dir.parent_path());
    // The root is its own parent, and a relative path runs out: "a/b" is followed by "a", then by
    // the empty path.
    if (parent.empty() || parent == dir) return std::nullopt;
    dir = std::move(parent);
  }
  return std::nullopt;
}

// True for a letter followed by letters, digits, "+", "-" or "." up to a colon: "git+ssh:x" has a
// scheme, "a/b:c" has not, because the slash comes first.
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
  std::string lower(text.substr(0, 8));
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.starts_with("http://") || lower.starts_with("https://") ||
         lower.starts_with("mailto:");
}

void unsupported(std::string_view text, std::vector<std::string>& warnings) {
  std::string message = "unsupported link in nav: " + std::string(text);
  // The same address listed twice in the navigation warns once.
  if (std::find(warnings.begin(), warnings.end(), message) == warnings.end()) {
    warnings.push_back(std::move(message));
  }
}

std::optional<NavItem> bare(std::string_view text, std::vector<std::string>& warnings) {
  // Must come before the scheme test, which http, https and mailto addresses would also meet and
  // be rejected by.
  if (external_url(text)) {
    return NavItem{NavItem::Kind::Link, std::string(text), std::string(text), {}};
  }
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
    // A pattern may match many pages, so the title goes to a section around the untitled pattern.
    NavItem glob{NavItem::Kind::Glob, std::nullopt, std::string(target), {}};
    return NavItem{NavItem::Kind::Section, std::string(title), {}, {std::move(glob)}};
  }
  return NavItem{NavItem::Kind::Page, std::string(title), std::string(target), {}};
}

// Works on names alone and touches no file, so a missing page resolves as well. "./guide/./a.md"
// gives guide/a.md under docs_dir, while "/a.md" and every entry with a ".." part, even
// "a/../b.md", give none.
std::optional<fs::path> resolve(const fs::path& docs_dir, std::string_view entry) {
  // The file system would read the name only up to a NUL byte, naming another file.
  if (entry.find('\0') != std::string_view::npos) return std::nullopt;
  while (entry.starts_with("./")) entry.remove_prefix(2);
  fs::path result = docs_dir;
  for (const fs::path& part : fs::path(entry)) {
    const std::string& name = part.native();
    if (name.empty() || name == ".") continue;
    // Appending a part with a root would discard docs_dir and start again at the root.
    if (name == ".." || part.has_root_directory() || name == "/") return std::nullopt;
    result /= part;
  }
  return result;
}

std::expected<Site, SiteError> load(const fs::path& config) {
  Site site;
  site.config = config;
  const fs::path folder = config.parent_path();
  const std::string name = util::utf8::lossy(config.filename().native());

  RawSettings raw;
  auto text = util::fsutil::read_limited_to_string(config, kConfigLimit);
  if (!text) {
    site.problem = text.error().kind == util::IoErrorKind::InvalidData
                       ? name + ": too large"
                       : name + ": " + text.error().message;
  } else {
    auto read = name.ends_with(".toml") ? parse_toml(*text) : parse_yaml(*text);
    if (read) {
      raw = std::move(*read);
      if (!name.ends_with(".toml")) {
        if (std::optional<std::string> problem = read_bases(config, name, raw)) {
          site.problem = std::move(problem);
          // Drops what was read before the chain failed, the configuration's own settings
          // included, so that a site with a problem holds defaults.
          raw = RawSettings{};
        }
      }
      raw.inherit.reset();
    } else {
      site.problem = name + ":" + std::to_string(read.error().line) + ": " + read.error().message;
    }
  }

  // Absent means "docs" beside the configuration; empty or "." means the configuration's own
  // folder; any other value is joined to that folder.
  fs::path docs = !raw.docs_dir                                   ? folder / "docs"
                  : raw.docs_dir->empty() || *raw.docs_dir == "." ? folder
                                                                  : folder / *raw.docs_dir;
  std::error_code ec;
  fs::path canonical_docs;
  if (docs.native().find('\0') != std::string::npos) {
    // The system would cut the name at the NUL byte and resolve another folder.
    ec = std::make_error_code(std::errc::invalid_argument);
  } else {
    canonical_docs = fs::canonical(docs, ec);
  }
  if (ec) {
    // A docs folder that does not resolve is no error: the joined path is kept, and detect_site
    // checks whether it is a folder.
    site.docs_dir = docs;
  } else {
    // A bare "mkdocs.yml" has an empty parent, which canonical cannot resolve; "." stands for it.
    // Both sides are resolved, so a linked docs folder is judged by where it leads.
    fs::path canonical_folder = fs::canonical(folder.empty() ? fs::path(".") : folder, ec);
    if (ec) canonical_folder = folder;
    if (!util::paths::starts_with(canonical_docs, canonical_folder)) {
      return std::unexpected(
          SiteError{name + ": docs_dir is outside the site's folder; showing the folder instead"});
    }
    site.docs_dir = canonical_docs;
  }

  site.warnings = std::move(raw.warnings);
  site.name = std::move(raw.name);
  site.nav = std::move(raw.nav);
  site.dialect = structure::dialect::Dialect::from_extensions(raw.extensions);
  // Set after from_extensions, whose result replaces the whole dialect.
  site.dialect.site = true;
  return site;
}

}  // namespace quarnel::site
