// Where attribute lists are taken: right after an inline element, at the end of a
// heading's or table cell's text, or alone on a paragraph's last line. A list is taken
// only when its brace really stands in the source at that place, unescaped: a brace made
// by a character reference or escaped with a backslash stays text.

#include <span>
#include <vector>

#include "quarnel/util/text.hpp"
#include "quarnel/structure/attrs.hpp"

namespace quarnel::structure::attrs {
namespace {

using markdown::Node;
using markdown::NodeKind;

// Whether the literal matches its source columns byte for byte: 4 bytes from column 5 must end at
// column 8. Only then can an offset in the literal be added to the start column; an escape, for
// instance, takes more columns than it leaves bytes.
bool exact(const Node* n) {
  return n->pos.start_column != 0 && n->pos.start_line == n->pos.end_line &&
         static_cast<std::uint64_t>(n->pos.start_column) + n->literal.size() ==
             static_cast<std::uint64_t>(n->pos.end_column) + 1;
}

// The source holds an unescaped "{" at this line and column.
bool brace_at(std::span<const std::string_view> lines, std::int64_t line, std::int64_t column) {
  // Lines and columns count from 1 and columns are bytes, so everything out of range is turned
  // away before the index is formed.
  if (line < 1 || static_cast<std::size_t>(line) > lines.size() || column < 1) return false;
  std::string_view l = lines[static_cast<std::size_t>(line - 1)];
  if (static_cast<std::size_t>(column) > l.size() ||
      l[static_cast<std::size_t>(column - 1)] != '{') {
    return false;
  }
  std::size_t backslashes = 0;
  for (std::size_t i = static_cast<std::size_t>(column - 1); i > 0 && l[i - 1] == '\\'; --i) {
    ++backslashes;
  }
  // Backslashes pair up: in `\\{` the two make one backslash and the brace is free, in `\{` it is
  // escaped.
  return backslashes % 2 == 0;
}

bool after_inline(NodeKind k) {
  switch (k) {
    case NodeKind::Code:
    case NodeKind::Emphasis:
    case NodeKind::Strong:
    case NodeKind::Strikethrough:
    case NodeKind::Link:
    case NodeKind::Image:
      return true;
    default:
      return false;
  }
}

// The list must start the text directly after the element; with a blank between them, list_at()
// finds no brace and the text stays.
void after_element(markdown::Arena& arena, Node* n, std::span<const std::string_view> lines,
                   std::vector<dialect::Problem>& problems) {
  Node* s = n->next;
  if (s == nullptr || s->kind != NodeKind::Text) return;
  auto list = list_at(s->literal);
  if (!list) return;
  if (s->pos.start_column == 0 || !brace_at(lines, s->pos.start_line, s->pos.start_column)) return;
  // Taken before the literal is shortened, because exact() compares its size with the columns.
  const bool is_exact = exact(s);
  markdown::SourcePos pos = s->pos;
  // The closing brace is included: a list of length 7 at column 9 ends at column 15.
  if (is_exact) pos.end_column = static_cast<std::uint32_t>(s->pos.start_column + list->length - 1);
  const bool keeps = n->kind == NodeKind::Link || n->kind == NodeKind::Image;
  // Code spans and emphasis go through this too: their list is removed from the text and reported,
  // but not attached.
  Attrs a = read(list->content, keeps ? Keep::Yes : Keep::No, pos, problems);
  s->literal = std::string_view(s->literal).substr(list->length);
  if (is_exact) s->pos.start_column += static_cast<std::uint32_t>(list->length);
  if (s->literal.empty()) markdown::detach(s);
  if (keeps) attach(arena, n, a, pos);
}

void at_text_end(markdown::Arena& arena, Node* n, std::span<const std::string_view> lines,
                 std::vector<dialect::Problem>& problems) {
  Node* l = n->last;
  if (l == nullptr || l->kind != NodeKind::Text) return;
  std::string_view t = l->literal;
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  std::size_t brace = t.rfind('{');
  if (brace == std::string_view::npos) return;
  auto list = list_at(t.substr(brace));
  // Nothing but blanks may follow the list, so "Title {#a} more" keeps its braces.
  if (!list || list->length != t.size() - brace) return;
  std::size_t kept_end = brace;
  while (kept_end > 0 && t[kept_end - 1] == ' ') --kept_end;
  // At least one blank must stand before the brace. "Name{#x}" therefore stays text, and so does a
  // list at the very start of the node.
  if (kept_end == brace) return;
  std::string_view kept = t.substr(0, kept_end);
  // Counted back from the end, so escapes earlier in the text do not shift it. "Title {#a}" in
  // columns 3 to 12 has a list of 4 bytes, and 12 + 1 - 4 gives column 9 for the brace.
  std::int64_t column = static_cast<std::int64_t>(l->pos.end_column) + 1 -
                        static_cast<std::int64_t>(t.size() - brace);
  if (!brace_at(lines, l->pos.end_line, column)) return;
  const bool is_exact = exact(l);
  markdown::SourcePos read_pos = l->pos;
  markdown::SourcePos marker_pos = l->pos;
  // Problems point at the brace itself, while the position kept with the attributes also covers
  // the blanks before it, which leave the text as well.
  if (is_exact) {
    read_pos.start_column = static_cast<std::uint32_t>(l->pos.start_column + brace);
    marker_pos.start_column = static_cast<std::uint32_t>(l->pos.start_column + kept.size());
  }
  const bool keeps = n->kind == NodeKind::Heading;
  Attrs a = read(list->content, keeps ? Keep::Yes : Keep::No, read_pos, problems);
  l->literal = kept;
  if (is_exact && !kept.empty()) {
    l->pos.end_column = static_cast<std::uint32_t>(l->pos.start_column + kept.size() - 1);
  }
  // Happens when the node held only blanks before the list, as after a link that ends a heading.
  if (kept.empty()) markdown::detach(l);
  if (keeps) attach(arena, n, a, marker_pos);
}

void paragraph_line(markdown::Arena& arena, Node* n, std::span<const std::string_view> lines,
                    std::vector<dialect::Problem>& problems) {
  Node* l = n->last;
  // A soft break must come before the text, so a paragraph that consists of nothing but a list
  // keeps it as text.
  if (l == nullptr || l->kind != NodeKind::Text || l->prev == nullptr ||
      l->prev->kind != NodeKind::SoftBreak) {
    return;
  }
  std::string_view t = l->literal;
  std::size_t lead = 0;
  while (lead < t.size() && t[lead] == ' ') ++lead;
  t.remove_prefix(lead);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  auto list = list_at(t);
  if (!list || list->length != t.size()) return;
  if (l->pos.start_column == 0 ||
      !brace_at(lines, l->pos.start_line, static_cast<std::int64_t>(l->pos.start_column + lead))) {
    return;
  }
  markdown::SourcePos read_pos = l->pos;
  if (exact(l)) read_pos.start_column += static_cast<std::uint32_t>(lead);
  Attrs a = read(list->content, Keep::Yes, read_pos, problems);
  const markdown::SourcePos marker_pos = l->pos;
  // The break goes along with the list, or the paragraph would end in an empty line. It is
  // detached first, while l->prev still names it.
  markdown::detach(l->prev);
  markdown::detach(l);
  attach(arena, n, a, marker_pos);
}

}  // namespace

void place_lists(markdown::Arena& arena, Node* root, std::string_view text,
                 std::vector<dialect::Problem>& problems) {
  // The vector of lines is a temporary that lives until the inner call returns, which is as long
  // as the span is used.
  place_lists(arena, root, std::span<const std::string_view>(util::text::source_lines(text)),
              problems);
}

void place_lists(markdown::Arena& arena, Node* root, std::span<const std::string_view> lines,
                 std::vector<dialect::Problem>& problems) {
  // The tree is walked as it changes: a list taken detaches only text and line breaks next
  // to or inside the node at hand, never that node, and those would have nothing to take.
  for (Node* n = root; n != nullptr; n = markdown::next_preorder(root, n)) {
    // Parents come before their children, so in "# [a](b) {#x}" the heading takes the list. In "#
    // [a](b){#x}" the heading refuses it for want of a blank, and the link takes it when the walk
    // gets there.
    if (after_inline(n->kind)) {
      after_element(arena, n, lines, problems);
    } else if (n->kind == NodeKind::Heading || n->kind == NodeKind::TableCell) {
      at_text_end(arena, n, lines, problems);
    } else if (n->kind == NodeKind::Paragraph) {
      paragraph_line(arena, n, lines, problems);
    }
  }
}

}  // namespace quarnel::structure::attrs
