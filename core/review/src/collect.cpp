// The visible text of a parse-tree block, as notes quote it.
#include "quarnel/mdhtml/mdhtml.hpp"
#include "quarnel/tabs/tabs.hpp"
#include "quarnel/markdown/node.hpp"
#include "quarnel/render/blocks.hpp"
#include "quarnel/review/anchor.hpp"

namespace quarnel::review::anchor {
namespace {

using markdown::Node;
using markdown::NodeKind;

void enter(const Node& n, BlockCollector& out) {
  const std::uint64_t line = n.pos.start_line;
  switch (n.kind) {
    case NodeKind::Text:
    case NodeKind::Code:
      out.text(n.literal, line);
      return;
    case NodeKind::CodeBlock:
      // A fence line comes before the code.
      out.text(n.literal, line + (n.code.fenced ? 1 : 0));
      return;
    case NodeKind::SoftBreak:
    case NodeKind::LineBreak:
      out.space(line);
      return;
    // Nodes with no text of their own, and inline containers: only their children count.
    case NodeKind::FrontMatter:
    case NodeKind::Raw:
    case NodeKind::Emphasis:
    case NodeKind::Strong:
    case NodeKind::Strikethrough:
    case NodeKind::Highlight:
    case NodeKind::Superscript:
    case NodeKind::Subscript:
    case NodeKind::Underline:
    case NodeKind::Spoiler:
    case NodeKind::WikiLink:
    case NodeKind::Link:
    case NodeKind::Image:
    case NodeKind::FootnoteReference:
    case NodeKind::HtmlInline:
    case NodeKind::Math:
      return;
    default:
      // Block-level nodes, the named containers included: a space, then the children.
      out.space(line);
      return;
  }
}

}  // namespace

void collect(const markdown::Node& node, BlockCollector& out) {
  const Node* n = &node;
  while (true) {
    enter(*n, out);
    if (n->first) {
      n = n->first;
      continue;
    }
    while (n != &node && !n->next) n = n->parent;
    if (n == &node) return;
    n = n->next;
  }
}

}  // namespace quarnel::review::anchor

namespace quarnel::review::anchor {
namespace {

bool named(const markdown::Node& n, std::string_view name) {
  return n.kind == markdown::NodeKind::NamedContainer && n.literal == name;
}

bool looked_into(const markdown::Node& n, const Containers& c) {
  if (named(n, "qnv-annotated")) return true;
  return c.markdown_in_html && c.markdown_in_html(n);
}

Containers::Tab tab_of(const markdown::Node& n, const Containers& c) {
  return c.tab_kind ? c.tab_kind(n) : Containers::Tab::None;
}

}  // namespace

// The tab and Markdown-in-HTML modules read their own containers.
Containers Containers::named() {
  Containers c;
  c.tab_kind = [](const markdown::Node& n) {
    const auto kind = tabs::kind(&n);
    if (!kind) return Tab::None;
    switch (*kind) {
      case tabs::Kind::TabGroup:
        return Tab::Group;
      case tabs::Kind::Tab:
        return Tab::Tab;
      case tabs::Kind::SelectedTab:
        return Tab::SelectedTab;
    }
    return Tab::None;
  };
  c.markdown_in_html = [](const markdown::Node& n) { return mdhtml::layout(&n).has_value(); };
  return c;
}

void shown_blocks(const markdown::Node& node, const Containers& containers,
                  std::vector<const markdown::Node*>& out) {
  using Tab = Containers::Tab;
  // Containers nest as deep as the document does, so the walk keeps its own stack of the
  // next child to visit at each level.
  std::vector<const markdown::Node*> stack{node.first};
  while (!stack.empty()) {
    const markdown::Node* child = stack.back();
    if (!child) {
      stack.pop_back();
      continue;
    }
    stack.back() = child->next;
    const markdown::Node& parent = *child->parent;
    const Tab parent_tab = tab_of(parent, containers);
    if (child->kind == markdown::NodeKind::Paragraph && child == parent.first &&
        (parent_tab == Tab::Tab || parent_tab == Tab::SelectedTab))
      continue;
    if (child->kind == markdown::NodeKind::FrontMatter) continue;
    const Tab tab = tab_of(*child, containers);
    const bool is_tab = tab == Tab::Tab || tab == Tab::SelectedTab;
    // Of a tab group only its tabs count; a tab's children are listed by these rules.
    if (parent_tab == Tab::Group && !is_tab) continue;
    if (tab == Tab::Group || (is_tab && parent_tab == Tab::Group) ||
        looked_into(*child, containers)) {
      stack.push_back(child->first);
      continue;
    }
    out.push_back(child);
  }
}

Doc doc_from_tree(const markdown::Node& root, std::span<const std::string_view> lines,
                  std::vector<Heading> headings, const Containers& containers) {
  std::vector<const markdown::Node*> shown;
  shown_blocks(root, containers, shown);
  Doc doc;
  doc.headings = std::move(headings);
  doc.blocks.reserve(shown.size());
  for (const markdown::Node* n : shown) {
    // The record's lines, not the node's: a block ending at column 0 of a line does not
    // hold that line.
    render::Block record =
        render::block(lines, n->pos.start_line, n->pos.end_line, n->pos.end_column);
    BlockCollector c;
    collect(*n, c);
    doc.blocks.push_back(c.finish(record.hash.str(), record.start_line, record.end_line));
  }
  return doc;
}

}  // namespace quarnel::review::anchor
