// The assembly: regions become containers, innermost first; what could not be paired
// shows as the tag the author wrote.

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "quarnel/mdhtml/mdhtml.hpp"
#include "quarnel/util/text.hpp"
#include "text.hpp"

namespace quarnel::mdhtml {

using markdown::Node;
using markdown::NodeKind;

namespace {

// Both kinds of failure, a region split across blocks and an opener left unclosed, report under
// this one code.
constexpr std::string_view kCode = "unclosed-markdown-html";

// "div" of "<div markdown>", as written.
std::string_view tag_name(std::string_view opener) {
  std::string_view s = util::text::trim_start(opener, util::text::Space::White);
  while (!s.empty() && s.front() == '<') s.remove_prefix(1);
  std::size_t n = 0;
  while (n < s.size() && ((s[n] >= 'a' && s[n] <= 'z') || (s[n] >= 'A' && s[n] <= 'Z') ||
                          (s[n] >= '0' && s[n] <= '9')))
    ++n;
  // Letter case is kept, so the message about "<DIV markdown>" asks for "</DIV>".
  return s.substr(0, n);
}

// The message names both lines of the region, while line, column and tag belong to the one
// stranded marker where the problem is shown.
structure::dialect::Problem split_problem(const Region& r, std::size_t line, std::size_t column,
                                          std::string_view tag) {
  std::string message = util::text::quoted(r.opener);
  message += " (line ";
  message += std::to_string(r.open_line);
  message += ") and its closing tag (line ";
  message += std::to_string(r.close_line);
  message +=
      ") end up in different blocks (one inside a list, quote, tab or raw HTML block); both "
      "show as text";
  return {std::move(message), std::string(kCode), line, column, characters(tag)};
}

// Columns are inclusive: 5 bytes starting at column 3 end at 3 + 5 - 1 = 7. The sum is signed, so
// an empty text at column 1 gives 0 and a negative result is clamped, not wrapped.
std::uint32_t end_column(std::uint32_t start, std::size_t bytes) {
  if (start == 0 && bytes == 0) return 0;
  std::int64_t c = static_cast<std::int64_t>(start) + static_cast<std::int64_t>(bytes) - 1;
  return c < 0 ? 0 : static_cast<std::uint32_t>(c);
}

// Where a marker node ends. An HTML block that closes on the line that opened it is given
// the end of the line before (as CommonMark's reference parser reports it), so a marker's
// end is taken from its one line when its own does not fit.
markdown::SourcePos marker_end(const Node* n) {
  // Works on a copy; the node keeps the position the parser gave it.
  markdown::SourcePos p = n->pos;
  if (p.end_line == p.start_line && p.end_column >= p.start_column) return p;
  std::string_view body =
      util::text::trim_start(split_ending(n->literal.view()).first, util::text::Space::White);
  p.end_line = p.start_line;
  p.end_column = end_column(p.start_column, body.size());
  return p;
}

bool holds_marker(std::string_view s) {
  return s.find(kStartMarker) != std::string_view::npos ||
         s.find(kEndMarker) != std::string_view::npos;
}

// Tags that landed in code or in a raw-text block show as written.
void restore_in_code(markdown::Arena& arena, Node* root, const MarkerMap& markers) {
  for (Node* n = root; n; n = markdown::next_preorder(root, n)) {
    if (n->kind != NodeKind::CodeBlock && n->kind != NodeKind::HtmlBlock) continue;
    std::string_view lit = n->literal;
    if (!holds_marker(lit)) continue;
    std::string_view whole = util::text::trim(lit, util::text::Space::White);
    if (whole == kStartMarker || whole == kEndMarker) continue;
    const std::size_t first =
        n->pos.start_line + (n->kind == NodeKind::CodeBlock && n->code.fenced ? 1 : 0);
    std::string out;
    out.reserve(lit.size());
    bool changed = false;
    std::size_t k = 0;
    for (std::string_view rest = lit; !rest.empty(); ++k) {
      std::size_t nl = rest.find('\n');
      std::size_t len = nl == std::string_view::npos ? rest.size() : nl + 1;
      std::string_view line = rest.substr(0, len);
      rest.remove_prefix(len);
      auto [body, ending] = split_ending(line);
      // The marker is looked for at the end of the line, so whatever stands before it survives: "
      // <!--qnv-md-->" on a line whose tag is "<div markdown>" becomes "  <div markdown>". White
      // space after the marker is dropped, the line ending is kept.
      std::string_view kept = util::text::trim_end(body, util::text::Space::White);
      std::string_view marker = kept.ends_with(kStartMarker) ? kStartMarker
                                : kept.ends_with(kEndMarker) ? kEndMarker
                                                             : std::string_view{};
      // The line number decides, not the text alone: a marker comment that the author typed on a
      // line outside the map is copied through unchanged.
      auto tag = marker.empty() ? markers.end() : markers.find(first + k);
      if (tag == markers.end()) {
        out += line;
        continue;
      }
      out += kept.substr(0, kept.size() - marker.size());
      out += tag->second;
      out += ending;
      changed = true;
    }
    // The buffer dies with this iteration, so the literal has to refer to the arena's text.
    if (changed) n->literal = arena.intern(out);
  }
}

}  // namespace

structure::dialect::Problem unclosed_problem(const Unclosed& u) {
  std::string message = util::text::quoted(u.opener);
  message += " has no closing </";
  message += tag_name(u.opener);
  message +=
      "> alone on a later line; the tag shows as text and what follows renders as ordinary "
      "Markdown";
  return {std::move(message), std::string(kCode), u.line, 1, characters(u.opener)};
}

// The values are views into the strings of `found`, which must outlive the map and stay unmodified
// while it is used. Should two entries name the same line, emplace keeps the first.
MarkerMap marker_map(const Found& found) {
  MarkerMap map;
  map.reserve(found.regions.size() * 2 + found.unclosed.size());
  for (const Region& r : found.regions) {
    map.emplace(r.open_line, r.opener);
    map.emplace(r.close_line, r.closer);
  }
  for (const Unclosed& u : found.unclosed) map.emplace(u.line, u.opener);
  return map;
}

void build(markdown::Arena& arena, Node* root, std::span<const Region> regions,
           std::span<const Unclosed> unclosed, const MarkerMap& markers,
           std::vector<structure::dialect::Problem>& problems) {
  if (!root) return;
  // Marker nodes by document line. Pairing takes entries out, so what is left after the region
  // loop is exactly the stranded set.
  std::unordered_map<std::size_t, Node*> at_line;
  for (Node* n = root; n; n = markdown::next_preorder(root, n))
    if (n->kind == NodeKind::HtmlBlock && marker_line(n->literal, n->pos.start_line, markers))
      at_line.emplace(n->pos.start_line, n);

  std::vector<std::size_t> order(regions.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Deeper regions go first: by the time an outer region is wrapped, an inner one is already a
  // single container that moves along as one child. Regions of depth 0, 1, 1 are built in the
  // order 1, 2, 0 by index.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return regions[a].depth > regions[b].depth;
  });
  for (std::size_t i : order) {
    const Region& r = regions[i];
    auto s = at_line.find(r.open_line);
    auto e = at_line.find(r.close_line);
    // One marker has no node of its own, for example because it sits inside a code block. The
    // other one, if there is one, stays in the map and is handled as stranded.
    if (s == at_line.end() || e == at_line.end()) continue;
    Node* start = s->second;
    Node* end = e->second;
    // Siblings stand in document order, so the end marker follows the start marker.
    if (start->parent != end->parent || end->pos.start_line <= start->pos.start_line) continue;
    const markdown::SourcePos last = marker_end(end);
    // 17 is the length of kEndMarker, so the end column is moved from the marker to the tag the
    // author wrote: a marker ending at column 17 whose closer is "</div>" gives 17 + 6 - 17 = 6.
    std::int64_t end_col = static_cast<std::int64_t>(last.end_column) +
                           static_cast<std::int64_t>(r.closer.size()) - 17;
    Node* box = arena.make(NodeKind::NamedContainer,
                           {start->pos.start_line, start->pos.start_column, last.end_line,
                            end_col < 0 ? 0 : static_cast<std::uint32_t>(end_col)});
    // container_name returns string literals, so this view needs no interning.
    box->literal = container_name(r.layout);
    // The box takes the start marker's place, then the loop moves each sibling up to the end
    // marker into it. The loop relies on append_child unlinking the node from its old place, and
    // on the parent and order check above: without that, it would never meet `end`.
    markdown::insert_before(start, box);
    while (start->next != end) markdown::append_child(box, start->next);
    markdown::detach(start);
    markdown::detach(end);
    // Erasing one entry of an unordered_map leaves iterators to other entries valid, so `e` can
    // still be used. The two differ, since the end marker is on a later line.
    at_line.erase(s);
    at_line.erase(e);
  }

  // Markers left over: each shows as the tag written there.
  std::vector<Node*> stranded;
  for (auto& [line, node] : at_line) stranded.push_back(node);
  // The map yields its nodes in no fixed order; sorting by line makes the problems come out in
  // document order.
  std::sort(stranded.begin(), stranded.end(),
            [](const Node* a, const Node* b) { return a->pos.start_line < b->pos.start_line; });
  std::unordered_set<std::size_t> unclosed_lines;
  for (const Unclosed& u : unclosed) unclosed_lines.insert(u.line);
  std::unordered_map<std::size_t, std::size_t> region_of;  // marker line -> first region
  for (std::size_t i = 0; i < regions.size(); ++i) {
    region_of.emplace(regions[i].open_line, i);
    region_of.emplace(regions[i].close_line, i);
  }
  // Both markers of a split region can be stranded. The flag makes the pair yield one problem, at
  // the earlier of the two lines.
  std::vector<bool> reported(regions.size(), false);
  for (Node* n : stranded) {
    const std::size_t line = n->pos.start_line;
    auto tag = markers.find(line);
    std::string_view text = tag == markers.end() ? std::string_view{} : tag->second;
    // Lines of unclosed openers get no split problem, as unclosed_problem has the wording for
    // those; their tag is still shown as text below.
    if (!unclosed_lines.contains(line)) {
      if (auto r = region_of.find(line); r != region_of.end() && !reported[r->second]) {
        reported[r->second] = true;
        problems.push_back(split_problem(regions[r->second], line, n->pos.start_column, text));
      }
    }
    const std::uint32_t end = end_column(n->pos.start_column, text.size());
    // The node is turned into a paragraph in place, which keeps its position among its siblings.
    // The tag moves to a text child, so the node's own literal is cleared.
    n->kind = NodeKind::Paragraph;
    n->small = 0;
    n->literal = {};
    n->pos.end_line = n->pos.start_line;
    n->pos.end_column = end;
    Node* t = arena.make(NodeKind::Text,
                         {n->pos.start_line, n->pos.start_column, n->pos.start_line, end});
    t->literal = arena.intern(text);
    markdown::append_child(n, t);
  }

  // The loops above deal with blocks that are nothing but a marker; this handles markers that are
  // one line among others in a block.
  restore_in_code(arena, root, markers);
}

// layout() recognizes containers by comparing with these exact names, so both functions must
// change together. Plain leaves the switch and shares the last return.
std::string_view container_name(Layout layout) {
  switch (layout) {
    case Layout::Grid:
      return "qnv-md grid";
    case Layout::Cards:
      return "qnv-md grid cards";
    case Layout::Plain:
      break;
  }
  return "qnv-md";
}

markdown::Node directive(Layout l) {
  Node n;
  n.kind = NodeKind::NamedContainer;
  n.literal = container_name(l);
  n.code.fence_length = 0;
  n.code.fence_offset = 0;
  return n;
}

std::optional<Layout> layout(const Node* n) {
  if (!n || n->kind != NodeKind::NamedContainer) return std::nullopt;
  std::string_view name = n->literal;
  if (name == "qnv-md") return Layout::Plain;
  if (name == "qnv-md grid") return Layout::Grid;
  if (name == "qnv-md grid cards") return Layout::Cards;
  return std::nullopt;
}

}  // namespace quarnel::mdhtml
