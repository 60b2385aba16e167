// The preview writer's node rules; the first rule that matches a node writes it, and
// every node no rule claims gets the parser's standard HTML.

#include "quarnel/render/writer.hpp"

#include <charconv>
#include <iterator>
#include <map>
#include <string>

#include "quarnel/markdown/tree_text.hpp"
#include "vocabulary.hpp"

namespace quarnel::render::writer {

using markdown::Context;
using markdown::Handling;
using markdown::Node;
using markdown::NodeKind;

namespace {

using Names = std::map<Position, std::string>;

// The heading's tag with its id and classes, either absent.
void heading_tag(Context& cx, int level, const markdown::SourcePos* pos, bool opening,
                 const std::string* id, const std::string* classes) {
  // One character holds the level, so it has to be a single digit: level 2 gives '0' + 2, which is
  // '2', and the tag h2.
  const char digit = static_cast<char>('0' + level);
  if (!opening) {
    cx.write("</h");
    cx.write(digit);
    cx.write('>');
    return;
  }
  cx.write("<h");
  cx.write(digit);
  // The id and the classes hang on the position: both callers look them up by it, so a heading
  // without one gets the bare tag.
  if (pos) {
    if (id) {
      cx.write(" id=\"");
      // Made from the heading's text and attribute list, not escaped here: the cleaner reads
      // it as raw HTML, as the attribute lists' text below.
      cx.write_raw(*id);
      cx.write('"');
    }
    cx.sourcepos(*pos);
    if (classes) {
      cx.write(" class=\"");
      cx.write_raw(*classes);
      cx.write('"');
    }
  }
  cx.write('>');
}

// Turns a lookup's result into a text or null. The iterator may be the end, or, from a lower
// bound, the first entry after the key, so the key is compared before the text is handed out.
const std::string* entry(const Names& names, Names::const_iterator it, const Position& key) {
  return it != names.end() && it->first == key ? &it->second : nullptr;
}

// The entry of `key`, looked for from `at`, where the lookup before ended; `at` is left where
// this one ends. Headings are written in the order of their positions, which is the map's, so
// that most lookups step once instead of searching a tree much larger than the cache.
const std::string* next_entry(const Names& names, Names::const_iterator& at, const Position& key) {
  auto it = at;
  int steps = 0;
  for (; it != names.end() && it->first < key && steps < 2; ++it) ++steps;
  // Past the steps, or a key before where the last lookup ended: a search.
  if ((it != names.end() && it->first < key) ||
      (steps == 0 && it != names.begin() && !(std::prev(it)->first < key)))
    it = names.lower_bound(key);
  // Here `it` is the first entry not before the key, by steps or by search. After a step the entry
  // behind is known to be smaller, which is why only a lookup of no steps checks its predecessor.
  // In an empty map begin is end, so std::prev is not reached.
  at = it;
  return entry(names, it, key);
}

}  // namespace

// Searches both maps afresh for each opening tag and keeps no place between calls, so headings may
// come in any order. The hook made by preview_hooks writes the same tags but remembers where it
// was.
void HeadingIds::operator()(Context& cx, int level, const markdown::SourcePos* pos,
                            bool opening) const {
  const std::string* id = nullptr;
  const std::string* names = nullptr;
  // A closing tag needs the level alone, so it costs no lookup.
  if (opening && pos) {
    const Position key{pos->start_line, pos->start_column};
    id = entry(ids, ids.find(key), key);
    names = entry(classes, classes.find(key), key);
  }
  heading_tag(cx, level, pos, opening, id, names);
}

// The heading hook keeps a reference to `ids` and iterators into its two maps. `ids` must
// therefore outlive the hooks, and the entries the iterators stand on must not be erased while the
// hooks are in use.
markdown::Hooks preview_hooks(const HeadingIds& ids) {
  markdown::Hooks hooks;
  hooks.formatter = &preview_html::Writer::formatter;
  hooks.formatter_kinds = preview_html::Writer::kKinds;
  // Each map has its own iterator, as a heading may have an entry in one and none in the other.
  // The lambda is mutable because every lookup moves them; a closing tag leaves them where they
  // are.
  hooks.heading = [&ids, id_at = ids.ids.begin(), class_at = ids.classes.begin()](
                      Context& cx, int level, const markdown::SourcePos* pos,
                      bool opening) mutable {
    const std::string* id = nullptr;
    const std::string* names = nullptr;
    if (opening && pos) {
      const Position key{pos->start_line, pos->start_column};
      id = next_entry(ids.ids, id_at, key);
      names = next_entry(ids.classes, class_at, key);
    }
    heading_tag(cx, level, pos, opening, id, names);
  };
  // Code blocks keep the standard tags, whose attributes (data-sourcepos, lang; class) are
  // in name order already, and the standard escaped text.
  return hooks;
}

}  // namespace quarnel::render::writer

namespace quarnel::render::writer::preview_html {

namespace {

// Both tables are indexed by the number of the alert's type, so their order must follow that enum,
// and a new type needs an entry in each.
constexpr std::string_view kAlertClass[] = {"markdown-alert-note", "markdown-alert-tip",
                                            "markdown-alert-important", "markdown-alert-warning",
                                            "markdown-alert-caution"};
constexpr std::string_view kAlertTitle[] = {"Note", "Tip", "Important", "Warning", "Caution"};

// Accepts null, so that callers can pass a node's parent without a check of their own.
bool is_named(const Node* n, std::string_view name) {
  return n && n->kind == NodeKind::NamedContainer && n->literal == name;
}

// The ordered list of notes that the code-annotation pass put after its block.
bool notes_list(const Node* n) {
  // The list has to be the last child and not also the first: a list alone in the container has no
  // block before it and stays an ordinary list.
  return n->kind == NodeKind::List && n->parent && is_named(n->parent, "qnv-annotated") &&
         n->parent->last == n && n->parent->first != n;
}

// The search starts at the parent, so an item passed in doesn't count as being inside itself.
bool inside_item(const Node* n) {
  for (const Node* p = n->parent; p; p = p->parent)
    if (p->kind == NodeKind::Item || p->kind == NodeKind::TaskItem) return true;
  return false;
}

using markdown::tight_paragraph;

// Maps the pass's kinds onto this writer's own enum by name, so that the two may number their
// values differently. No kind gives no value.
std::optional<TabKind> tab_kind(const Node* n) {
  auto k = vocab::tab_kind(n);
  if (!k) return std::nullopt;
  switch (*k) {
    case vocab::TabKind::Tab:
      return TabKind::Tab;
    case vocab::TabKind::SelectedTab:
      return TabKind::SelectedTab;
    case vocab::TabKind::TabGroup:
      return TabKind::TabGroup;
  }
  return std::nullopt;
}

using structure::attrs::InfoParts;

// The code escaped, each annotation point replaced by its marker element; written in place
// rather than built as a string first, a block at a time.
void annotated_code(Context& cx, std::string_view code, std::size_t notes) {
  // `at` is the end of what has been written. For ten bytes of code with one marker from 4 to 7,
  // bytes 0 to 3 are escaped, the marker element is written, and bytes 7 to 9 follow after the
  // loop. The markers must be in order and not overlap, or `m.start - at` would wrap around.
  std::size_t at = 0;
  for (const extras::CodeMarker& m : vocab::code_markers(code, notes)) {
    cx.escape(code.substr(at, m.start - at));
    cx.write(extras::kMarkerHead);
    // Twenty characters hold any 64-bit integer, sign included, so the error code is not looked
    // at.
    char digits[20];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, m.number);
    cx.write(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    cx.write(extras::kMarkerTail);
    at = m.end;
  }
  cx.escape(code.substr(at));
}

// Writes the whole element in one go, on entering the node. The title goes inside the pre but
// before the code element, so the code element's text stays the code alone. `notes` matters only
// for an annotated block.
void code_block(Context& cx, const Node* n, const InfoParts& info, bool annotated,
                std::size_t notes) {
  cx.open_line();
  cx.write("<pre");
  cx.sourcepos(n);
  if (!info.language.empty()) {
    cx.write(" lang=\"");
    cx.escape(info.language);
    cx.write('"');
  }
  cx.write('>');
  if (info.title) {
    cx.write("<span class=\"qnv-code-title\">");
    cx.escape(*info.title);
    cx.write("</span>");
  }
  cx.write("<code>");
  if (annotated)
    annotated_code(cx, n->literal, notes);
  else
    cx.escape(n->literal);
  cx.write("</code></pre>");
  cx.end_line();
}

// Walks the cell and everything under it, stopping at the first piece of inline HTML or image. The
// cast is there because next_preorder takes a mutable node; nothing is changed here.
bool cell_has_markup(const Node* cell) {
  for (const Node* n = cell; n; n = markdown::next_preorder(cell, const_cast<Node*>(n)))
    if (n->kind == NodeKind::HtmlInline || n->kind == NodeKind::Image) return true;
  return false;
}

// The layout's number is the index, so the names must stand in the order of the Layout enum.
void layout_tag(Context& cx, const Node* n, bool entering, vocab::Layout layout) {
  static constexpr std::string_view names[] = {"qnv-md", "qnv-grid", "qnv-cards"};
  block_tag(cx, n, entering, names[static_cast<int>(layout)]);
}

}  // namespace

// The source position goes on the opening tag only, since a closing tag can't carry attributes.
void block_tag(Context& cx, const Node* node, bool entering, std::string_view element) {
  cx.open_line();
  cx.write(entering ? "<" : "</");
  cx.write(element);
  if (entering) cx.sourcepos(node);
  cx.write('>');
  cx.end_line();
}

// Tab and SelectedTab share one element and differ by the data-selected attribute; a group has
// neither title nor selection.
void tab_tag(Context& cx, const Node* node, bool entering, TabKind kind) {
  std::string_view element = kind == TabKind::TabGroup ? "qnv-tabs" : "qnv-tab";
  cx.open_line();
  if (!entering) {
    cx.write("</");
    cx.write(element);
    cx.write('>');
    cx.end_line();
    return;
  }
  cx.write('<');
  cx.write(element);
  cx.sourcepos(node);
  if (kind != TabKind::TabGroup) {
    cx.write(" data-title=\"");
    // The title repeats the first child's text without its markup. That child is still written in
    // the body too, and when it is a paragraph the formatter makes it the tab's label. A tab
    // without children keeps an empty title.
    if (node->first) cx.escape(markdown::plain_text(node->first));
    cx.write('"');
    if (kind == TabKind::SelectedTab) cx.write(" data-selected=\"\"");
  }
  cx.write('>');
  cx.end_line();
}

// Writes the opening tag alone: the formatter leaves the closing one to the standard writer, so
// the choice between th and td here has to agree with it.
void open_cell(Context& cx, const Node* node, const structure::tables::CellValue& value) {
  const Node* row = node->parent;
  const bool header = row && row->header_row();
  const std::size_t col = cx.cell_column(node);
  const Node* table = row ? row->parent : nullptr;
  markdown::Alignment align = markdown::Alignment::None;
  // A cell past the table's last column, or a table without alignments, keeps None instead of
  // reading outside the array: in a table of 2 columns, only columns 0 and 1 are looked up.
  if (table && table->kind == NodeKind::Table && table->table.alignments &&
      col < table->table.columns)
    align = table->table.alignments[col];
  cx.open_line();
  cx.write(header ? "<th" : "<td");
  cx.sourcepos(node);
  switch (align) {
    case markdown::Alignment::Left:
      cx.write(" align=\"left\"");
      break;
    case markdown::Alignment::Center:
      cx.write(" align=\"center\"");
      break;
    case markdown::Alignment::Right:
      cx.write(" align=\"right\"");
      break;
    case markdown::Alignment::None:
      break;
  }
  cx.write(" data-qnv-value=\"");
  cx.write_raw(value.value);
  cx.write('"');
  if (value.symbol) cx.write(" data-qnv-symbol");
  cx.write('>');
}

// The cases below are the kinds of kKinds: the walk asks about no others.
std::expected<Handling, markdown::WriteError> Writer::formatter(Context& cx, Node* n,
                                                                bool entering) {
  // A node is decided anew on entering and on leaving. A rule that replaces the element must reach
  // the same answer both times, or the tags won't pair; a rule that writes a standard opening tag
  // with more attributes may leave the closing one to Standard.
  switch (n->kind) {
    case NodeKind::List:
      if (notes_list(n)) {
        block_tag(cx, n, entering, "qnv-notes");
        return Handling::Html;
      }
      return Handling::Standard;

    case NodeKind::Item:
    case NodeKind::TaskItem: {
      // A note under a list item is no <li> until the page is finished: the HTML parser
      // would read an <li> under the notes' own element as closing that outer item.
      const bool held_note = n->parent && notes_list(n->parent) && inside_item(n->parent);
      if (!entering) {
        if (!held_note) return Handling::Standard;
        cx.write("</qnv-note>");
        cx.end_line();
        return Handling::Html;
      }
      std::optional<std::string> attrs;
      // A tight paragraph gets no p tag to carry its attributes, so they move to the item. The
      // first such paragraph that has a list decides, even if the list is empty: the loop then
      // stops and a plain item falls back to Standard.
      for (const Node* p = n->first; p && !attrs; p = p->next)
        if (p->kind == NodeKind::Paragraph && tight_paragraph(p))
          attrs = vocab::attribute_text(p, false);
      if (!held_note && (!attrs || attrs->empty())) return Handling::Standard;
      cx.open_line();
      cx.write(held_note ? "<qnv-note" : "<li");
      cx.sourcepos(n);
      if (attrs) cx.write_raw(*attrs);
      cx.write('>');
      // Replacing the item's opening tag also replaces its checkbox, so it has to be written here.
      if (n->kind == NodeKind::TaskItem)
        cx.write(n->task_check() ? "<input type=\"checkbox\" checked=\"\" disabled=\"\" /> "
                                 : "<input type=\"checkbox\" disabled=\"\" /> ");
      return Handling::Html;
    }

    case NodeKind::CodeBlock: {
      if (!entering) return Handling::Standard;
      const Node* parent = n->parent;
      const bool annotated =
          is_named(parent, "qnv-annotated") && parent->first == n && parent->last;
      // Without attributes there is no title either.
      if (!annotated && !n->attrs) return Handling::Standard;
      std::size_t notes = 0;
      // When the block is alone in its container, the last child is the block itself and the count
      // stays 0. Otherwise each child of the last node is one note: a list of three items gives 3,
      // which goes on to code_markers.
      if (annotated && parent->last != n)
        for (const Node* c = parent->last->first; c; c = c->next) ++notes;
      InfoParts info = structure::attrs::split_info(n);
      // Attributes without a title change nothing in a plain block, so it too keeps the standard
      // markup.
      if (!annotated && !info.title) return Handling::Standard;
      code_block(cx, n, info, annotated, notes);
      return Handling::Html;
    }

    case NodeKind::Paragraph: {
      // Not being in a tab container and being directly in a group both come out as TabGroup, so
      // the test holds only for the first child of a tab or a selected tab.
      if (!n->prev && tab_kind(n->parent).value_or(TabKind::TabGroup) != TabKind::TabGroup) {
        if (entering) {
          cx.write("<qnv-tab-label");
          cx.sourcepos(n);
          cx.write('>');
        } else {
          cx.write("</qnv-tab-label>");
          cx.end_line();
        }
        return Handling::Html;
      }
      // Tight paragraphs have no tag to put attributes on; the item rule above reads theirs. Those
      // in terms and footnotes stay standard whatever attributes they have.
      if (tight_paragraph(n) || (n->parent && (n->parent->kind == NodeKind::DescriptionTerm ||
                                               n->parent->kind == NodeKind::FootnoteDefinition)))
        return Handling::Standard;
      auto attrs = vocab::attribute_text(n, false);
      if (!attrs || attrs->empty()) return Handling::Standard;
      if (entering) {
        cx.open_line();
        cx.write("<p");
        cx.sourcepos(n);
        cx.write_raw(*attrs);
        cx.write('>');
      } else {
        cx.write("</p>");
        cx.end_line();
      }
      return Handling::Html;
    }

    case NodeKind::TableCell: {
      // The leaving call ends here as well, which gives the cell its standard closing tag. Cells
      // with inline HTML or images are not read for a value, as their plain text would not be all
      // they show.
      if (!entering || cell_has_markup(n)) return Handling::Standard;
      auto value = structure::tables::cell_value(markdown::plain_text(n));
      if (!value) return Handling::Standard;
      open_cell(cx, n, *value);
      return Handling::Html;
    }

    case NodeKind::Raw: {
      if (auto keys = vocab::keys_html(n)) {
        // Built from the document's key names: the cleaner reads it as raw HTML.
        if (entering) cx.write_raw(*keys);
        return Handling::Html;
      }
      return Handling::Standard;
    }

    case NodeKind::Link: {
      auto attrs = vocab::attribute_text(n, false);
      // Unlike a paragraph, a link with an empty list is still written here; the empty text then
      // adds nothing to the tag.
      if (!attrs) return Handling::Standard;
      if (entering) {
        cx.write("<a");
        cx.sourcepos(n);
        cx.write(" href=\"");
        cx.escape_url(n->link.url());
        cx.write('"');
        if (!n->link.title().empty()) {
          cx.write(" title=\"");
          cx.escape(n->link.title());
          cx.write('"');
        }
        cx.write_raw(*attrs);
        cx.write('>');
      } else {
        cx.write("</a>");
      }
      return Handling::Html;
    }

    case NodeKind::Image: {
      auto attrs = vocab::attribute_text(n, true);
      if (!attrs) return Handling::Standard;
      if (entering) {
        cx.write("<img");
        cx.sourcepos(n);
        cx.write(" src=\"");
        cx.escape_url(n->link.url());
        cx.write("\" alt=\"");
        // The alt attribute is left open: with PlainText the children are written into it as text,
        // and the leaving call goes on from inside the quotes.
        return Handling::PlainText;
      }
      if (!n->link.title().empty()) {
        cx.write("\" title=\"");
        cx.escape(n->link.title());
      }
      // Closes whichever attribute is open. With the title "t" the line above has ended alt and
      // begun title, giving alt="a" title="t"; without one this quote ends alt.
      cx.write('"');
      cx.write_raw(*attrs);
      cx.write(" />");
      return Handling::Html;
    }

    case NodeKind::Alert: {
      auto flags = vocab::admonition_flags(n);
      // An alert that can't collapse keeps the standard markup, so the states left are open and
      // closed, and only open is marked, by data-open.
      if (!flags || flags->state == vocab::OpenState::NotCollapsible) return Handling::Standard;
      const auto kind = static_cast<std::size_t>(n->alert.type);
      cx.open_line();
      if (!entering) {
        cx.write("</qnv-details>");
        cx.end_line();
        return Handling::Html;
      }
      cx.write("<qnv-details class=\"markdown-alert ");
      cx.write(kAlertClass[kind]);
      cx.write('"');
      cx.sourcepos(n);
      if (flags->state == vocab::OpenState::Open) cx.write(" data-open");
      cx.write('>');
      cx.end_line();
      cx.write("<qnv-summary class=\"markdown-alert-title\">");
      // The flag decides, not the text: a title given as empty is written empty and does not bring
      // back the default one.
      if (n->alert.has_title)
        cx.escape(n->alert.title);
      else
        cx.write(kAlertTitle[kind]);
      cx.write("</qnv-summary>");
      cx.end_line();
      return Handling::Html;
    }

    case NodeKind::NamedContainer: {
      // The rules are tried in turn and the first match writes the container: layout, annotated
      // block, tab. A container none of them knows gets the standard output.
      if (auto layout = vocab::layout(n)) {
        layout_tag(cx, n, entering, *layout);
        return Handling::Html;
      }
      if (n->literal == "qnv-annotated") {
        block_tag(cx, n, entering, "qnv-annotated");
        return Handling::Html;
      }
      if (auto kind = tab_kind(n)) {
        tab_tag(cx, n, entering, *kind);
        return Handling::Html;
      }
      return Handling::Standard;
    }

    default:
      return Handling::Standard;
  }
}

}  // namespace quarnel::render::writer::preview_html
