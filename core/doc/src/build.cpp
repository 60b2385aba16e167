// The document tree from the parse tree: one switch on the node kind for blocks and one for
// inlines. The parse road caps nesting, so the recursion here is bounded by that cap.

#include "quarnel/doc/build.hpp"

#include <algorithm>
#include <tuple>

#include "containers.hpp"
#include "quarnel/admonitions/admonitions.hpp"
#include "quarnel/extras/icons.hpp"
#include "quarnel/markdown/tree_text.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/structure/outline.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::doc::build {

using markdown::Node;
using markdown::NodeKind;

namespace {

Pos pos_of(const Node* n) {
  return {n->pos.start_line, n->pos.start_column, n->pos.end_line, n->pos.end_column};
}

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Skips leading ASCII white space, then takes bytes up to the next white space: for "  rust
// ignore" i stops at 2 and j at 6, giving "rust". Empty or all-white input gives an empty string.
// Multi-byte UTF-8 spaces do not separate words.
std::string first_word(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_white(s[i])) ++i;
  std::size_t j = i;
  while (j < s.size() && !is_white(s[j])) ++j;
  return std::string(s.substr(i, j - i));
}

// Tests the prefix alone. Builder::inlines uses this to keep markers out of the text, while
// attrs_of_last_child parses the same node for its list.
bool is_attrs_marker(const Node* n) {
  return n && n->kind == NodeKind::Raw && n->literal.view().starts_with(attrs::kMarkerPrefix);
}

// The marker counts only as the very last child; with no children, or a last child that is not a
// marker, the list is empty. Paragraphs, headings, links and images read their attributes through
// here.
attrs::Attrs attrs_of_last_child(const Node* n) {
  if (!n->last) return {};
  auto list = attrs::marker_of(n->last);
  return list ? std::move(*list) : attrs::Attrs{};
}

// The note number of an annotation marker's literal.
std::optional<std::uint64_t> annotation_number(std::string_view s) {
  using containers::kAnnotationClose;
  using containers::kAnnotationOpen;
  // The opening text is 24 bytes and the closing text 19, 43 together, so 44 to 47 bytes leaves
  // room for one to four digits. Checking the size first also keeps the prefix and suffix from
  // overlapping, so the subtraction below cannot wrap. A change to either constant must change
  // these two bounds.
  if (s.size() < 44 || s.size() > 47) return std::nullopt;
  if (!s.starts_with(kAnnotationOpen) || !s.ends_with(kAnnotationClose)) return std::nullopt;
  std::string_view digits =
      s.substr(kAnnotationOpen.size(), s.size() - kAnnotationOpen.size() - kAnnotationClose.size());
  // A leading zero is refused, so "0" and "07" are no note numbers and each number has one
  // spelling. The range is 1 to 9999.
  if (digits.empty() || digits.size() > 4 || digits[0] == '0') return std::nullopt;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // For "12", n goes 0, then 1, then 1 * 10 + 2 = 12. Four digits at most, so this cannot
    // overflow.
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// Indexed by the numeric value of the alert type in Builder::block, so the order here must follow
// that enum.
constexpr std::string_view kDefaultTitles[] = {"Note", "Tip", "Important", "Warning", "Caution"};

// Items that are not task items give None, which keeps a plain bullet apart from an unticked box.
// A check value of zero means open, and any other value means done.
Task task_of(const Node* item) {
  if (item->kind != NodeKind::TaskItem) return Task::None;
  return item->task_check() == 0 ? Task::Open : Task::Done;
}

}  // namespace

Document from_source(std::string_view text, format::Format format,
                     const std::optional<std::filesystem::path>& base,
                     const dialect::Dialect& dialect) {
  // Taken as UTF-8 and decoded lossily once, as the preview does, so every text of the tree
  // is valid.
  std::string decoded;
  if (!utf8::is_valid(text)) {
    decoded = utf8::lossy(text);
    // From here `text` views `decoded`, which is why that string is declared outside the branch:
    // it has to outlive the parse.
    text = decoded;
  }
  // The arena goes away when this function returns, so the builder copies labels, literals and
  // URLs into strings of the tree instead of keeping views into nodes.
  markdown::Arena arena;
  Node* root = render::parse::parse_as(arena, text, format, dialect);

  Document doc;
  Builder b;
  b.base = base;
  // The style decides the ids that headings get, and with them which "#..." links count as anchors
  // later on.
  auto style = dialect.site ? outline::SlugStyle::Site : outline::SlugStyle::Default;
  auto headings = outline::headings(root, style);
  for (auto& h : headings)
    if (h.level == 1) {
      // The first level-one heading gives the title; without one it keeps its default. Moving the
      // text out does no harm to the list, as name_headings reads just the node and the id.
      doc.title = std::move(h.text);
      break;
    }
  // Must run before any block is built: headings look up their ids and links their targets in the
  // tables this fills, and footnotes are built next.
  b.name_headings(std::move(headings));
  // Walks the whole tree, so definitions nested inside other blocks are found too. If two share a
  // label, the later one in the walk replaces the earlier.
  for (Node* n = root; n; n = markdown::next_preorder(root, n))
    if (n->kind == NodeKind::FootnoteDefinition)
      doc.footnotes[std::string(n->footnote_def.label)] = b.blocks(n);
  doc.blocks = b.blocks(root);
  doc.pos = pos_of(root);
  return doc;
}

void Builder::name_headings(std::vector<outline::HeadingInfo> headings) {
  ids_.clear();
  ids_.reserve(headings.size());
  // The start position is the key that later joins a heading node to its id, so line and column
  // are copied here and the node pointer is not kept.
  for (auto& h : headings) ids_.push_back({h.node->pos.start_line, h.node->pos.start_column, std::move(h.id)});
  auto by_start = [](const HeadingId& a, const HeadingId& b) {
    return std::tie(a.line, a.column) < std::tie(b.line, b.column);
  };
  // Headings come in document order, so this sorts only what a pass moved; stable, so
  // that of two headings with one start the later one's id is found.
  if (!std::is_sorted(ids_.begin(), ids_.end(), by_start))
    std::stable_sort(ids_.begin(), ids_.end(), by_start);
  // A second order over the same entries, sorted by id and held as indices into ids_. It has to be
  // built after ids_ has its final order, and any later reordering of ids_ would make it point at
  // the wrong entries.
  by_anchor_.resize(ids_.size());
  for (std::uint32_t i = 0; i < by_anchor_.size(); ++i) by_anchor_[i] = i;
  std::sort(by_anchor_.begin(), by_anchor_.end(),
            [&](std::uint32_t a, std::uint32_t b) { return ids_[a].id < ids_[b].id; });
}

const std::string& Builder::id_at(std::uint64_t line, std::uint64_t column) const {
  static const std::string none;
  // Finds the first entry past the position, then steps back one, which lands on the last of
  // several equal starts. With starts (3,1), (7,1), (7,1) and the key (7,1), `after` is the end
  // and the third entry is chosen.
  auto after = std::upper_bound(ids_.begin(), ids_.end(), std::pair(line, column),
                                [](const std::pair<std::uint64_t, std::uint64_t>& key, const HeadingId& h) {
                                  return key < std::pair(h.line, h.column);
                                });
  // Nothing starts at or before the position, so there is no entry to step back to. This also
  // covers an empty table.
  if (after == ids_.begin()) return none;
  const HeadingId& h = *(after - 1);
  // The entry found may start earlier than the position asked for, so an exact match is needed;
  // otherwise the shared empty string is returned, which is static so that the reference stays
  // valid.
  return h.line == line && h.column == column ? h.id : none;
}

// Binary search through by_anchor_, comparing exact bytes, so case matters. lower_bound may stop
// at a greater id, hence the equality check.
bool Builder::is_anchor(std::string_view id) const {
  auto at = std::lower_bound(by_anchor_.begin(), by_anchor_.end(), id,
                             [&](std::uint32_t i, std::string_view wanted) { return ids_[i].id < wanted; });
  return at != by_anchor_.end() && ids_[*at].id == id;
}

namespace {

std::size_t child_count(const Node* node) {
  std::size_t n = 0;
  for (const Node* c = node->first; c; c = c->next) ++n;
  return n;
}

}  // namespace

// Sized up front: a document's root can hold a million blocks, and growing the list would
// move them all again at every doubling.
Blocks Builder::blocks(const Node* node) const {
  Blocks out;
  // An upper bound, since block() gives nothing for front matter and for admonition markers.
  out.reserve(child_count(node));
  for (const Node* c = node->first; c; c = c->next)
    if (auto b = block(c)) out.push_back(std::move(*b));
  return out;
}

// Attribute markers are dropped wherever they stand among the children.
Inlines Builder::inlines(const Node* node) const {
  Inlines out;
  out.reserve(child_count(node));
  for (const Node* c = node->first; c; c = c->next)
    if (!is_attrs_marker(c)) out.push_back(inline_(c));
  return out;
}

namespace {

std::vector<Item> items_of(const Builder& b, const Node* list) {
  std::vector<Item> items;
  // Every child becomes an item, with no kind filter; the task state tells plain items from task
  // items.
  for (const Node* c = list->first; c; c = c->next)
    items.push_back(Item{b.blocks(c), pos_of(c), task_of(c)});
  return items;
}

}  // namespace

// Turns the list into entries of one term with its definitions. A child that has no term continues
// the entry before it, so an entry may cover several children of the list.
std::vector<DefinitionItem> Builder::definitions(const Node* list) const {
  std::vector<DefinitionItem> entries;
  for (const Node* child = list->first; child; child = child->next) {
    // Tightness is stored with each definition, not the entry, because definitions merged from
    // different children can differ in it.
    bool tight = child->kind == NodeKind::DescriptionItem && child->description_tight();
    std::vector<Definition> defs;
    const Node* term = nullptr;
    for (const Node* c = child->first; c; c = c->next) {
      if (c->kind == NodeKind::DescriptionDetails)
        defs.push_back(Definition{blocks(c), pos_of(c), tight});
      else if (c->kind == NodeKind::DescriptionTerm)
        term = c;
    }
    if (term) {
      DefinitionItem entry;
      // The term's children are themselves holders of inlines, so the runs of each are joined into
      // one flat term.
      for (const Node* t = term->first; t; t = t->next) {
        Inlines part = inlines(t);
        std::move(part.begin(), part.end(), std::back_inserter(entry.term));
      }
      entry.term_pos = pos_of(term);
      entry.definitions = std::move(defs);
      entry.pos = pos_of(child);
      entries.push_back(std::move(entry));
    } else if (!entries.empty()) {
      DefinitionItem& prev = entries.back();
      std::move(defs.begin(), defs.end(), std::back_inserter(prev.definitions));
      prev.pos.end_line = child->pos.end_line;
      prev.pos.end_column = child->pos.end_column;
    } else {
      // A termless child with nothing before it still gets an entry, with an empty term and no
      // term position, so its definitions are kept.
      entries.push_back(DefinitionItem{{}, std::nullopt, std::move(defs), pos_of(child)});
    }
  }
  return entries;
}

// Returns nothing for nodes that have no place in the tree. Kinds without a case of their own, and
// containers that fail their shape checks, leave the switch and become a Group, so their child
// blocks are kept.
std::optional<Block> Builder::block(const Node* n) const {
  Pos pos = pos_of(n);
  auto make = [&](BlockKind kind, attrs::Attrs a = {}) {
    return std::optional<Block>(Block{std::move(kind), std::move(a), pos});
  };
  switch (n->kind) {
    case NodeKind::FrontMatter:
      return std::nullopt;
    case NodeKind::BlockQuote:
      return make(block::Quote{blocks(n)});
    case NodeKind::List:
      return make(block::List{items_of(*this, n), n->list.start,
                              n->list.type == markdown::ListType::Ordered, n->list.tight});
    case NodeKind::DescriptionList:
      return make(block::Definitions{definitions(n)});
    case NodeKind::CodeBlock: {
      auto parts = attrs::split_info(n->code.info);
      block::Code code;
      // The language is the first word of the head, while `info` keeps the whole head; the title
      // has been split off from both.
      code.lang = first_word(parts.head);
      code.info = std::string(parts.head);
      if (parts.title) code.title = std::string(*parts.title);
      code.diagram = diagram::prepare(parts.head, n->literal.view(), base);
      code.code = std::string(n->literal.view());
      code.fenced = n->code.fenced;
      return make(std::move(code));
    }
    case NodeKind::HtmlBlock:
      return make(block::Html{std::string(n->literal.view())});
    case NodeKind::Paragraph:
      return make(block::Paragraph{inlines(n)}, attrs_of_last_child(n));
    case NodeKind::Heading: {
      return make(block::Heading{id_at(n->pos.start_line, n->pos.start_column), inlines(n),
                                 n->heading.level},
                  attrs_of_last_child(n));
    }
    case NodeKind::ThematicBreak:
      return make(block::Rule{});
    case NodeKind::FootnoteDefinition:
      return make(block::Footnote{std::string(n->footnote_def.label), n->footnote_def.references,
                                  blocks(n)});
    case NodeKind::Table: {
      block::Table table;
      // The alignments are converted by numeric value, so the two enums must number their members
      // alike.
      for (std::uint32_t i = 0; i < n->table.columns; ++i)
        table.alignments.push_back(static_cast<Align>(n->table.alignments[i]));
      for (const Node* r = n->first; r; r = r->next) {
        // The kind is tested first, so the header flag is read from table rows alone.
        Row row{{}, pos_of(r), r->kind == NodeKind::TableRow && r->header_row()};
        for (const Node* c = r->first; c; c = c->next) row.cells.push_back(Cell{inlines(c), pos_of(c)});
        table.rows.push_back(std::move(row));
      }
      return make(std::move(table));
    }
    case NodeKind::Alert: {
      block::Admonition a;
      a.alert = static_cast<AlertType>(n->alert.type);
      if (n->alert.has_title) a.given_title = std::string(n->alert.title);
      a.title = a.given_title ? *a.given_title
                              : std::string(kDefaultTitles[static_cast<std::size_t>(a.alert) % 5]);
      // The flags come from a marker in last place among the alert's children. That marker leaves
      // no block behind, because the Raw case below returns nothing for it.
      if (auto flags = admonitions::flags(n->last)) {
        a.annotate = flags->annotate;
        a.open = static_cast<Open>(flags->state);
      }
      a.blocks = blocks(n);
      return make(std::move(a));
    }
    case NodeKind::Raw:
      if (n->literal.view().starts_with(admonitions::kMarkerPrefix)) return std::nullopt;
      break;
    case NodeKind::NamedContainer: {
      if (auto layout = containers::layout(n)) return make(block::Container{blocks(n), *layout});
      if (n->literal == containers::kAnnotated) {
        const Node* first = n->first;
        const Node* last = n->last;
        std::optional<Block> code = first ? block(first) : std::nullopt;
        // Needs a first child that yields a block and a different last child that is a list; a
        // lone list must not serve as both code and notes. If the test fails, the container
        // becomes a Group and its children are built afresh.
        if (code && last && last != first && last->kind == NodeKind::List) {
          Notes notes{Box<Block>(std::move(*code)), items_of(*this, last), pos_of(last),
                      last->list.tight};
          return make(block::Annotated{std::move(notes)});
        }
        break;
      }
      if (containers::tab_kind(n) == containers::TabKind::TabGroup) {
        block::Tabs group;
        for (const Node* c = n->first; c; c = c->next) {
          auto kind = containers::tab_kind(c);
          // Children of the group that are not tabs are passed over.
          if (kind != containers::TabKind::Tab && kind != containers::TabKind::SelectedTab)
            continue;
          Tab tab;
          tab.pos = pos_of(c);
          tab.selected = kind == containers::TabKind::SelectedTab;
          const Node* from = c->first;
          if (from && from->kind == NodeKind::Paragraph) {
            tab.label = inlines(from);
            tab.label_pos = pos_of(from);
            // The leading paragraph is the label, so the body starts after it and the label is not
            // repeated there. A tab that opens with another kind of block has an empty label,
            // placed at the tab itself.
            from = from->next;
          } else {
            tab.label_pos = tab.pos;
          }
          for (; from; from = from->next)
            if (auto b = block(from)) tab.blocks.push_back(std::move(*b));
          group.tabs.push_back(std::move(tab));
        }
        return make(std::move(group));
      }
      break;
    }
    default:
      break;
  }
  return make(block::Group{blocks(n)});
}

Inline Builder::inline_(const Node* n) const {
  Pos pos = pos_of(n);
  auto make = [&](InlineKind kind) { return Inline{std::move(kind), pos}; };
  switch (n->kind) {
    case NodeKind::Text:
      return make(inl::Text{std::string(n->literal.view())});
    case NodeKind::SoftBreak:
      return make(inl::SoftBreak{});
    case NodeKind::LineBreak:
      return make(inl::LineBreak{});
    case NodeKind::Code:
      return make(inl::Code{std::string(n->literal.view())});
    case NodeKind::HtmlInline:
      return make(inl::Html{std::string(n->literal.view())});
    case NodeKind::Raw: {
      std::string_view s = n->literal.view();
      // The readers are tried in turn and the first match wins. Raw content that none of them
      // recognises, or an icon name without a drawing, becomes an empty span, so the raw text does
      // not reach the tree.
      if (auto number = annotation_number(s)) return make(inl::Annotation{*number});
      if (auto list = keys::from_marker(s)) return make(inl::Keys{std::move(*list)});
      if (auto name = icons::marker_name(s))
        if (auto svg = icons::icon_svg(*name)) return make(inl::Icon{std::string(*name), std::move(*svg)});
      return make(inl::Span{});
    }
    case NodeKind::Emphasis:
      return make(inl::Emphasis{inlines(n)});
    case NodeKind::Strong:
      return make(inl::Strong{inlines(n)});
    case NodeKind::Strikethrough:
      return make(inl::Strikethrough{inlines(n)});
    case NodeKind::Link: {
      inl::Link link;
      link.url = std::string(n->link.url());
      link.title = std::string(n->link.title());
      link.children = inlines(n);
      link.attrs = attrs_of_last_child(n);
      // This views link.url, so the target must be settled before `link` is moved below. "#setup"
      // becomes an anchor "setup" when a heading has that id; without one, or for a relative path,
      // the target keeps its default value.
      std::string_view url = link.url;
      if (url.starts_with('#') && is_anchor(url.substr(1)))
        link.target = {LinkTarget::Kind::Anchor, std::string(url.substr(1))};
      else if (url.starts_with("http://") || url.starts_with("https://") || url.starts_with("mailto:"))
        link.target = {LinkTarget::Kind::External, link.url};
      return make(std::move(link));
    }
    case NodeKind::Image: {
      inl::Image image;
      image.url = std::string(n->link.url());
      image.title = std::string(n->link.title());
      // The plain text is flattened from the same child nodes that `children` keeps with their
      // structure.
      image.alt = text::plain_text(n);
      image.children = inlines(n);
      image.attrs = attrs_of_last_child(n);
      return make(std::move(image));
    }
    case NodeKind::FootnoteReference:
      return make(inl::FootnoteRef{std::string(n->footnote_ref.label), n->footnote_ref.number,
                                   n->footnote_ref.occurrence});
    case NodeKind::Math:
      return make(inl::Math{std::string(n->literal.view()), n->math.display, n->math.dollar});
    default:
      break;
  }
  // Any other kind keeps its children inside a span, so nested text survives.
  return make(inl::Span{inlines(n)});
}

}  // namespace quarnel::doc::build
