#pragma once
// The sidebar tree of an opened folder: the site's navigation with its globs expanded and
// the documents it leaves out, or, without a navigation, one section per sub-folder.
// Built afresh from the index and the site on every request.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "quarnel/site/site.hpp"

namespace quarnel::folder {
struct Workspace;
}

namespace quarnel::folder::tree {

struct Node {
  enum class Kind : std::uint8_t { Section, Page, Link };
  Kind kind = Kind::Page;
  std::string title;
  std::vector<Node> children;          // Section
  std::filesystem::path path;          // Page: absolute; the index key unless missing
  std::optional<std::string> warning;  // Page: the indexed document's note
  bool missing = false;                // Page: no indexed document has this path
  bool downloaded = true;              // Page: the content is on the device
  std::string url;                     // Link

  static Node section(std::string title, std::vector<Node> children);
  static Node link(std::string title, std::string url);
  friend bool operator==(const Node&, const Node&) = default;
};

struct Tree {
  std::filesystem::path root;
  std::vector<Node> nodes;
  std::vector<std::string> warnings;
  std::optional<std::string> site_name;
  std::optional<std::filesystem::path> config;
  bool truncated = false;

  // The paths of the pages that are not missing, depth first in display order.
  std::vector<std::filesystem::path> pages() const;
};

// Paths compared component by component ("a//b/" is "a/b"), for sets of paths.
struct PathHash {
  std::size_t operator()(const std::filesystem::path& path) const noexcept;
};
struct PathEqual {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const noexcept;
};

// Paths placed by the navigation so far (explicit pages, then what globs took).
using PathSet = std::unordered_set<std::filesystem::path, PathHash, PathEqual>;

// Glob entries expanded per tree; the ones after are ignored.
inline constexpr std::size_t kGlobBudget = 200;

// The Page node for a path, titled by `title`, else the document's title, else the stem.
Node page(const Workspace& workspace, const std::filesystem::path& path,
          std::optional<std::string_view> title);

// The automatic tree of one folder. With a site the index or README page comes first and
// folders and pages interleave by name; without, folders come first, then the index or
// README page, then the other pages by title.
std::vector<Node> automatic(const Workspace& workspace, const std::filesystem::path& folder,
                            bool site);

// The nodes of a list of navigation entries. `budget` counts down the globs still allowed.
std::vector<Node> convert(const Workspace& workspace, const site::Site& site,
                          const std::vector<site::NavItem>& items, bool root_is_docs,
                          PathSet& placed, std::size_t& budget, std::vector<std::string>& warnings);

// Adds the resolved path of every page entry, nested sections included.
void collect_explicit(const site::Site& site, const std::vector<site::NavItem>& items,
                      PathSet& placed);

std::size_t count_globs(const std::vector<site::NavItem>& items);

// "getting-started" reads "Getting started"; a name with capitals keeps them.
std::string folder_title(const std::filesystem::path& folder);

}  // namespace quarnel::folder::tree
