// Raw HTML blocks that swallowed a marker. A raw HTML block of CommonMark types 6 and 7
// runs to the next blank line, so a div opening tag without the attribute, directly
// followed by an opener, takes the marker and the Markdown after it as raw text. Such
// blocks are cut at their markers and the lines between parsed as Markdown.

#include <algorithm>
#include <cstdint>
#include <set>

#include "quarnel/util/text.hpp"
#include "quarnel/mdhtml/mdhtml.hpp"
#include "text.hpp"

namespace quarnel::mdhtml {

using markdown::Node;
using markdown::NodeKind;

// The text alone isn't enough: line must be a document line the map knows, so a marker typed in
// the source is not taken for one.
bool marker_line(std::string_view text, std::size_t line, const MarkerMap& markers) {
  std::string_view t = util::text::trim(text, util::text::Space::White);
  if (t != kStartMarker && t != kEndMarker) return false;
  return !markers.empty() && markers.contains(line);
}

namespace {

// A fence of three or more backticks or tildes after at most three spaces: its character.
char fence_char(std::string_view body) {
  std::size_t p = 0;
  while (p < body.size() && p < 4 && body[p] == ' ') ++p;
  if (p > 3 || p >= body.size() || (body[p] != '`' && body[p] != '~')) return 0;
  std::size_t q = p;
  while (q < body.size() && body[q] == body[p]) ++q;
  return q - p >= 3 ? body[p] : 0;
}

// Walks the lines of `text` outside fences: f(index, body) for each.
template <class F>
void outside_fences(std::span<const std::string_view> lines, F&& f) {
  char fence = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view body = split_ending(lines[i]).first;
    char c = fence_char(body);
    if (fence != 0) {
      // Only the character is compared: tildes inside a backtick fence don't end it, and an
      // unclosed fence hides the rest of the text.
      if (c == fence) fence = 0;
      continue;
    }
    if (c != 0) {
      fence = c;
      continue;
    }
    f(i, body);
  }
}

// The label of "[label]:" at the start of a line: no "^" first, no brackets inside.
std::optional<std::string_view> definition_label(std::string_view body) {
  std::size_t p = 0;
  while (p < body.size() && p < 4 && body[p] == ' ') ++p;
  if (p > 3 || p >= body.size() || body[p] != '[') return std::nullopt;
  if (p + 1 < body.size() && body[p + 1] == '^') return std::nullopt;
  std::size_t close = body.find("]:", p + 1);
  if (close == std::string_view::npos || close == p + 1) return std::nullopt;
  std::string_view label = body.substr(p + 1, close - p - 1);
  if (label.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  return label;
}

// Collects definition lines by normalised label. Definitions that share a label pile up in one
// entry in document order, and a following line that starts with a quote or parenthesis comes
// along, as it may hold the title.
LinkDefinitions link_definitions(std::span<const std::string_view> lines) {
  LinkDefinitions defs;
  outside_fences(lines, [&](std::size_t i, std::string_view body) {
    auto label = definition_label(body);
    if (!label) return;
    std::string& entry = defs[normalized(*label)];
    entry += body;
    entry += '\n';
    if (i + 1 < lines.size()) {
      std::string_view next = split_ending(lines[i + 1]).first;
      std::string_view t = util::text::trim_start(next, util::text::Space::White);
      if (!t.empty() && (t[0] == '"' || t[0] == '\'' || t[0] == '(')) {
        entry += next;
        entry += '\n';
      }
    }
  });
  return defs;
}

// "[^label]" not followed by ":" in a fragment: the footnotes it refers to.
void footnote_references(std::string_view text, std::set<std::string>& labels) {
  for (std::size_t at = text.find("[^"); at != std::string_view::npos;
       at = text.find("[^", at + 1)) {
    std::size_t p = at + 2, q = p;
    while (q < text.size() && text[q] != '[' && text[q] != '\n' && text[q] != ']') ++q;
    if (q == p || q >= text.size() || text[q] != ']') continue;
    if (q + 1 < text.size() && text[q + 1] == ':') continue;
    labels.insert(normalized(text.substr(p, q - p)));
  }
}

// Column of the last byte of a stretch: start 3 and length 5 give 7. An empty stretch ends one
// before its start; the sum is signed so that it can't wrap below zero.
std::uint32_t column_at(std::uint32_t start_column, std::size_t length) {
  if (start_column == 0 && length == 0) return 0;
  std::int64_t c = static_cast<std::int64_t>(start_column) + static_cast<std::int64_t>(length) - 1;
  return c < 0 ? 0 : static_cast<std::uint32_t>(c);
}

void shift(Node* doc, std::int64_t lines, std::int64_t columns) {
  auto move = [](std::uint32_t& v, std::int64_t by) {
    if (v == 0) return;
    std::int64_t n = static_cast<std::int64_t>(v) + by;
    v = n < 1 ? 1 : static_cast<std::uint32_t>(n);
  };
  for (Node* n = doc->first ? doc->first : nullptr; n; n = markdown::next_preorder(doc, n)) {
    move(n->pos.start_line, lines);
    move(n->pos.end_line, lines);
    move(n->pos.start_column, columns);
    move(n->pos.end_column, columns);
  }
}

bool is_swallowing(const Node* n) {
  return n->kind == NodeKind::HtmlBlock && (n->html_block_type() == 6 || n->html_block_type() == 7);
}

// The first line index k >= 1 of a raw HTML block that is a marker, or 0.
std::size_t first_marker(std::span<const std::string_view> lines, const Node* block,
                         const MarkerMap& markers) {
  for (std::size_t k = 1; k < lines.size(); ++k)
    if (marker_line(lines[k], block->pos.start_line + k, markers)) return k;
  return 0;
}

bool swallowed_marker(const Node* block, const MarkerMap& markers) {
  std::string_view lit = block->literal;
  if (lit.find("<!--qnv-md") == std::string_view::npos) return false;
  std::vector<std::string_view> lines = util::text::lines_with_endings(lit);
  return first_marker(lines, block, markers) != 0;
}

void collect_swallowing(Node* root, const MarkerMap& markers, std::vector<Node*>& out) {
  for (Node* n = root; n; n = markdown::next_preorder(root, n))
    if (is_swallowing(n) && swallowed_marker(n, markers)) out.push_back(n);
}

struct Splitter {
  markdown::Arena& arena;
  const MarkerMap& markers;
  const markdown::Options& options;
  const LinkDefinitions& definitions;
  std::set<std::string>& referenced;
  // Blocks still to be split. split appends to it, so nested finds are handled by the caller's
  // loop and not by recursion.
  std::vector<Node*>& work;

  // Shortens the block to the lines before its first marker and puts the rest after it as
  // siblings: a node for a marker, parsed nodes for the lines between. Of the lines div, marker,
  // text, marker, the block keeps the first and is followed by a marker, a paragraph and a marker.
  void split(Node* block) {
    std::string_view lit = block->literal;
    std::vector<std::string_view> lines = util::text::lines_with_endings(lit);
    std::size_t m = first_marker(lines, block, markers);
    if (m == 0) return;
    const std::uint32_t line0 = block->pos.start_line;
    const std::uint32_t col0 = block->pos.start_column;
    // Works because the lines are views into lit, so the pointer distance is the byte offset.
    auto offset = [&](std::size_t k) {
      return static_cast<std::size_t>(lines[k].data() - lit.data());
    };
    block->literal = lit.substr(0, offset(m));
    block->pos.end_line = static_cast<std::uint32_t>(line0 + m - 1);
    block->pos.end_column = column_at(col0, split_ending(lines[m - 1]).first.size());

    Node* current = block;
    for (std::size_t k = m; k < lines.size();) {
      std::uint32_t doc_line = static_cast<std::uint32_t>(line0 + k);
      if (marker_line(lines[k], doc_line, markers)) {
        std::size_t len = split_ending(lines[k]).first.size();
        Node* marker =
            arena.make(NodeKind::HtmlBlock, {doc_line, col0, doc_line, column_at(col0, len)});
        marker->small = 2;
        marker->literal = lines[k];
        markdown::insert_after(current, marker);
        current = marker;
        ++k;
        continue;
      }
      std::size_t r = k;
      while (r < lines.size() && !marker_line(lines[r], line0 + r, markers)) ++r;
      std::size_t end = r < lines.size() ? offset(r) : lit.size();
      std::string_view fragment = lit.substr(offset(k), end - offset(k));
      // The fragment is parsed on its own and can't reach footnotes defined elsewhere in the text;
      // the labels are noted so that split_swallowed can place the definitions.
      footnote_references(fragment, referenced);
      Node* doc = parse_fragment(arena, fragment, options, definitions);
      // Has to come before collect_swallowing, which looks markers up by document line.
      shift(doc, static_cast<std::int64_t>(doc_line) - 1, static_cast<std::int64_t>(col0) - 1);
      while (Node* b = doc->first) {
        markdown::insert_after(current, b);
        current = b;
        // A marker behind a quote or list prefix doesn't count as a marker line of this block, but
        // it can in the literal of a block nested inside the quote or list; such blocks are
        // queued.
        collect_swallowing(b, markers, work);
      }
      k = r;
    }
  }
};

}  // namespace

std::vector<FootnoteDefinition> footnote_definitions(std::string_view text) {
  std::vector<std::string_view> lines = util::text::lines_with_endings(text);
  // Starts of definitions, outside fences.
  std::vector<std::pair<std::size_t, std::string>> starts;
  outside_fences(lines, [&](std::size_t i, std::string_view body) {
    if (auto label = footnote_definition_label(body)) starts.emplace_back(i, std::move(*label));
  });
  std::vector<FootnoteDefinition> out;
  for (std::size_t s = 0; s < starts.size(); ++s) {
    std::size_t first = starts[s].first;
    std::size_t limit = s + 1 < starts.size() ? starts[s + 1].first : lines.size();
    std::size_t last = first;  // the last line that belongs to it
    for (std::size_t k = first + 1; k < limit; ++k) {
      std::string_view body = split_ending(lines[k]).first;
      if (!blank(body)) {
        last = k;
        continue;
      }
      // A run of blank lines belongs to the definition only if the next line is indented by four
      // spaces or a tab. With the lines "[^n]: a", blank, "    b", blank, "c", last moves to 2 and
      // stays there, as c is not indented.
      std::size_t next = k;
      while (next < limit && blank(split_ending(lines[next]).first)) ++next;
      if (next == limit) break;
      std::string_view after = split_ending(lines[next]).first;
      if (!after.starts_with("    ") && !after.starts_with('\t')) break;
      last = next;
      k = next;
    }
    FootnoteDefinition d{std::move(starts[s].second), first + 1, {}};
    // The label line is included, so the text parses as a definition again; line endings become
    // plain newlines.
    for (std::size_t k = first; k <= last; ++k) {
      d.text += split_ending(lines[k]).first;
      d.text += '\n';
    }
    out.push_back(std::move(d));
  }
  return out;
}

// Splits the blocks first, then brings in the footnotes the fragments refer to. The order matters:
// splitting fills referenced, and the gaps between top-level blocks are read from the tree after
// it. Without a swallowed marker the tree is left as it was.
void split_swallowed(markdown::Arena& arena, Node* root, const MarkerMap& markers,
                     std::string_view text, const markdown::Options& options) {
  if (!root || markers.empty()) return;
  std::vector<Node*> work;
  collect_swallowing(root, markers, work);
  if (work.empty()) return;

  std::vector<std::string_view> lines = util::text::lines_with_endings(text);
  const LinkDefinitions definitions = link_definitions(lines);
  std::set<std::string> referenced;
  Splitter splitter{arena, markers, options, definitions, referenced, work};
  // The size is read again on each pass and entries are fetched by index, as split may grow work
  // and move its storage.
  for (std::size_t i = 0; i < work.size(); ++i) splitter.split(work[i]);
  if (referenced.empty()) return;

  // Footnotes referred to from fragments. The parser keeps a definition nobody refers to
  // in place, where it shows nothing; such a one is taken out so that its text shows.
  std::set<std::string> defined;
  std::vector<Node*> unreferenced;
  for (Node* n = root; n; n = markdown::next_preorder(root, n)) {
    if (n->kind != NodeKind::FootnoteDefinition) continue;
    std::string label = normalized(n->footnote_def.label);
    // Only an unreferenced definition at the top level is taken out; others count as defined, so
    // the loop below doesn't parse them a second time.
    if (n->footnote_def.references == 0 && n->parent == root && referenced.contains(label))
      unreferenced.push_back(n);
    else
      defined.insert(std::move(label));
  }
  // Detached after the walk, since next_preorder needs the links of the node it stands on.
  for (Node* n : unreferenced) markdown::detach(n);

  struct Range {
    std::uint32_t start, end;
  };
  // Line spans of the top-level blocks after splitting and detaching, so a detached definition now
  // lies in a gap. Blocks and definitions are both taken in line order, so range and before only
  // move forward.
  std::vector<Range> ranges;
  for (Node* b = root->first; b; b = b->next)
    ranges.push_back({b->pos.start_line, std::max(b->pos.start_line, b->pos.end_line)});
  std::size_t range = 0;
  Node* before = root->first;  // the first top-level block starting after the definition
  static const LinkDefinitions kNoDefinitions;
  for (const FootnoteDefinition& d : footnote_definitions(text)) {
    if (!referenced.contains(d.label) || defined.contains(d.label)) continue;
    while (range < ranges.size() && ranges[range].end < d.line) ++range;
    if (range < ranges.size() && ranges[range].start <= d.line) continue;  // inside a block
    while (before && before->pos.start_line <= d.line) before = before->next;
    // A definition runs on over every non-blank line; lines the tree already shows as
    // blocks of their own stay theirs, or they would show twice.
    std::string_view own = d.text;
    if (before) {
      std::size_t keep = before->pos.start_line - d.line;
      std::size_t at = 0;
      for (std::size_t k = 0; k < keep && at < own.size(); ++k) {
        std::size_t nl = own.find('\n', at);
        at = nl == std::string_view::npos ? own.size() : nl + 1;
      }
      own = own.substr(0, at);
    }
    Node* doc = parse_fragment(arena, own, options, kNoDefinitions);
    shift(doc, static_cast<std::int64_t>(d.line) - 1, 0);
    while (Node* b = doc->first) {
      if (before)
        markdown::insert_before(before, b);
      else
        markdown::append_child(root, b);
    }
  }
}

}  // namespace quarnel::mdhtml
