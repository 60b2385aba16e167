// Document-tree blocks as parse-tree nodes, in the forms the parser and the extension passes
// make, so the builder reads them back as the same tree.

#include "quarnel/doc/lower.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "quarnel/doc/containers.hpp"
#include "quarnel/admonitions/admonitions.hpp"
#include "quarnel/extras/annotate.hpp"
#include "quarnel/extras/icons.hpp"

namespace quarnel::doc::lower {

using markdown::Arena;
using markdown::Node;
using markdown::NodeKind;

namespace {

// Saturates instead of wrapping: 4294967296 gives 4294967295, where a bare cast would give 0.
// Positions, list starts and table sizes pass through here.
std::uint32_t narrow(std::uint64_t v) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

markdown::SourcePos source_pos(const Pos& p) {
  return {narrow(p.start_line), narrow(p.start_column), narrow(p.end_line), narrow(p.end_column)};
}

// Each node this file makes comes from here, so its position is already clamped by source_pos. The
// node is not linked yet; the caller has to append it to a parent.
Node* fresh(Arena& arena, NodeKind kind, const Pos& pos) {
  return arena.make(kind, source_pos(pos));
}

Node* with_text(Arena& arena, NodeKind kind, const Pos& pos, std::string_view text) {
  Node* n = fresh(arena, kind, pos);
  // The literal is the view that arena.intern returns, so the node does not hold the caller's own
  // string_view.
  n->literal = arena.intern(text);
  return n;
}

void append_blocks(Arena& arena, Node* parent, const Blocks& blocks) {
  // Recursive through lower_block and lower_kind, so the call depth grows with the nesting of the
  // blocks. Children are appended in tree order.
  for (const Block& b : blocks) markdown::append_child(parent, lower_block(arena, b));
}

// Declared ahead because append_inlines and lower_inline need each other, the latter through
// parent_of and link_node.
Node* lower_inline(Arena& arena, const Inline& in);

void append_inlines(Arena& arena, Node* parent, std::span<const Inline> inlines) {
  for (const Inline& in : inlines) markdown::append_child(parent, lower_inline(arena, in));
}

Node* parent_of(Arena& arena, NodeKind kind, const Pos& pos, const Inlines& children) {
  Node* n = fresh(arena, kind, pos);
  append_inlines(arena, n, children);
  return n;
}

// Links and images keep their target in the same member of the node, so one function fills both
// and the caller picks the kind.
Node* link_node(Arena& arena, NodeKind kind, const Pos& pos, std::string_view url,
                std::string_view title, const Inlines& children, const structure::attrs::Attrs& a) {
  Node* n = fresh(arena, kind, pos);
  n->link = markdown::LinkData::of(arena.intern(url), arena.intern(title));
  append_inlines(arena, n, children);
  with_attrs(arena, n, a);
  return n;
}

Node* lower_inline(Arena& arena, const Inline& in) {
  const Pos& pos = in.pos;
  // Kinds may sit in the variant directly or in a Box, as links do. payload gives the plain kind
  // in both cases, so the branches compare K with unboxed types.
  return std::visit(
      [&](const auto& held) -> Node* {
        const auto& k = payload(held);
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, inl::Text>) {
          return with_text(arena, NodeKind::Text, pos, k.text);
        } else if constexpr (std::is_same_v<K, inl::SoftBreak>) {
          return fresh(arena, NodeKind::SoftBreak, pos);
        } else if constexpr (std::is_same_v<K, inl::LineBreak>) {
          return fresh(arena, NodeKind::LineBreak, pos);
        } else if constexpr (std::is_same_v<K, inl::Code>) {
          return with_text(arena, NodeKind::Code, pos, k.text);
        } else if constexpr (std::is_same_v<K, inl::Math>) {
          Node* n = with_text(arena, NodeKind::Math, pos, k.literal);
          n->math = {k.display, k.dollar};
          return n;
        } else if constexpr (std::is_same_v<K, inl::Emphasis>) {
          return parent_of(arena, NodeKind::Emphasis, pos, k.children);
        } else if constexpr (std::is_same_v<K, inl::Strong>) {
          return parent_of(arena, NodeKind::Strong, pos, k.children);
        } else if constexpr (std::is_same_v<K, inl::Strikethrough>) {
          return parent_of(arena, NodeKind::Strikethrough, pos, k.children);
        } else if constexpr (std::is_same_v<K, inl::Link>) {
          return link_node(arena, NodeKind::Link, pos, k.url, k.title, k.children, k.attrs);
        } else if constexpr (std::is_same_v<K, inl::Image>) {
          return link_node(arena, NodeKind::Image, pos, k.url, k.title, k.children, k.attrs);
        } else if constexpr (std::is_same_v<K, inl::FootnoteRef>) {
          Node* n = fresh(arena, NodeKind::FootnoteReference, pos);
          // Number and occurrence are taken as the tree holds them; nothing here counts references
          // again.
          n->footnote_ref = {arena.intern(k.name), k.number, k.occurrence};
          return n;
        } else if constexpr (std::is_same_v<K, inl::Html>) {
          return with_text(arena, NodeKind::HtmlInline, pos, k.text);
        } else if constexpr (std::is_same_v<K, inl::Icon>) {
          // Icons, keys and annotations all become Raw nodes. An icon or an annotation carries its
          // element text as the literal, while keys carry a record in the attributes.
          return with_text(arena, NodeKind::Raw, pos, extras::element(k.name));
        } else if constexpr (std::is_same_v<K, inl::Keys>) {
          Node* n = fresh(arena, NodeKind::Raw, pos);
          n->attrs = extras::run_record(arena, k.keys);
          return n;
        } else if constexpr (std::is_same_v<K, inl::Annotation>) {
          return with_text(arena, NodeKind::Raw, pos, extras::marker_element(k.number));
        } else {
          // Span is the one kind left at this point, and the assertion keeps it so: a new inline
          // kind without its own branch stops the build instead of being lowered as a span.
          static_assert(std::is_same_v<K, inl::Span>);
          // A Document node below the root serves as a plain holder of children; block::Group is
          // lowered the same way.
          return parent_of(arena, NodeKind::Document, pos, k.children);
        }
      },
      in.kind);
}

// The info string of a code block, with NUL characters as U+FFFD as the parser gives them.
std::string info_string(const block::Code& code) {
  std::string info;
  // A lower bound only, since each NUL byte grows to the three UTF-8 bytes of U+FFFD: "a", NUL,
  // "b" is 3 bytes in and 5 bytes out.
  info.reserve(code.info.size());
  for (char c : code.info) {
    if (c == '\0')
      info += "\uFFFD";
    else
      info += c;
  }
  return info;
}

// Dereferences term_pos unchecked, so callers must first test that the entry has a term. The
// inlines go into a paragraph inside the term node, and both nodes take the position of the term.
Node* description_term(Arena& arena, const DefinitionItem& entry) {
  Node* term = fresh(arena, NodeKind::DescriptionTerm, *entry.term_pos);
  Node* para = fresh(arena, NodeKind::Paragraph, *entry.term_pos);
  append_inlines(arena, para, entry.term);
  markdown::append_child(term, para);
  return term;
}

// The tree keeps several definitions under one term, but here each definition gets its own
// DescriptionItem. A term with two definitions gives two items: the first holds term and details,
// the second details only.
Node* lower_definitions(Arena& arena, const block::Definitions& defs, const Pos& pos) {
  Node* list = fresh(arena, NodeKind::DescriptionList, pos);
  for (const DefinitionItem& entry : defs.items) {
    // The loop below makes items per definition, so an entry with none would vanish along with its
    // term. It gets one item here, which stays empty if there is no term either.
    if (entry.definitions.empty()) {
      Node* item = fresh(arena, NodeKind::DescriptionItem, entry.pos);
      if (entry.term_pos) markdown::append_child(item, description_term(arena, entry));
      markdown::append_child(list, item);
      continue;
    }
    bool first = true;
    for (const Definition& d : entry.definitions) {
      Pos at = d.pos;
      bool with_term = first && entry.term_pos;
      if (with_term) {
        at.start_line = entry.term_pos->start_line;
        at.start_column = entry.term_pos->start_column;
      }
      Node* item = fresh(arena, NodeKind::DescriptionItem, at);
      // Tightness belongs to the single definition, so items made from one entry can differ in it.
      item->small = d.tight ? 1 : 0;
      if (with_term) markdown::append_child(item, description_term(arena, entry));
      Node* details = fresh(arena, NodeKind::DescriptionDetails, d.pos);
      append_blocks(arena, details, d.blocks);
      markdown::append_child(item, details);
      markdown::append_child(list, item);
      first = false;
    }
  }
  return list;
}

Node* lower_table(Arena& arena, const block::Table& t, const Pos& pos) {
  Node* table = fresh(arena, NodeKind::Table, pos);
  // At least one element is requested even for a table without alignments; the column count stored
  // below is still 0 then.
  auto* aligns =
      arena.make_array<markdown::Alignment>(std::max<std::size_t>(t.alignments.size(), 1));
  // The cast copies the number of the enumerator, so both alignment enums must keep the same
  // values in step.
  for (std::size_t i = 0; i < t.alignments.size(); ++i)
    aligns[i] = static_cast<markdown::Alignment>(t.alignments[i]);
  // The column count comes from the alignments, not from the cells of a row. The row count
  // includes header rows, which are ordinary entries of t.rows marked by their flag.
  table->table = {aligns, narrow(t.alignments.size()), narrow(t.rows.size())};
  for (const Row& r : t.rows) {
    Node* row = fresh(arena, NodeKind::TableRow, r.pos);
    row->small = r.header ? 1 : 0;
    for (const Cell& c : r.cells) {
      Node* cell = fresh(arena, NodeKind::TableCell, c.pos);
      append_inlines(arena, cell, c.inlines);
      markdown::append_child(row, cell);
    }
    markdown::append_child(table, row);
  }
  return table;
}

Node* lower_admonition(Arena& arena, const block::Admonition& a, const Pos& pos) {
  Node* alert = fresh(arena, NodeKind::Alert, pos);
  alert->alert.type = static_cast<markdown::AlertType>(a.alert);
  // A title that was given but is empty still sets has_title, so it stays distinct from no title
  // at all.
  alert->alert.has_title = a.given_title.has_value();
  alert->alert.title = a.given_title ? arena.intern(*a.given_title) : std::string_view();
  append_blocks(arena, alert, a.blocks);
  // Flags are written only when they say something: an admonition that is neither collapsible nor
  // annotated gets no record. The cast of a.open needs Open and admonitions::State to agree in
  // value.
  if (a.open != Open::NotCollapsible || a.annotate) {
    admonitions::set_flags(arena, alert,
                           admonitions::Flags{a.annotate, static_cast<admonitions::State>(a.open)});
  }
  return alert;
}

Node* lower_tabs(Arena& arena, const block::Tabs& tabs, const Pos& pos) {
  Node* group = with_text(arena, NodeKind::NamedContainer, pos, containers::kTabGroup);
  for (const Tab& tab : tabs.tabs) {
    // Whether a tab is selected is told by the literal alone; the node kind and the shape of the
    // children are the same for both.
    Node* t = with_text(arena, NodeKind::NamedContainer, tab.pos,
                        tab.selected ? containers::kSelectedTab : containers::kTab);
    Node* label = fresh(arena, NodeKind::Paragraph, tab.label_pos);
    append_inlines(arena, label, tab.label);
    // Added even when the label is empty, and before the blocks. The first child of a tab is thus
    // its label, and a paragraph that opens the content cannot be taken for it.
    markdown::append_child(t, label);
    append_blocks(arena, t, tab.blocks);
    markdown::append_child(group, t);
  }
  return group;
}

// Makes the node without the attributes of the block, which lower_block adds afterwards. Call
// lower_block for nested blocks, or their attributes are lost.
Node* lower_kind(Arena& arena, const Block& b) {
  const Pos& pos = b.pos;
  return std::visit(
      [&](const auto& held) -> Node* {
        const auto& k = payload(held);
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, block::Paragraph>) {
          return parent_of(arena, NodeKind::Paragraph, pos, k.inlines);
        } else if constexpr (std::is_same_v<K, block::Heading>) {
          Node* n = parent_of(arena, NodeKind::Heading, pos, k.inlines);
          n->heading = {k.level, false};
          return n;
        } else if constexpr (std::is_same_v<K, block::Code>) {
          Node* n = with_text(arena, NodeKind::CodeBlock, pos, k.code);
          n->code.info = arena.intern(info_string(k));
          n->code.fenced = k.fenced;
          // The fence is derived from the fenced flag alone: three backticks at offset 0, or
          // length 0 and a NUL character for an unfenced block.
          n->code.fence_length = k.fenced ? 3 : 0;
          n->code.fence_char = k.fenced ? '`' : '\0';
          n->code.fence_offset = 0;
          // The title is stored as an attribute pair on the node, ahead of the block's own
          // attributes that lower_block attaches.
          if (k.title) markdown::set_pair(arena, n, structure::attrs::kTitleKey, *k.title);
          return n;
        } else if constexpr (std::is_same_v<K, block::Quote>) {
          Node* n = fresh(arena, NodeKind::BlockQuote, pos);
          append_blocks(arena, n, k.blocks);
          return n;
        } else if constexpr (std::is_same_v<K, block::Admonition>) {
          return lower_admonition(arena, k, pos);
        } else if constexpr (std::is_same_v<K, block::List>) {
          return lower_list(arena, k.ordered, k.start, k.tight, k.items, pos);
        } else if constexpr (std::is_same_v<K, block::Definitions>) {
          return lower_definitions(arena, k, pos);
        } else if constexpr (std::is_same_v<K, block::Table>) {
          return lower_table(arena, k, pos);
        } else if constexpr (std::is_same_v<K, block::Rule>) {
          return fresh(arena, NodeKind::ThematicBreak, pos);
        } else if constexpr (std::is_same_v<K, block::Html>) {
          Node* n = with_text(arena, NodeKind::HtmlBlock, pos, k.text);
          n->small = 7;
          return n;
        } else if constexpr (std::is_same_v<K, block::Footnote>) {
          Node* n = fresh(arena, NodeKind::FootnoteDefinition, pos);
          n->footnote_def = {arena.intern(k.name), k.references, 0};
          append_blocks(arena, n, k.blocks);
          return n;
        } else if constexpr (std::is_same_v<K, block::Group>) {
          Node* n = fresh(arena, NodeKind::Document, pos);
          append_blocks(arena, n, k.blocks);
          return n;
        } else if constexpr (std::is_same_v<K, block::Tabs>) {
          return lower_tabs(arena, k, pos);
        } else if constexpr (std::is_same_v<K, block::Container>) {
          Node* n = node(arena, mdhtml::directive(k.layout), pos);
          // Set separately because node copies the kind, small and the kind data of the directive,
          // but not its literal.
          n->literal = arena.intern(mdhtml::container_name(k.layout));
          append_blocks(arena, n, k.blocks);
          return n;
        } else {
          static_assert(std::is_same_v<K, block::Annotated>);
          // An annotated block has exactly two children, in this order: the code, then its notes
          // as an ordered list that starts at 1.
          Node* n = with_text(arena, NodeKind::NamedContainer, pos, containers::kAnnotated);
          markdown::append_child(n, lower_block(arena, *k.notes.code));
          markdown::append_child(
              n, lower_list(arena, true, 1, k.notes.tight, k.notes.items, k.notes.pos));
          return n;
        }
      },
      b.kind);
}

}  // namespace

// Literal, attributes, children and position of value are not taken over. The copy is shallow, so
// whatever the kind data points to must live as long as the new node.
Node* node(Arena& arena, const Node& value, const Pos& pos) {
  Node* n = fresh(arena, value.kind, pos);
  n->small = value.small;
  // The kind data as a whole: its members share 24 bytes, none of them all of them.
  static_assert(sizeof(markdown::LinkData) == 24);
  std::memcpy(static_cast<void*>(&n->link), static_cast<const void*>(&value.link),
              sizeof(markdown::LinkData));
  return n;
}

Node* lower_block(Arena& arena, const Block& block) {
  Node* n = lower_kind(arena, block);
  // Attributes go on last, once the node and its children exist, and with the position of the
  // block itself.
  if (!block.attrs.empty()) structure::attrs::attach(arena, n, block.attrs, source_pos(block.pos));
  return n;
}

Node* lower_list(Arena& arena, bool ordered, std::uint64_t start, bool tight,
                 std::span<const Item> items, const Pos& pos) {
  // The same data goes to the list and to each of its items. Delimiter and bullet are filled in
  // for both list types, though an ordered list has no use for '-'.
  markdown::ListData data{};
  data.type = ordered ? markdown::ListType::Ordered : markdown::ListType::Bullet;
  data.delim = markdown::ListDelim::Period;
  data.bullet = '-';
  data.tight = tight;
  // One task item is enough to flag the whole list. The kind is still chosen item by item, so a
  // mixed list holds both Item and TaskItem nodes.
  data.task_list =
      std::any_of(items.begin(), items.end(), [](const Item& i) { return i.task != Task::None; });
  data.start = narrow(start);
  Node* list = fresh(arena, NodeKind::List, pos);
  list->list = data;
  for (const Item& item : items) {
    Node* n = fresh(arena, item.task == Task::None ? NodeKind::Item : NodeKind::TaskItem, item.pos);
    n->list = data;
    // Only a finished task is marked; for an open one small stays as the arena made it, and the
    // TaskItem kind alone tells it from a plain item.
    if (item.task == Task::Done) n->small = 'x';
    append_blocks(arena, n, item.blocks);
    markdown::append_child(list, n);
  }
  return list;
}

// For callers that already have a node value for the kind and its data; the children come only
// from inlines, not from value.
Node* with_inlines(Arena& arena, const Node& value, const Pos& pos,
                   std::span<const Inline> inlines) {
  Node* n = node(arena, value, pos);
  append_inlines(arena, n, inlines);
  return n;
}

void with_attrs(Arena& arena, Node* n, const structure::attrs::Attrs& a) {
  if (a.empty()) return;
  // Takes the position from the node, which must therefore be set before the call.
  structure::attrs::attach(arena, n, a, n->pos);
}

}  // namespace quarnel::doc::lower
