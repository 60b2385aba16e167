/*
 * Opens a folder as a workspace and prints its tree of sections, pages and links, either indented
 * for reading or as JSON. Both forms start from the same Tree value and walk its nodes
 * recursively, through write_nodes or node_json. The JSON form also asks the workspace for the
 * reading order and the book chapters, which the indented form leaves out. Bad arguments return 2
 * and a folder that can't be opened returns 1.
 */
#include "tree_command.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "quarnel/folder/book.hpp"
#include "quarnel/folder/tree.hpp"
#include "quarnel/folder/workspace.hpp"
#include "quarnel/util/paths.hpp"
#include "quarnel/util/utf8.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;
using ordered = nlohmann::ordered_json;
using folder::tree::Node;

std::string shown(const fs::path& path) { return util::utf8::lossy(path.native()); }

// A page's path as the reader knows it: relative to the shown folder where it lies inside.
std::string shown_in(const fs::path& path, const fs::path& root) {
  if (!util::paths::starts_with(path, root)) return shown(path);
  return util::paths::slash_path(path.lexically_relative(root));
}

std::string terminal(std::string_view text) { return for_terminal(text); }
std::string terminal_path(const fs::path& path) { return for_terminal(path); }

// An empty optional turns into null, so the key is still there.
template <class T>
ordered optional(const std::optional<T>& value) {
  return value ? ordered(*value) : ordered(nullptr);
}

// The three kinds have different fields, so a reader must look at "kind" first: only sections have
// children, only pages have a path and its state, only links have a url. A new kind needs a case
// here and in write_nodes.
ordered node_json(const Node& node) {
  switch (node.kind) {
    case Node::Kind::Section: {
      ordered children = ordered::array();
      for (const Node& child : node.children) children.push_back(node_json(child));
      return {{"kind", "section"}, {"title", node.title}, {"children", std::move(children)}};
    }
    case Node::Kind::Page:
      return {{"kind", "page"},           {"title", node.title},
              {"path", shown(node.path)}, {"warning", optional(node.warning)},
              {"missing", node.missing},  {"downloaded", node.downloaded}};
    case Node::Kind::Link:
      return {{"kind", "link"}, {"title", node.title}, {"url", node.url}};
  }
  // Reached only if `kind` holds a value outside the cases above; the node then becomes null.
  return nullptr;
}

ordered tree_json(const folder::Workspace& ws, const folder::tree::Tree& tree) {
  ordered j;
  j["root"] = shown(tree.root);
  j["site_name"] = optional(tree.site_name);
  // Not passed to optional(), because the path must first go through shown() to become text that
  // JSON can hold.
  j["config"] = tree.config ? ordered(shown(*tree.config)) : ordered(nullptr);
  j["truncated"] = tree.truncated;
  j["warnings"] = tree.warnings;
  // Set to an empty array before the loop, as are "order" and "book", so that a folder with no
  // entries gives [] and not a missing key.
  j["nodes"] = ordered::array();
  for (const Node& node : tree.nodes) j["nodes"].push_back(node_json(node));
  j["order"] = ordered::array();
  for (const fs::path& path : ws.order) j["order"].push_back(shown(path));
  j["book"] = ordered::array();
  for (const folder::BookChapter& c : ws.book_sources()) {
    j["book"].push_back({{"path", shown(c.path)},
                         {"title", c.title},
                         {"sections", c.sections},
                         {"depth", c.depth}});
  }
  return j;
}

// Writes depth first, each level two spaces further in. A section "Guide" at indent 0 prints
// "Guide/", and its page "Setup" follows at indent 2 as "  Setup  guide/setup.md". `root` is
// handed down unchanged, so paths stay relative to the shown folder at every depth.
void write_nodes(const std::vector<Node>& nodes, const fs::path& root, std::size_t indent,
                 std::ostream& out) {
  for (const Node& node : nodes) {
    out << std::string(indent, ' ');
    switch (node.kind) {
      case Node::Kind::Section:
        out << terminal(node.title) << "/\n";
        write_nodes(node.children, root, indent + 2, out);
        break;
      case Node::Kind::Page:
        out << terminal(node.title) << "  " << terminal(shown_in(node.path, root));
        // The marks don't exclude one another: a page can carry [missing], [not downloaded] and a
        // warning on the same line.
        if (node.missing) out << "  [missing]";
        if (!node.downloaded) out << "  [not downloaded]";
        if (node.warning) out << "  [" << terminal(*node.warning) << "]";
        out << "\n";
        break;
      case Node::Kind::Link:
        out << terminal(node.title) << "  -> " << terminal(node.url) << "\n";
        break;
    }
  }
}

}  // namespace

int tree_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                 std::string_view usage) {
  bool json = false;
  std::optional<std::string_view> folder;
  for (std::string_view a : args) {
    if (a == "--json")
      json = true;
    else if (!folder && !a.starts_with("--"))
      folder = a;
    else {
      err << "quarnel: unexpected argument \"" << for_terminal(a) << "\"\n" << usage;
      return 2;
    }
  }
  if (!folder) {
    err << usage;
    return 2;
  }
  auto ws = folder::Workspace::open(fs::path(*folder));
  if (!ws) {
    err << "quarnel: " << for_terminal(ws.error().message()) << "\n";
    return 1;
  }
  const folder::tree::Tree tree = ws->tree();
  if (json) {
    out << json_for_terminal(tree_json(*ws, tree)) << "\n";
    return 0;
  }
  out << terminal_path(tree.root) << "\n";
  // The site line appears when either part is known. A configuration without a name prints "(no
  // name)" followed by its path, and a name without a configuration prints alone.
  if (tree.site_name || tree.config) {
    out << "site: " << terminal(tree.site_name.value_or("(no name)"));
    if (tree.config) out << " (" << terminal_path(*tree.config) << ")";
    out << "\n";
  }
  for (const std::string& w : tree.warnings) out << "warning: " << terminal(w) << "\n";
  // Printed before the nodes, so the reader knows that the list below is incomplete.
  if (tree.truncated) out << "truncated: the folder holds more than one scan looks at\n";
  write_nodes(tree.nodes, tree.root, 0, out);
  return 0;
}

}  // namespace quarnel::cli
