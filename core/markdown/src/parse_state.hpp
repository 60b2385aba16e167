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

// Marks a leaf as waiting for its inlines: its literal holds the raw content for now.
inline void set_pending(Node* n, std::string_view content, const LineStart* lines,
                        std::uint32_t count) {
  n->literal = content;
  n->pending_.lines = lines;
  n->pending_.line_count = count;
  if (count == 1) {
    static_assert(sizeof(LineStart) == sizeof(n->pending_.one_line));
    std::memcpy(n->pending_.one_line, lines, sizeof(LineStart));
    n->pending_.lines = n->pending_.one_line;
  }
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
