// The tree pass: the markers the line pass left become tab groups of the parse tree.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "quarnel/tabs/tabs.hpp"
#include "quarnel/util/text.hpp"

#include "internal.hpp"

namespace quarnel::tabs {

namespace {

using markdown::Arena;
using markdown::Node;
using markdown::NodeKind;
using markdown::SourcePos;

constexpr std::string_view kSelectedTab = "qnv-tab selected";

enum class MarkerKind { None, Tab, GroupEnd };

MarkerKind exact_marker(const Node* n) {
  if (n->kind != NodeKind::HtmlBlock) return MarkerKind::None;
  std::string_view s = util::text::trim_end(n->literal, util::text::Space::Ascii);
  // Inside a list item the block keeps what the marker stood in past the item's column.
  for (int k = 0; k < 3 && s.starts_with(' '); ++k) s.remove_prefix(1);
  if (s == kTabMarker) return MarkerKind::Tab;
  if (s == kGroupEndMarker) return MarkerKind::GroupEnd;
  return MarkerKind::None;
}

// Where a marker block stands. The parser leaves the end of a comment block that closes on
// its first line unset; a marker spans just its own line.
SourcePos marker_pos(const Node* n) {
  SourcePos p = n->pos;
  if (p.end_line == 0) {
    p.end_line = p.start_line;
    p.end_column = p.start_column +
                   static_cast<std::uint32_t>(
                       util::text::trim_end(n->literal, util::text::Space::Ascii).size()) -
                   1;
  }
  return p;
}

std::uint32_t u32(std::size_t v) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(v, UINT32_MAX));
}

struct Findings {
  std::unordered_map<std::size_t, std::string_view> headers;  // header line -> header text
  std::unordered_set<std::size_t> closed;                     // lines of group end markers
};

// A header that a code block or a raw HTML block swallowed shows as the author wrote it;
// the group end marker that stood on a blank line shows as nothing.
void restore_swallowed(Arena& arena, Node* root, const Findings& found) {
  std::string rebuilt;
  for (Node* n = root; n; n = markdown::next_preorder(root, n)) {
    std::size_t line;
    if (n->kind == NodeKind::CodeBlock)
      line = n->pos.start_line + (n->code.fenced ? 1 : 0);
    else if (n->kind == NodeKind::HtmlBlock && exact_marker(n) == MarkerKind::None)
      line = n->pos.start_line;
    else
      continue;
    std::string_view s = n->literal;
    if (s.find(kTabMarker) == std::string_view::npos &&
        s.find(kGroupEndMarker) == std::string_view::npos)
      continue;
    rebuilt.clear();
    for (; !s.empty(); ++line) {
      std::size_t nl = s.find('\n');
      std::size_t len = nl == std::string_view::npos ? s.size() : nl + 1;
      auto [body, ending] = split_ending(s.substr(0, len));
      s.remove_prefix(len);
      std::string_view text = util::text::trim_end(body, util::text::Space::Ascii);
      if (text.ends_with(kTabMarker)) {
        if (auto h = found.headers.find(line); h != found.headers.end()) {
          rebuilt.append(text.substr(0, text.size() - kTabMarker.size()));
          rebuilt.append(h->second);
          rebuilt.append(ending);
          continue;
        }
      } else if (text.ends_with(kGroupEndMarker) && found.closed.contains(line)) {
        rebuilt.append(text.substr(0, text.size() - kGroupEndMarker.size()));
        rebuilt.append(ending);
        continue;
      }
      rebuilt.append(body);
      rebuilt.append(ending);
    }
    n->literal = arena.intern(rebuilt);
  }
}

// Column of a header's first equals sign.
std::size_t header_column(const Member& m) {
  std::size_t offset = 0;
  if (auto h = header(m.header_text)) offset = h->title_offset;
  return m.title_column > offset ? m.title_column - offset : 1;
}

void shift_onto_header(Node* subtree, std::uint32_t line, std::uint32_t shift) {
  for (Node* n = subtree; n; n = markdown::next_preorder(subtree, n)) {
    if (n->pos.start_line == 0) continue;
    n->pos.start_line = line;
    n->pos.end_line = line;
    n->pos.start_column += shift;
    n->pos.end_column += shift;
  }
}

// A title of letters, digits, spaces inside it and a few marks that no Markdown syntax
// starts with parses as one paragraph holding one text node of the title; most titles are
// such, and a parse of its own is the dearest step of the pass.
bool plain_title(std::string_view t) {
  if (t.empty() || t.front() == ' ' || t.back() == ' ') return false;
  for (char ch : t) {
    const auto c = static_cast<unsigned char>(ch);
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c >= 0x80 || c == ' ' || c == ',' || c == ';' || c == '?' || c == '\'' ||
                    c == '"' || c == '%' || c == '/';
    if (!ok) return false;
  }
  return true;
}

Node* label(Arena& arena, const Member& m, const markdown::Options& options) {
  const std::uint32_t line = u32(m.header_line);
  const std::uint32_t column = u32(m.title_column);
  const std::uint32_t end = m.title.empty() ? column : u32(m.title_column + m.title.size() - 1);
  Node* p = arena.make(NodeKind::Paragraph, {line, column, line, end});
  if (plain_title(m.title)) {
    Node* t = arena.make(NodeKind::Text, p->pos);
    t->literal = arena.intern(m.title);
    markdown::append_child(p, t);
    return p;
  }
  Node* doc = markdown::parse(arena, arena.intern(m.title), options);
  if (doc->first && doc->first == doc->last && doc->first->kind == NodeKind::Paragraph) {
    while (Node* c = doc->first->first) {
      shift_onto_header(c, line, column - 1);
      markdown::append_child(p, c);
    }
  } else if (!m.title.empty()) {
    Node* t = arena.make(NodeKind::Text, p->pos);
    t->literal = arena.intern(m.title);
    markdown::append_child(p, t);
  }
  return p;
}

void take_end(Node* n, const SourcePos& from) {
  n->pos.end_line = from.end_line;
  n->pos.end_column = from.end_column;
}

bool starts_after(const Node* n, std::size_t line) { return n->pos.start_line > line; }

// Text the parser joined to the last tab's last paragraph because no blank line separated
// it (a lazy continuation line) goes back outside the group, just after it.
void cut_lazy_continuation(Arena& arena, Node* tab, Node* group, std::size_t end_line) {
  if (!tab->last || tab->last->pos.end_line <= end_line) return;
  Node* para = nullptr;
  for (Node* n = tab; n; n = markdown::next_preorder(tab, n))
    if (n->kind == NodeKind::Paragraph && n->pos.start_line <= end_line &&
        n->pos.end_line > end_line) {
      para = n;
      break;
    }
  if (!para) return;
  Node* first_after = nullptr;
  for (Node* c = para->first; c; c = c->next) {
    if (c->pos.start_line != 0 && c->pos.start_line <= end_line && c->pos.end_line > end_line)
      return;
    if (!first_after && starts_after(c, end_line)) first_after = c;
  }
  if (!first_after || !first_after->prev) return;
  Node* brk = first_after->prev;
  if (brk->kind != NodeKind::SoftBreak && brk->kind != NodeKind::LineBreak) return;

  Node* rest =
      arena.make(NodeKind::Paragraph, {first_after->pos.start_line, first_after->pos.start_column,
                                       para->pos.end_line, para->pos.end_column});
  for (Node* c = first_after; c;) {
    Node* next = c->next;
    markdown::append_child(rest, c);
    c = next;
  }
  markdown::detach(brk);
  SourcePos end = para->last ? para->last->pos : para->pos;
  if (!para->last) end.end_line = end.start_line, end.end_column = end.start_column;
  for (Node* a = para; a && a != tab; a = a->parent)
    if (a->pos.end_line > end_line) take_end(a, end);
  markdown::insert_after(group, rest);
}

}  // namespace

void build(Arena& arena, Node* root, std::span<const Group> groups,
           std::vector<structure::dialect::Problem>& problems,
           const markdown::Options& label_options) {
  if (groups.empty() || !root) return;

  Findings found;
  for (const Group& g : groups) {
    for (const Member& m : g.members) found.headers.emplace(m.header_line, m.header_text);
    if (g.closed) found.closed.insert(*g.closed);
  }
  restore_swallowed(arena, root, found);

  std::vector<Node*> markers;
  std::unordered_map<std::size_t, Node*> tab_markers;
  for (Node* n = root; n; n = markdown::next_preorder(root, n)) {
    MarkerKind k = exact_marker(n);
    if (k == MarkerKind::None) continue;
    markers.push_back(n);
    if (k == MarkerKind::Tab) tab_markers.emplace(n->pos.start_line, n);
  }

  // Inner groups first, so each moves into its enclosing tab as one node.
  std::vector<const Group*> order;
  order.reserve(groups.size());
  for (const Group& g : groups) order.push_back(&g);
  std::stable_sort(order.begin(), order.end(),
                   [](const Group* a, const Group* b) { return a->depth > b->depth; });

  std::vector<Node*> nodes;
  for (const Group* g : order) {
    nodes.clear();
    for (const Member& m : g->members) {
      auto it = tab_markers.find(m.header_line);
      nodes.push_back(it == tab_markers.end() ? nullptr : it->second);
    }
    const Node* parent = nodes.front() ? nodes.front()->parent : nullptr;
    bool buildable = parent != nullptr;
    for (Node* n : nodes)
      if (!n || n->parent != parent) buildable = false;

    const Member& first = g->members.front();
    if (!buildable) {
      problems.push_back(
          {fmt::format("content tabs starting with \"{}\" could not be built (a header "
                       "ended up inside other markup, such as a raw HTML block); shown as text",
                       first.title),
           "malformed-tabs", first.header_line, header_column(first), 3});
      for (std::size_t k = 0; k < nodes.size(); ++k) {
        Node* n = nodes[k];
        if (!n) continue;
        while (n->first) markdown::detach(n->first);
        n->kind = NodeKind::Paragraph;
        n->small = 0;
        n->pos = marker_pos(n);
        n->literal = {};
        Node* t = arena.make(NodeKind::Text, n->pos);
        t->literal = arena.intern(g->members[k].header_text);
        markdown::append_child(n, t);
      }
      continue;
    }

    for (const Member& m : g->members)
      if (m.end_line == m.header_line)
        problems.push_back(
            {fmt::format("tab \"{}\" has no content; indent its content four spaces under "
                         "the header",
                         m.title),
             "empty-tab-group", m.header_line, header_column(m), 3});

    Node* group = arena.make(NodeKind::NamedContainer, marker_pos(nodes.front()));
    group->literal = "qnv-tabs";
    markdown::insert_before(nodes.front(), group);
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      const Member& m = g->members[k];
      Node* marker = nodes[k];
      Node* stop = k + 1 < nodes.size() ? nodes[k + 1] : nullptr;
      Node* tab = arena.make(NodeKind::NamedContainer, marker_pos(marker));
      tab->literal = m.selected ? kSelectedTab : std::string_view("qnv-tab");
      markdown::append_child(tab, label(arena, m, label_options));
      // Markers between the tab's blocks stay where they are. Past the end line nothing
      // belongs to the tab, markers included: stopping there keeps a run of later groups and
      // markers from being walked once per group.
      for (Node* c = marker->next; c && c != stop;) {
        Node* next = c->next;
        if (starts_after(c, m.end_line)) break;
        if (exact_marker(c) == MarkerKind::None) markdown::append_child(tab, c);
        c = next;
      }
      if (k + 1 == nodes.size()) cut_lazy_continuation(arena, tab, group, m.end_line);
      take_end(tab, tab->last->pos);
      markdown::append_child(group, tab);
      markdown::detach(marker);
    }
    take_end(group, group->last->pos);
  }

  for (Node* n : markers)
    if (exact_marker(n) != MarkerKind::None) markdown::detach(n);
}

}  // namespace quarnel::tabs
