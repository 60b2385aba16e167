// The document tree from the parse tree: one switch on the node kind for blocks and one for
// inlines. The parse road caps nesting, so the recursion here is bounded by that cap.

#include "quarnel/docbuild/build.hpp"

#include <algorithm>
#include <tuple>
#include <type_traits>

#include "quarnel/doc/containers.hpp"
#include "quarnel/admonitions/admonitions.hpp"
#include "quarnel/extras/annotate.hpp"
#include "quarnel/extras/icons.hpp"
#include "quarnel/markdown/tree_text.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/structure/outline.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::docbuild {

// The tree's types and lowering by their short names: building the tree is most of what
// this file does.
using namespace doc;

using markdown::Node;
using markdown::NodeKind;

namespace {

Pos pos_of(const Node* n) {
  return {n->pos.start_line, n->pos.start_column, n->pos.end_line, n->pos.end_column};
}

// Matches single ASCII bytes only. Each byte of a multi-byte UTF-8 character is 0x80 or above, so
// splitting a string at these characters cannot cut such a character in two.
bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Skips leading white space to i, then runs j on to the next white space or the end: "  cpp x"
// gives i = 2 and j = 5, so "cpp". For an empty or all-white string both stop at s.size(), where
// substr is still allowed and yields an empty string.
std::string first_word(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_white(s[i])) ++i;
  std::size_t j = i;
  while (j < s.size() && !is_white(s[j])) ++j;
  return std::string(s.substr(i, j - i));
}

// The note number of an annotation marker's literal.
std::optional<std::uint64_t> annotation_number(std::string_view s) {
  using extras::kMarkerHead;
  using extras::kMarkerTail;
  // The cheap length test comes first and turns away most literals before any characters are
  // compared.
  if (s.size() < 44 || s.size() > 47) return std::nullopt;
  if (!s.starts_with(kMarkerHead) || !s.ends_with(kMarkerTail)) return std::nullopt;
  // Only the characters between head and tail go to marker_number. A literal that gives no number
  // here is tried as an icon marker next, in the Raw case of add_inline.
  return extras::marker_number(
      s.substr(kMarkerHead.size(), s.size() - kMarkerHead.size() - kMarkerTail.size()));
}

// Indexed by the numeric value of the alert type, so the order here has to follow that enum. Used
// only for an alert that brings no title of its own.
constexpr std::string_view kDefaultTitles[] = {"Note", "Tip", "Important", "Warning", "Caution"};

// Any nonzero check value counts as done, whatever mark it came from; an item of another node kind
// has no task state at all.
Task task_of(const Node* item) {
  if (item->kind != NodeKind::TaskItem) return Task::None;
  return item->task_check() == 0 ? Task::Open : Task::Done;
}

}  // namespace

// The order of steps matters: parse, collect headings, hand them to the builder, and only then
// build blocks, because heading ids and link targets are looked up in the builder while blocks are
// being made.
Document from_source(std::string_view text, util::format::Format format,
                     const std::optional<std::filesystem::path>& base,
                     const structure::dialect::Dialect& dialect) {
  // Taken as UTF-8 and decoded lossily once, as the preview does, so every text of the tree
  // is valid.
  std::string decoded;
  // `text` is pointed at `decoded`, which is declared outside this branch so that the view stays
  // good for the rest of the function. Text that is already valid is parsed where it lies, without
  // a copy.
  if (!util::utf8::is_valid(text)) {
    decoded = util::utf8::lossy(text);
    text = decoded;
  }
  // Holds the parse tree's nodes, so it has to outlive every use of `root` and of the heading
  // nodes below.
  markdown::Arena arena;
  Node* root = render::parse::parse_as(arena, text, format, dialect);

  Document doc;
  Builder b;
  b.base = base;
  auto style =
      dialect.site ? structure::outline::SlugStyle::Site : structure::outline::SlugStyle::Default;
  auto headings = structure::outline::headings(root, style);
  // The first level-1 heading names the document; without one the title keeps its default. Its
  // text can be moved out because name_headings reads only the node and the id of each entry.
  for (auto& h : headings)
    if (h.level == 1) {
      doc.title = std::move(h.text);
      break;
    }
  b.name_headings(std::move(headings));
  // Steps through the tree with next_block instead of looking at root's direct children only.
  // Contents are filed by label, and a later definition with the same label replaces the earlier
  // one. A definition is also built as a Footnote block wherever add_block meets it.
  for (Node* n = root; n; n = structure::outline::next_block(root, n))
    if (n->kind == NodeKind::FootnoteDefinition)
      doc.footnotes[std::string(n->footnote_def.label)] = b.blocks(n);
  doc.blocks = b.blocks(root);
  doc.pos = pos_of(root);
  return doc;
}

// Replaces whatever an earlier call stored. Only start positions and ids are kept, not the node
// pointers, so the lookups do not depend on the heading nodes afterwards.
void Builder::name_headings(std::vector<structure::outline::HeadingInfo> headings) {
  ids_.clear();
  ids_.reserve(headings.size());
  for (auto& h : headings)
    ids_.push_back({h.node->pos.start_line, h.node->pos.start_column, std::move(h.id)});
  auto by_start = [](const HeadingId& a, const HeadingId& b) {
    return std::tie(a.line, a.column) < std::tie(b.line, b.column);
  };
  // Headings come in document order, so this sorts only what a pass moved; stable, so
  // that of two headings with one start the later one's id is found.
  if (!std::is_sorted(ids_.begin(), ids_.end(), by_start))
    std::stable_sort(ids_.begin(), ids_.end(), by_start);
  // The set holds views into the id strings that were just replaced. It has to be emptied and its
  // flag cleared, or is_anchor would compare against strings that no longer exist.
  anchors_.clear();
  anchors_ready_ = false;
}

// Binary search, so ids_ must be sorted by start. With starts (3,1), (7,1), (7,1), asking for
// (7,1) finds the end and steps back to the second (7,1); asking for (5,1) steps back to (3,1),
// which differs, so the answer is empty. The reference lasts until name_headings is called again.
const std::string& Builder::id_at(std::uint64_t line, std::uint64_t column) const {
  static const std::string none;
  auto after =
      std::upper_bound(ids_.begin(), ids_.end(), std::pair(line, column),
                       [](const std::pair<std::uint64_t, std::uint64_t>& key, const HeadingId& h) {
                         return key < std::pair(h.line, h.column);
                       });
  // Covers both an empty list and a position before the first heading; stepping back from begin()
  // would leave the vector.
  if (after == ids_.begin()) return none;
  const HeadingId& h = *(after - 1);
  return h.line == line && h.column == column ? h.id : none;
}

// Compares the id exactly as given, with no change of case and no decoding of escapes. The first
// call fills mutable members despite the const, so calls on one builder must not run at the same
// time.
bool Builder::is_anchor(std::string_view id) const {
  // Gathered at the first link to an anchor: most documents have none.
  if (!anchors_ready_) {
    anchors_.reserve(ids_.size());
    for (const HeadingId& h : ids_) anchors_.insert(h.id);
    anchors_ready_ = true;
  }
  return anchors_.contains(id);
}

namespace {

// Walks the sibling chain, so the cost is linear in the children; callers use it once per list to
// reserve space.
std::size_t child_count(const Node* node) {
  std::size_t n = 0;
  for (const Node* c = node->first; c; c = c->next) ++n;
  return n;
}

// A new block of kind T at the end of `out`, to be filled where it stands rather than
// built apart and moved in (every move of a block visits its variant).
template <class T, class... Args>
T& add(Blocks& out, const Node* n, Args&&... args) {
  // The reference returned points into `out` and is good only until `out` grows. The cases in
  // add_block keep to this by appending only to lists inside the new block while they hold it.
  Block& b = out.emplace_back();
  b.pos = pos_of(n);
  // A new block already holds an empty paragraph, the commonest kind.
  if constexpr (std::is_same_v<T, block::Paragraph> && sizeof...(Args) == 0)
    return *std::get_if<T>(&b.kind);
  // Replaces the default paragraph and returns the new alternative itself. For a boxed kind that
  // is the box, which is why such callers write `*add<Box<...>>(...)`.
  return b.kind.emplace<T>(std::forward<Args>(args)...);
}

// Leaves `to` untouched when the node carries no attribute list.
void take_attrs(Attributes& to, const Node* n) {
  if (auto list = structure::attrs::of(n)) to = std::move(*list);
}

}  // namespace

// Goes through a temporary list so that add_block stays the one place that maps nodes. Front
// matter is the one kind that appends nothing and so gives nullopt.
std::optional<Block> Builder::block(const Node* node) const {
  Blocks out;
  add_block(node, out);
  if (out.empty()) return std::nullopt;
  return std::move(out.front());
}

Blocks Builder::blocks(const Node* node) const {
  Blocks out;
  add_blocks(node, out);
  return out;
}

// Taking front() without a check relies on add_inline appending exactly one inline for any node
// kind, which it does before it looks at the kind.
Inline Builder::inline_(const Node* node) const {
  Inlines out;
  add_inline(node, out);
  return std::move(out.front());
}

Inlines Builder::inlines(const Node* node) const {
  Inlines out;
  add_inlines(node, out);
  return out;
}

// Sized up front: a document's root can hold a million blocks, and growing the list would
// move them all again at every doubling. Appending to a list that holds some already
// grows it as usual, so that many small appends stay linear.
void Builder::add_blocks(const Node* node, Blocks& out) const {
  if (out.empty()) out.reserve(child_count(node));
  for (const Node* c = node->first; c; c = c->next) add_block(c, out);
}

void Builder::add_inlines(const Node* node, Inlines& out) const {
  if (out.empty()) out.reserve(child_count(node));
  for (const Node* c = node->first; c; c = c->next) add_inline(c, out);
}

void Builder::add_items(const Node* list, std::vector<Item>& items) const {
  items.reserve(child_count(list));
  for (const Node* c = list->first; c; c = c->next) {
    Item& item = items.emplace_back();
    add_blocks(c, item.blocks);
    item.pos = pos_of(c);
    item.task = task_of(c);
  }
}

// A child with a term opens a new entry. A child without one adds its definitions to the entry
// before it, and if there is none it becomes an entry with an empty term and no term position.
std::vector<DefinitionItem> Builder::definitions(const Node* list) const {
  std::vector<DefinitionItem> entries;
  for (const Node* child = list->first; child; child = child->next) {
    bool tight = child->kind == NodeKind::DescriptionItem && child->description_tight();
    std::vector<Definition> defs;
    // Should a child hold several terms, the last one is used.
    const Node* term = nullptr;
    for (const Node* c = child->first; c; c = c->next) {
      if (c->kind == NodeKind::DescriptionDetails)
        defs.push_back(Definition{blocks(c), pos_of(c), tight});
      else if (c->kind == NodeKind::DescriptionTerm)
        term = c;
    }
    if (term) {
      DefinitionItem entry;
      // The term's children are containers themselves, so the inlines are taken one level further
      // down and run together into a single term.
      for (const Node* t = term->first; t; t = t->next) add_inlines(t, entry.term);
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
      entries.push_back(DefinitionItem{{}, std::nullopt, std::move(defs), pos_of(child)});
    }
  }
  return entries;
}

// A case that returns has built its block completely; one that breaks falls through to the Group
// at the end, where the children are still built. A new node kind therefore shows up as a Group
// until it gets a case of its own.
void Builder::add_block(const Node* n, Blocks& out) const {
  switch (n->kind) {
    case NodeKind::FrontMatter:
      return;
    case NodeKind::BlockQuote:
      add_blocks(n, add<block::Quote>(out, n).blocks);
      return;
    case NodeKind::List: {
      auto& list = add<block::List>(out, n);
      add_items(n, list.items);
      list.start = n->list.start;
      list.ordered = n->list.type == markdown::ListType::Ordered;
      list.tight = n->list.tight;
      return;
    }
    case NodeKind::DescriptionList:
      add<block::Definitions>(out, n).items = definitions(n);
      return;
    case NodeKind::CodeBlock: {
      // `lang` is the first word of the info string, while `info` keeps the whole of it. The
      // source text is stored even when a diagram is prepared, so a reader can use either one.
      auto& code = *add<Box<block::Code>>(out, n);
      const std::string_view info = n->code.info;
      auto parts = structure::attrs::split_info(n);
      code.lang = first_word(info);
      code.info = info;
      if (parts.title) code.title = std::string(*parts.title);
      // `base` is passed on as it was set on the builder; when it is empty, chart data in files
      // stays unread. Whether this result is set decides in the speech script between announcing a
      // diagram and treating the block as code.
      code.diagram = extras::prepare(info, n->literal.view(), base);
      code.code = n->literal.view();
      code.fenced = n->code.fenced;
      return;
    }
    case NodeKind::HtmlBlock:
      add<block::Html>(out, n, std::string(n->literal.view()));
      return;
    case NodeKind::Paragraph:
      add_inlines(n, add<block::Paragraph>(out, n).inlines);
      // out.back() is still this paragraph, since the inlines went into its own list and not into
      // `out`.
      take_attrs(out.back().attrs, n);
      return;
    case NodeKind::Heading: {
      auto& heading = add<block::Heading>(out, n);
      // Found by start position, the same key that name_headings stored; a heading the outline did
      // not list gets an empty id.
      heading.id = id_at(n->pos.start_line, n->pos.start_column);
      add_inlines(n, heading.inlines);
      heading.level = n->heading.level;
      take_attrs(out.back().attrs, n);
      return;
    }
    case NodeKind::ThematicBreak:
      add<block::Rule>(out, n);
      return;
    case NodeKind::FootnoteDefinition: {
      auto& note = add<block::Footnote>(out, n);
      note.name = n->footnote_def.label;
      note.references = n->footnote_def.references;
      add_blocks(n, note.blocks);
      return;
    }
    case NodeKind::Table: {
      auto& table = add<block::Table>(out, n);
      table.alignments.reserve(n->table.columns);
      // The cast carries the parser's number over unchanged, so Align must number its values the
      // way the parser does.
      for (std::uint32_t i = 0; i < n->table.columns; ++i)
        table.alignments.push_back(static_cast<Align>(n->table.alignments[i]));
      table.rows.reserve(child_count(n));
      for (const Node* r = n->first; r; r = r->next) {
        Row& row = table.rows.emplace_back();
        row.pos = pos_of(r);
        row.header = r->kind == NodeKind::TableRow && r->header_row();
        row.cells.reserve(child_count(r));
        for (const Node* c = r->first; c; c = c->next) {
          Cell& cell = row.cells.emplace_back();
          add_inlines(c, cell.inlines);
          cell.pos = pos_of(c);
        }
      }
      return;
    }
    case NodeKind::Alert: {
      auto& a = *add<Box<block::Admonition>>(out, n);
      // As with table alignments, the cast needs AlertType to share the parser's numbering. The
      // remainder by 5 below keeps the title lookup inside the table for any value.
      a.alert = static_cast<AlertType>(n->alert.type);
      // given_title is set only when the source has a title, so a reader of the tree can tell a
      // written title from the default one in `title`.
      if (n->alert.has_title) a.given_title = std::string(n->alert.title);
      a.title = a.given_title ? *a.given_title
                              : std::string(kDefaultTitles[static_cast<std::size_t>(a.alert) % 5]);
      if (auto flags = admonitions::flags(n)) {
        a.annotate = flags->annotate;
        a.open = static_cast<Open>(flags->state);
      }
      add_blocks(n, a.blocks);
      return;
    }
    case NodeKind::NamedContainer: {
      // Tested in turn: layout container, annotated code, tab group. A container that fits none of
      // them, or an annotated one of the wrong shape, ends as a Group with its children kept.
      if (auto layout = containers::layout(n)) {
        auto& container = add<block::Container>(out, n);
        container.layout = *layout;
        add_blocks(n, container.blocks);
        return;
      }
      if (n->literal == containers::kAnnotated) {
        const Node* first = n->first;
        const Node* last = n->last;
        // The annotated form needs two different children: the first is the block to show and the
        // last is the list of notes. A lone list would be both at once, hence the `last != first`
        // test.
        if (first && last && last != first && last->kind == NodeKind::List) {
          Blocks code;
          add_block(first, code);
          // Stays empty when the first child makes no block, as front matter does; the container
          // then becomes a Group.
          if (!code.empty()) {
            Notes notes{Box<Block>(std::move(code.front())), {}, pos_of(last), last->list.tight};
            add_items(last, notes.items);
            out.push_back(Block{block::Annotated{std::move(notes)}, {}, pos_of(n)});
            return;
          }
        }
        break;
      }
      if (containers::tab_kind(n) == containers::TabKind::TabGroup) {
        auto& group = add<block::Tabs>(out, n);
        for (const Node* c = n->first; c; c = c->next) {
          auto kind = containers::tab_kind(c);
          // Children of a tab group that are not tabs are passed over and make nothing.
          if (kind != containers::TabKind::Tab && kind != containers::TabKind::SelectedTab)
            continue;
          Tab& tab = group.tabs.emplace_back();
          tab.pos = pos_of(c);
          tab.selected = kind == containers::TabKind::SelectedTab;
          const Node* from = c->first;
          // A leading paragraph is the tab's label and is stepped over, so it does not appear
          // again among the tab's blocks. Without one the label stays empty and takes the whole
          // tab's position.
          if (from && from->kind == NodeKind::Paragraph) {
            add_inlines(from, tab.label);
            tab.label_pos = pos_of(from);
            from = from->next;
          } else {
            tab.label_pos = tab.pos;
          }
          for (; from; from = from->next) add_block(from, tab.blocks);
        }
        return;
      }
      break;
    }
    default:
      break;
  }
  add_blocks(n, add<block::Group>(out, n).blocks);
}

void Builder::add_inline(const Node* n, Inlines& out) const {
  // Appended before the switch, so every node yields exactly one inline. `in` and `kind` stay
  // valid through the recursion because children go into lists inside this inline, not into `out`.
  Inline& in = out.emplace_back();
  in.pos = pos_of(n);
  InlineKind& kind = in.kind;
  switch (n->kind) {
    case NodeKind::Text:
      // A new inline already holds an empty text, the commonest kind.
      std::get_if<inl::Text>(&kind)->text = n->literal.view();
      return;
    case NodeKind::SoftBreak:
      kind.emplace<inl::SoftBreak>();
      return;
    case NodeKind::LineBreak:
      kind.emplace<inl::LineBreak>();
      return;
    case NodeKind::Code:
      kind.emplace<inl::Code>(std::string(n->literal.view()));
      return;
    case NodeKind::HtmlInline:
      kind.emplace<inl::Html>(std::string(n->literal.view()));
      return;
    // Tried in order: keys, annotation marker, icon. Anything else, including an icon name that
    // has no drawing, becomes an empty Span that keeps its position but drops the literal.
    case NodeKind::Raw: {
      if (auto list = extras::of(n)) {
        kind.emplace<inl::Keys>().keys = std::move(*list);
        return;
      }
      std::string_view s = n->literal.view();
      if (auto number = annotation_number(s)) {
        kind.emplace<inl::Annotation>().number = *number;
        return;
      }
      if (auto name = extras::marker_name(s))
        if (auto svg = extras::icon_svg(*name)) {
          kind = Box<inl::Icon>(inl::Icon{std::string(*name), std::move(*svg)});
          return;
        }
      kind.emplace<inl::Span>();
      return;
    }
    case NodeKind::Emphasis:
      add_inlines(n, kind.emplace<inl::Emphasis>().children);
      return;
    case NodeKind::Strong:
      add_inlines(n, kind.emplace<inl::Strong>().children);
      return;
    case NodeKind::Strikethrough:
      add_inlines(n, kind.emplace<inl::Strikethrough>().children);
      return;
    case NodeKind::Link: {
      auto& link = *kind.emplace<Box<inl::Link>>();
      link.url = n->link.url();
      link.title = n->link.title();
      add_inlines(n, link.children);
      take_attrs(link.attrs, n);
      // "#intro" becomes an Anchor with value "intro" only if some heading has that id. An unknown
      // "#x", a relative path or a scheme in capitals matches no branch and leaves the default
      // target. The view reads link.url, so the url must not change while it is in use.
      std::string_view url = link.url;
      if (url.starts_with('#') && is_anchor(url.substr(1)))
        link.target = {LinkTarget::Kind::Anchor, std::string(url.substr(1))};
      else if (url.starts_with("http://") || url.starts_with("https://") ||
               url.starts_with("mailto:"))
        link.target = {LinkTarget::Kind::External, link.url};
      return;
    }
    case NodeKind::Image: {
      auto& image = *kind.emplace<Box<inl::Image>>();
      image.url = n->link.url();
      image.title = n->link.title();
      // The description is kept twice: flattened to plain text in `alt`, and as styled inlines in
      // `children`.
      image.alt = markdown::plain_text(n);
      add_inlines(n, image.children);
      take_attrs(image.attrs, n);
      return;
    }
    case NodeKind::FootnoteReference: {
      auto& ref = kind.emplace<inl::FootnoteRef>();
      ref.name = n->footnote_ref.label;
      ref.number = n->footnote_ref.number;
      ref.occurrence = n->footnote_ref.occurrence;
      return;
    }
    case NodeKind::Math: {
      auto& math = kind.emplace<inl::Math>();
      math.literal = n->literal.view();
      math.display = n->math.display;
      math.dollar = n->math.dollar;
      return;
    }
    default:
      break;
  }
  // Other inline kinds become a Span around their children, so the text inside them is kept.
  add_inlines(n, kind.emplace<inl::Span>().children);
}

}  // namespace quarnel::docbuild
