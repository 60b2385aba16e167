/*
 * Collects the text of a node's subtree, cuts one text node into sibling pieces, and checks
 * whether part of a node's text stands unescaped in the source lines. Splitting and checking rest
 * on one rule: a one-line node whose column span equals its byte length is taken as written
 * literally, so byte offsets map straight to columns.
 */
#include "quarnel/markdown/tree_text.hpp"

#include <algorithm>
#include <cstring>

namespace quarnel::markdown {

using markdown::Node;
using markdown::NodeKind;

// Breaks add nothing here, so "a", a soft break and "b" give "ab"; heading_text puts a space there
// instead. A null node gives an empty string.
std::string plain_text(const Node* node) {
  std::string out;
  const Node* n = node;
  while (n) {
    if (n->kind == NodeKind::Text || n->kind == NodeKind::Code) out += n->literal;
    n = markdown::next_preorder(node, const_cast<Node*>(n));
  }
  return out;
}

void heading_text_walk(const Node* node, std::string& out) {
  // Pre-order over the subtree, not entering images and footnote references.
  const Node* n = node->first;
  while (n) {
    bool enter = false;
    switch (n->kind) {
      case NodeKind::Text:
      case NodeKind::Code:
        out += n->literal;
        break;
      case NodeKind::SoftBreak:
      case NodeKind::LineBreak:
        out += ' ';
        break;
      case NodeKind::Image:
      case NodeKind::FootnoteReference:
        break;
      default:
        enter = n->first != nullptr;
        break;
    }
    if (enter) {
      n = n->first;
      continue;
    }
    while (n != node && !n->next) n = n->parent;
    // The climb ends at the starting node, so its own siblings are never read.
    if (n == node) break;
    n = n->next;
  }
}

std::string heading_text(const Node* heading) {
  std::string out;
  heading_text_walk(heading, out);
  return out;
}

namespace {
// Every member of a node's data union starts at its address.
constexpr std::size_t kDataSize =
    std::max({sizeof(markdown::ListData), sizeof(markdown::CodeData), sizeof(markdown::HeadingData),
              sizeof(markdown::TableData), sizeof(markdown::LinkData),
              sizeof(markdown::FootnoteDefinitionData), sizeof(markdown::FootnoteReferenceData),
              sizeof(markdown::AlertData), sizeof(markdown::MathData)});

// Copies only the value: tree links and position stay, and attributes are replaced only when the
// new value has some.
void take_value(Node* n, const Node& v) {
  n->kind = v.kind;
  n->small = v.small;
  n->literal = v.literal;
  if (v.attrs) n->attrs = v.attrs;
  std::memcpy(static_cast<void*>(&n->list), static_cast<const void*>(&v.list), kDataSize);
}
}  // namespace

// The first piece reuses the node itself, so its place among its siblings holds; the rest follow
// it in order.
void split_text(markdown::Arena& arena, Node* node, std::span<const Piece> pieces) {
  if (pieces.empty()) return;
  markdown::SourcePos p = node->pos;
  // Must be worked out before the loop, which overwrites the node's kind and literal. Five bytes
  // in columns 3 to 7 pass, as 3 + 5 == 7 + 1.
  bool literal = node->kind == NodeKind::Text && p.start_column != 0 &&
                 p.start_line == p.end_line &&
                 p.start_column + node->literal.size() == std::size_t(p.end_column) + 1;
  auto pos_of = [&](const Piece& piece) {
    if (!literal) return p;
    // Piece ends are exclusive, columns inclusive: bytes 1 to 3 of a node at column 3 get columns
    // 4 to 5.
    return markdown::SourcePos{p.start_line,
                               static_cast<std::uint32_t>(p.start_column + piece.start), p.end_line,
                               static_cast<std::uint32_t>(p.start_column + piece.end - 1)};
  };
  Node* prev = node;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    Node* n = i == 0 ? node : arena.make(pieces[i].value.kind);
    take_value(n, pieces[i].value);
    n->pos = pos_of(pieces[i]);
    if (i > 0) {
      markdown::insert_after(prev, n);
      prev = n;
    }
  }
}

namespace {
bool char_boundary(std::string_view line, std::size_t i) {
  return i >= line.size() || (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
}

// An odd count means the character at i is escaped; an even count is backslashes escaping each
// other.
std::size_t backslashes_before(std::string_view line, std::size_t i) {
  std::size_t n = 0;
  while (i > n && line[i - 1 - n] == '\\') ++n;
  return n;
}
}  // namespace

bool written_at(std::span<const std::string_view> lines, const markdown::SourcePos& pos,
                std::string_view text, std::size_t start, std::size_t end) {
  if (start > end || end > text.size()) return false;
  std::string_view run = text.substr(start, end - start);
  // Fast path: a literally written node on one line.
  if (pos.start_line == pos.end_line && pos.start_line != 0 && pos.start_column != 0 &&
      pos.start_column + text.size() == std::size_t(pos.end_column) + 1 &&
      pos.start_line <= lines.size()) {
    std::string_view line = lines[pos.start_line - 1];
    // Start column 3 and offset 2 give column 5, index 4 in the line.
    std::size_t c = pos.start_column + start;  // column, from 1
    std::size_t i = c - 1;
    if (char_boundary(line, i) && i + run.size() <= line.size() &&
        line.substr(i, run.size()) == run) {
      if (c == 1) return true;
      return backslashes_before(line, i) % 2 == 0;
    }
  }
  // Search the lines of the position.
  for (std::size_t ln = pos.start_line; ln <= pos.end_line; ++ln) {
    if (ln == 0 || ln > lines.size()) continue;
    std::string_view line = lines[ln - 1];
    std::size_t a = 0, b = line.size();
    // Columns count from 1 and the end is inclusive, so only the start loses one to form the
    // half-open range [a, b).
    if (ln == pos.start_line) a = pos.start_column == 0 ? 0 : pos.start_column - 1;
    if (ln == pos.end_line) b = std::min<std::size_t>(b, pos.end_column);
    if (a > b || a > line.size() || !char_boundary(line, a) || !char_boundary(line, b)) continue;
    std::string_view region = line.substr(a, b - a);
    for (std::size_t f = region.find(run); f != std::string_view::npos;
         f = region.find(run, f + 1)) {
      // Counted in the whole line, so a backslash just before the region still escapes its first
      // byte.
      if (backslashes_before(line, a + f) % 2 == 0) return true;
      if (run.empty()) break;
    }
  }
  return false;
}

}  // namespace quarnel::markdown
