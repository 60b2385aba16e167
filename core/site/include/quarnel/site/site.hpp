#pragma once
// The documentation-site configuration above a folder ("zensical.toml", "mkdocs.yml",
// "mkdocs.yaml"): its docs folder, name, navigation and Markdown dialect.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/structure/dialect.hpp"

namespace quarnel::site {

// One navigation entry.
struct NavItem {
  enum class Kind : std::uint8_t { Page, Section, Link, Glob };
  Kind kind = Kind::Page;
  std::optional<std::string> title;  // Section and Link always have one
  std::string target;                // Page: path; Link: URL; Glob: pattern
  std::vector<NavItem> items;        // Section
  friend bool operator==(const NavItem&, const NavItem&) = default;
};

struct Site {
  std::filesystem::path config;    // as found
  std::filesystem::path docs_dir;  // canonical when it resolves
  std::vector<std::string> warnings;
  std::optional<std::string> name;
  std::optional<std::string> problem;  // set: every other setting holds its default
  std::optional<std::vector<NavItem>> nav;
  structure::dialect::Dialect dialect;
};

// The settings as read from the file, docs_dir not yet resolved.
struct RawSettings {
  std::vector<std::string> warnings;
  std::vector<structure::dialect::ExtensionEntry> extensions;
  std::optional<std::string> name;
  std::optional<std::string> docs_dir;
  std::optional<std::vector<NavItem>> nav;
  std::optional<std::string> inherit;  // "INHERIT": the settings file these build on
};

struct ReadError {
  std::uint64_t line = 1;  // from 1
  std::string message;
};

struct SiteError {
  std::string message;
};

// The configuration that governs `folder`: the folder and up to six ancestors, a folder
// holding ".git" ending the search. Reads metadata only.
std::optional<std::filesystem::path> find_config(const std::filesystem::path& folder);

// Reads one configuration. Fails only when docs_dir leaves the configuration's folder;
// every other problem is reported inside the site.
std::expected<Site, SiteError> load(const std::filesystem::path& config);

std::expected<RawSettings, ReadError> parse_yaml(std::string_view text);
std::expected<RawSettings, ReadError> parse_toml(std::string_view text);

// Limits of the YAML reading: alias expansion is bounded before any value is built.
inline constexpr std::uint64_t kMaxAliases = 64;
inline constexpr std::size_t kMaxNesting = 64;
inline constexpr std::uint64_t kMaxNodes = 100000;

bool has_scheme(std::string_view text);
bool external_url(std::string_view text);
std::optional<NavItem> bare(std::string_view text, std::vector<std::string>& warnings);
std::optional<NavItem> titled(std::string_view title, std::string_view target,
                              std::vector<std::string>& warnings);
void unsupported(std::string_view text, std::vector<std::string>& warnings);

// The file a page entry names inside the docs folder; none when it would leave it.
std::optional<std::filesystem::path> resolve(const std::filesystem::path& docs_dir,
                                             std::string_view entry);

}  // namespace quarnel::site
