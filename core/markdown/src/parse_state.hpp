#pragma once
// State shared by the block and inline phases of one parse.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarnel/markdown/node.hpp"
#include "quarnel/markdown/parser.hpp"

namespace quarnel::markdown::detail {

// Where a run of a leaf's content came from: content bytes from `offset` on stand at
// `column` (from 1) of source line `line`.
struct LineStart {
  std::uint32_t offset;
  std::uint32_t line;
  std::uint32_t column;
};

struct LinkRef {
  std::string_view url;
  std::string_view title;
};

// A leaf whose content still needs its inlines.
struct PendingInlines {
  Node* node;
  std::string_view content;
  const LineStart* lines;
  std::uint32_t line_count;
};

struct Shared {
  Arena& arena;
  const Options& options;
  std::unordered_map<std::string, LinkRef> refs;
  std::unordered_map<std::string, Node*> footnotes;
  std::uint32_t footnote_count = 0;
};

// Marks a leaf as waiting for its inlines: its literal holds the raw content for now, and
// the node keeps where the content's lines came from. A leaf's lines are consecutive source
// lines, so the first line number and per line the offset and column suffice; a one-line
// leaf keeps even those in the node.
struct LineOffset {
  std::uint32_t offset;
  std::uint32_t column;
};

inline void set_pending(Arena& arena, Node* n, std::string_view content, const LineStart* lines,
                        std::uint32_t count) {
  n->literal = content;
  n->pending_.line_count = count;
  n->pending_.first_line = count ? lines[0].line : 0;
  if (count == 1) {
    std::uintptr_t column = lines[0].column;
    std::memcpy(&n->pending_.lines, &column, sizeof column);
  } else {
    LineOffset* lo = arena.make_array<LineOffset>(count);
    for (std::uint32_t i = 0; i < count; ++i) lo[i] = {lines[i].offset, lines[i].column};
    n->pending_.lines = lo;
  }
}

inline bool is_waiting(const Node* n) { return n->pending_.line_count != 0; }
inline bool is_pending(const Node* n) { return is_waiting(n) && !n->literal.empty(); }

// The line table of a waiting leaf; clears the leaf's waiting state.
inline void take_pending(Node* n, std::vector<LineStart>& out) {
  out.clear();
  std::uint32_t first = n->pending_.first_line;
  std::uint32_t count = n->pending_.line_count;
  if (count == 1) {
    std::uintptr_t column;
    std::memcpy(&column, &n->pending_.lines, sizeof column);
    out.push_back({0, first, static_cast<std::uint32_t>(column)});
  } else {
    const auto* lo = static_cast<const LineOffset*>(n->pending_.lines);
    for (std::uint32_t i = 0; i < count; ++i)
      out.push_back({lo[i].offset, first + i, lo[i].column});
  }
  n->pending_.first_line = 0;
  n->pending_.lines = nullptr;
  n->pending_.line_count = 0;
}

// Inline phase: parses the content of every waiting leaf under `doc` into inline children,
// in document order.
void parse_inlines(Shared& shared, Node* doc);

// Link syntax scanners shared with the block phase (reference definitions). Each returns
// the number of bytes matched from `pos`, or 0.
std::size_t scan_link_label(std::string_view s, std::size_t pos);  // "[...]" incl. brackets
// Destination: sets `dest` to the raw (still escaped) destination text.
std::size_t scan_link_destination(std::string_view s, std::size_t pos, std::string_view& dest);
// Title in "..." '...' or (...); `title` without the delimiters.
std::size_t scan_link_title(std::string_view s, std::size_t pos, std::string_view& title);

// Reference definitions at the start of a paragraph's content: returns how many bytes of
// whole lines they take (0 when none), and records them.
std::size_t parse_reference_definitions(Shared& shared, std::string_view content);

}  // namespace quarnel::markdown::detail

namespace quarnel::markdown::detail {
// Raw HTML scanners (CommonMark's open tag, closing tag); bytes matched from `pos` (at '<').
std::size_t scan_open_tag(std::string_view s, std::size_t pos);
std::size_t scan_closing_tag(std::string_view s, std::size_t pos);
}  // namespace quarnel::markdown::detail
