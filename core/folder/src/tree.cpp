// The sidebar tree: navigation trees, automatic trees, and the reading order drawn from them.

#include "quarnel/folder/tree.hpp"

#include <algorithm>
#include <climits>
#include <functional>
#include <unordered_set>
#include <utility>

#include "quarnel/folder/path_order.hpp"
#include "quarnel/folder/workspace.hpp"
#include "quarnel/util/paths.hpp"
#include "quarnel/util/utf8.hpp"
#include "tree_text.hpp"

namespace quarnel::folder::tree {
namespace fs = std::filesystem;
namespace {

// Calls `visit` on each component of a path as the path order sees them: the root reads
// "/", empty components are skipped, "." only counts at the start of a relative path.
template <class Visit>
void for_each_component(std::string_view path, Visit&& visit) {
  std::size_t pos = 0;
  bool started = false;
  if (!path.empty() && path.front() == '/') {
    visit(std::string_view("/"));
    started = true;
    while (pos < path.size() && path[pos] == '/') ++pos;
  }
  while (pos < path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    const bool leading = !started;
    started = true;
    if (part == "." && !leading) continue;
    visit(part);
  }
}

std::size_t component_count(const fs::path& path) {
  std::size_t n = 0;
  for_each_component(path.native(), [&](std::string_view) { ++n; });
  return n;
}

// The components of `path` after the first `skip`, joined by "/" (invalid UTF-8 replaced).
std::string slash_tail(const fs::path& path, std::size_t skip) {
  std::string out;
  std::size_t k = 0;
  for_each_component(path.native(), [&](std::string_view part) {
    if (k++ < skip) return;
    if (!out.empty()) out += '/';
    if (util::utf8::is_valid(part))
      out += part;
    else
      out += util::utf8::lossy(part);
  });
  return out;
}

// The last component; empty for a root or an empty path.
std::string_view last_component(const fs::path& path) {
  std::string_view last;
  for_each_component(path.native(), [&](std::string_view part) { last = part; });
  return last == "/" ? std::string_view() : last;
}

bool ascii_equal_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != lower[i]) return false;
  }
  return true;
}

// Appends `message` unless the list already holds it.
void warn_once(std::vector<std::string>& warnings, std::string message) {
  if (std::find(warnings.begin(), warnings.end(), message) == warnings.end()) {
    warnings.push_back(std::move(message));
  }
}

// What the globs of one tree share: the documents inside the docs folder with their paths
// relative to it and whether the navigation placed them, worked out once for all globs.
struct Expansion {
  struct Doc {
    const fs::path* path;
    std::string rel;
    bool placed;
  };
  bool ready = false;
  std::vector<Doc> inside;
};

void prepare(Expansion& expansion, const Workspace& workspace, const site::Site& site,
             const PathSet& placed) {
  if (expansion.ready) return;
  expansion.ready = true;
  const std::size_t skip = component_count(site.docs_dir);
  for (const auto& [path, entry] : workspace.docs) {
    if (!path_starts_with(path, site.docs_dir)) continue;
    expansion.inside.push_back({&path, slash_tail(path, skip), placed.contains(path)});
  }
}

std::vector<Node> convert_items(const Workspace& workspace, const site::Site& site,
                                const std::vector<site::NavItem>& items, bool root_is_docs,
                                PathSet& placed, std::size_t& budget,
                                std::vector<std::string>& warnings, Expansion& expansion) {
  std::vector<Node> nodes;
  for (const site::NavItem& item : items) {
    switch (item.kind) {
      case site::NavItem::Kind::Section: {
        std::vector<Node> children = convert_items(workspace, site, item.items, root_is_docs,
                                                   placed, budget, warnings, expansion);
        if (!children.empty()) {
          nodes.push_back(Node::section(item.title.value_or(""), std::move(children)));
        }
        break;
      }
      case site::NavItem::Kind::Link:
        if (root_is_docs)
          nodes.push_back(Node::link(item.title.value_or(item.target), item.target));
        break;
      case site::NavItem::Kind::Page: {
        std::optional<fs::path> resolved = site::resolve(site.docs_dir, item.target);
        if (!resolved) {
          warn_once(warnings, "nav entry outside docs_dir: " + item.target);
          break;
        }
        if (!path_starts_with(*resolved, workspace.scan_root)) break;
        std::optional<std::string_view> title;
        if (item.title) title = *item.title;
        nodes.push_back(page(workspace, *resolved, title));
        break;
      }
      case site::NavItem::Kind::Glob: {
        if (budget == 0) break;
        --budget;
        std::string_view pattern = item.target;
        while (pattern.starts_with("./")) pattern.remove_prefix(2);
        const detail::Glob glob(pattern);
        prepare(expansion, workspace, site, placed);
        for (Expansion::Doc& doc : expansion.inside) {
          if (doc.placed || !glob.matches(doc.rel)) continue;
          doc.placed = true;
          placed.insert(*doc.path);
          nodes.push_back(page(workspace, *doc.path, std::nullopt));
        }
        break;
      }
    }
  }
  return nodes;
}

void collect_pages(const std::vector<Node>& nodes, std::vector<fs::path>& out) {
  for (const Node& node : nodes) {
    switch (node.kind) {
      case Node::Kind::Section:
        collect_pages(node.children, out);
        break;
      case Node::Kind::Page:
        if (!node.missing) out.push_back(node.path);
        break;
      case Node::Kind::Link:
        break;
    }
  }
}

// What one level's nodes are sorted by, the node itself made once its place is known:
// sorting a folder of thousands of documents moved each node a dozen times.
struct Ranked {
  int rank;
  std::string key;
  const DocEntry* page = nullptr;  // else a section, at `section` in the level's list
  std::size_t section = 0;
};

// A document inside the folder of an automatic tree, with the names leading to it: a run
// of the names all documents share one list for.
struct Inside {
  const DocEntry* entry;
  std::size_t first = 0, count = 0;
};
using Names = std::vector<std::string_view>;

// The file stem as the platform's path library has it: the name before its last ".",
// unless that "." starts the name.
std::string_view stem_view(std::string_view name) {
  if (name == "." || name == "..") return name;
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

Node page_of(const DocEntry& entry) {
  Node node;
  node.kind = Node::Kind::Page;
  node.title = entry.title;
  node.path = entry.path;
  node.warning = entry.note;
  node.downloaded = entry.downloaded;
  return node;
}

// The nodes of one folder `level` names below the tree's folder, from the documents
// items[begin, end) that all lie inside it.
std::vector<Node> automatic_level(const std::vector<Inside>& items, const Names& names,
                                  std::size_t begin, std::size_t end, std::size_t level,
                                  const fs::path& folder, bool site) {
  const auto name_of = [&](const Inside& item) { return names[item.first + level]; };
  std::vector<Ranked> ranked;
  std::vector<std::pair<std::size_t, std::size_t>> subfolders;  // runs of items, path order
  for (std::size_t i = begin; i < end;) {
    const Inside& item = items[i];
    const std::string_view name = name_of(item);
    if (item.count > level + 1) {
      std::size_t j = i + 1;
      while (j < end && items[j].count > level + 1 && name_of(items[j]) == name) ++j;
      subfolders.emplace_back(i, j);
      i = j;
      continue;
    }
    ++i;
    // Repairing invalid bytes could not make an ASCII word of the stem, so the raw bytes
    // are compared.
    const std::string_view stem = stem_view(name);
    const bool front = ascii_equal_lower(stem, "index") || ascii_equal_lower(stem, "readme");
    const int rank = front ? (site ? 0 : 1) : (site ? 1 : 2);
    std::string key = !(front || site)             ? detail::lower(item.entry->title)
                      : util::utf8::is_valid(name) ? detail::lower(name)
                                                   : detail::lower(util::utf8::lossy(name));
    ranked.push_back({rank, std::move(key), item.entry, 0});
  }
  std::vector<Node> sections;
  sections.reserve(subfolders.size());
  for (const auto& [first, last] : subfolders) {
    const std::string_view name = name_of(items[first]);
    const fs::path sub = folder / name;
    ranked.push_back(
        {site ? 1 : 0, detail::lower(util::utf8::lossy(name)), nullptr, sections.size()});
    sections.push_back(Node::section(
        folder_title(sub), automatic_level(items, names, first, last, level + 1, sub, site)));
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.key < b.key;
  });
  std::vector<Node> nodes;
  nodes.reserve(ranked.size());
  for (const Ranked& r : ranked)
    nodes.push_back(r.page ? page_of(*r.page) : std::move(sections[r.section]));
  return nodes;
}

}  // namespace

std::size_t PathHash::operator()(const fs::path& path) const noexcept {
  // Component by component, so that paths the path order calls equal hash equally; each
  // component through the library's string hash, which takes several bytes a step.
  std::size_t h = 0;
  for_each_component(path.native(), [&](std::string_view part) {
    h = (h ^ std::hash<std::string_view>{}(part)) * 0x9E3779B97F4A7C15ull;
  });
  return h;
}

bool PathEqual::operator()(const fs::path& a, const fs::path& b) const noexcept {
  return path_eq(a, b);
}

Node Node::section(std::string title, std::vector<Node> children) {
  Node node;
  node.kind = Kind::Section;
  node.title = std::move(title);
  node.children = std::move(children);
  return node;
}

Node Node::link(std::string title, std::string url) {
  Node node;
  node.kind = Kind::Link;
  node.title = std::move(title);
  node.url = std::move(url);
  return node;
}

std::vector<fs::path> Tree::pages() const {
  std::vector<fs::path> out;
  collect_pages(nodes, out);
  return out;
}

Node page(const Workspace& workspace, const fs::path& path, std::optional<std::string_view> title) {
  Node node;
  node.kind = Node::Kind::Page;
  node.path = path;
  if (auto it = workspace.docs.find(path); it != workspace.docs.end()) {
    node.title = title ? std::string(*title) : it->second.title;
    node.warning = it->second.note;
    node.missing = false;
    node.downloaded = it->second.downloaded;
  } else {
    node.title = title ? std::string(*title) : util::utf8::lossy(stem_view(last_component(path)));
    node.missing = true;
    node.downloaded = true;
  }
  return node;
}

std::vector<Node> automatic(const Workspace& workspace, const fs::path& folder, bool site) {
  // Keys with the folder's components as a prefix sort together right from the folder
  // itself, so the documents inside are one run of the index, and those of each
  // sub-folder one run inside it: one pass builds every level.
  const std::size_t depth = component_count(folder);
  std::vector<Inside> inside;
  Names names;
  for (auto it = workspace.docs.lower_bound(folder); it != workspace.docs.end(); ++it) {
    if (!path_starts_with(it->first, folder)) break;
    Inside item{&it->second, names.size(), 0};
    std::size_t k = 0;
    for_each_component(it->first.native(), [&](std::string_view part) {
      if (k++ >= depth) names.push_back(part);
    });
    item.count = names.size() - item.first;
    if (item.count > 0) inside.push_back(item);
  }
  return automatic_level(inside, names, 0, inside.size(), 0, folder, site);
}

std::vector<Node> convert(const Workspace& workspace, const site::Site& site,
                          const std::vector<site::NavItem>& items, bool root_is_docs,
                          PathSet& placed, std::size_t& budget,
                          std::vector<std::string>& warnings) {
  Expansion expansion;
  return convert_items(workspace, site, items, root_is_docs, placed, budget, warnings, expansion);
}

void collect_explicit(const site::Site& site, const std::vector<site::NavItem>& items,
                      PathSet& placed) {
  for (const site::NavItem& item : items) {
    if (item.kind == site::NavItem::Kind::Section) {
      collect_explicit(site, item.items, placed);
    } else if (item.kind == site::NavItem::Kind::Page) {
      if (auto resolved = site::resolve(site.docs_dir, item.target))
        placed.insert(std::move(*resolved));
    }
  }
}

std::size_t count_globs(const std::vector<site::NavItem>& items) {
  std::size_t n = 0;
  for (const site::NavItem& item : items) {
    if (item.kind == site::NavItem::Kind::Section)
      n += count_globs(item.items);
    else if (item.kind == site::NavItem::Kind::Glob)
      ++n;
  }
  return n;
}

std::string folder_title(const fs::path& folder) {
  std::string title = util::utf8::lossy(last_component(folder));
  std::replace_if(
      title.begin(), title.end(), [](char c) { return c == '-' || c == '_'; }, ' ');
  if (detail::lower(title) != title) return title;
  return detail::upper_first(title);
}

}  // namespace quarnel::folder::tree

namespace quarnel::folder {

tree::Tree Workspace::tree() const {
  tree::Tree out;
  out.root = scan_root;
  out.truncated = truncated;
  if (site_error) out.warnings.push_back(*site_error);
  if (site) {
    if (site->problem) out.warnings.push_back(*site->problem);
    out.warnings.insert(out.warnings.end(), site->warnings.begin(), site->warnings.end());
    // The scan fell back to the opened folder; without a word the reader would take the
    // folder's files for the site's.
    std::error_code ec;
    if (!path_starts_with(scan_root, site->docs_dir) &&
        !std::filesystem::is_directory(site->docs_dir, ec)) {
      out.warnings.push_back(
          "docs_dir does not exist: " + util::utf8::lossy(site->docs_dir.native()) +
          "; showing the folder instead");
    }
    out.site_name = site->name;
    out.config = site->config;
  }
  // Such a document is listed by name, but no call can open its path; without a word the
  // reader would take it for an empty page.
  for (const auto& [path, entry] : docs) {
    if (path.native().size() >= PATH_MAX) {
      out.warnings.push_back("some documents lie deeper than the system's path limit of " +
                             std::to_string(PATH_MAX) + " bytes and cannot be read");
      break;
    }
  }
  if (!site || !site->nav) {
    out.nodes = tree::automatic(*this, scan_root, site.has_value());
    return out;
  }
  const std::vector<site::NavItem>& nav = *site->nav;
  tree::PathSet placed;
  tree::collect_explicit(*site, nav, placed);
  const bool root_is_docs = path_eq(scan_root, site->docs_dir);
  std::size_t budget = tree::kGlobBudget;
  out.nodes = tree::convert(*this, *site, nav, root_is_docs, placed, budget, out.warnings);
  if (budget == 0 && tree::count_globs(nav) > tree::kGlobBudget) {
    out.warnings.push_back("nav has more than " + std::to_string(tree::kGlobBudget) +
                           " globs; the rest are ignored");
  }
  std::vector<tree::Node> unplaced;
  for (const auto& [path, entry] : docs) {
    if (!placed.contains(path)) unplaced.push_back(tree::page(*this, path, std::nullopt));
  }
  if (!unplaced.empty())
    out.nodes.push_back(tree::Node::section("Not in nav", std::move(unplaced)));
  return out;
}

namespace {

// The pages of a tree as pointers into it, with a set that compares what they point to:
// the order is rebuilt after every open, and copying each path three times showed.
void collect_page_paths(std::vector<tree::Node>& nodes, std::vector<std::filesystem::path*>& out) {
  for (tree::Node& node : nodes) {
    if (node.kind == tree::Node::Kind::Section)
      collect_page_paths(node.children, out);
    else if (node.kind == tree::Node::Kind::Page && !node.missing)
      out.push_back(&node.path);
  }
}

struct PointedHash {
  std::size_t operator()(const std::filesystem::path* p) const noexcept {
    return tree::PathHash{}(*p);
  }
};
struct PointedEqual {
  bool operator()(const std::filesystem::path* a, const std::filesystem::path* b) const noexcept {
    return tree::PathEqual{}(*a, *b);
  }
};

}  // namespace

void Workspace::refresh_order() {
  tree::Tree t = tree();
  std::vector<std::filesystem::path*> pages;
  collect_page_paths(t.nodes, pages);
  std::vector<std::filesystem::path> unlisted;
  // An automatic tree lists every document once, so nothing is left to add to its pages.
  const bool automatic = !site || !site->nav;
  if (!(automatic && pages.size() == docs.size())) {
    const std::unordered_set<const std::filesystem::path*, PointedHash, PointedEqual> listed(
        pages.begin(), pages.end());
    for (const auto& [path, entry] : docs) {
      if (!listed.contains(&path)) unlisted.push_back(path);
    }
  }
  // The tree is dropped next, so its paths move into the order.
  std::vector<std::filesystem::path> next;
  next.reserve(pages.size() + unlisted.size());
  for (std::filesystem::path* page : pages) next.push_back(std::move(*page));
  for (std::filesystem::path& path : unlisted) next.push_back(std::move(path));
  order = std::move(next);
}

}  // namespace quarnel::folder
