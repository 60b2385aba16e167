#pragma once
// Content tabs: runs of `=== "Title"` headers, each followed by its content indented four
// spaces, shown as a group of tabs.
//
// Two steps. Before the parse, the line pass rewrites the text line for line (never adding
// or removing a line): each header becomes the tab marker comment, each tab's content loses
// one level of indentation, and the blank line after a group becomes the group end marker.
// After the parse, the tree pass finds the markers by document line and wraps each group's
// blocks in named container nodes "qnv-tabs" and "qnv-tab" (or "qnv-tab selected").

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/markdown/node.hpp"
#include "quarnel/markdown/parser.hpp"
#include "quarnel/structure/dialect.hpp"
#include "quarnel/lines/lines.hpp"

namespace quarnel::tabs {

// Written at the start of the line they replace, followed by that line's own ending.
inline constexpr std::string_view kTabMarker = "<!--qnv-tab-->";
inline constexpr std::string_view kGroupEndMarker = "<!--qnv-tabs-->";

// Nested tabs and boxes deeper than this stay as written.
inline constexpr int kMaxDepth = 16;

struct Header {
  std::string_view title;        // between the quotes; may be empty
  bool selected = false;         // "+": the tab shown first
  bool new_group = false;        // "!": starts a new group
  std::size_t title_offset = 0;  // byte offset of the title within the line
};

// The header of a tab, from a line without its ending; none when the line is no header.
std::optional<Header> header(std::string_view line);

// One tab found by the line pass. Lines and columns are the document's, from 1.
struct Member {
  std::string title;
  std::string header_text;  // the header line as written, without its ending
  std::size_t header_line = 0;
  std::size_t title_column = 0;
  std::size_t end_line = 0;  // last content line; the header line when there is none
  bool selected = false;
};

struct Group {
  std::optional<std::size_t> closed;  // line of the group end marker
  std::vector<Member> members;        // at least one
  int depth = 0;                      // 0 at top level
};

// A line that looks like a failed attempt at a tab header.
struct Malformed {
  std::size_t line = 0;
  std::size_t column = 0;
  std::string text;  // without its ending
};

struct Scan {
  std::vector<Group> groups;  // in the order completed: inner groups first
  std::vector<Malformed> malformed;
};

// Rewrites `lines` (each with its own ending) whose first line is document line
// `first_line` and which start at document column `column`. One output line per input
// line, each with its input line's ending; what was found is appended to `scan`.
std::vector<std::string> rewrite_lines(std::span<const std::string_view> lines,
                                       std::size_t first_line, std::size_t column, int depth,
                                       Scan& scan);

// Author-written raw HTML never yields an element of the program's own "qnv-" vocabulary:
// the "<" of every such opening or closing tag in raw HTML nodes becomes "&lt;".
void escape_raw_markers(markdown::Arena& arena, markdown::Node* root);
// Whether the text writes such a tag at all: raw HTML nodes hold pieces of the text they
// were parsed from, so without one there is nothing to escape.
bool writes_raw_markers(std::string_view text);

enum class Kind { Tab, SelectedTab, TabGroup };

// The kind of a named container node the tree pass made; none for every other node.
std::optional<Kind> kind(const markdown::Node* node);

// The tree pass: turns the groups of the line pass into tab groups of the tree parsed from
// the rewritten text, and shows the headers of groups it cannot build as text. Titles are
// parsed with `label_options` (the parse's own settings). Problems are appended.
void build(markdown::Arena& arena, markdown::Node* root, std::span<const Group> groups,
           std::vector<structure::dialect::Problem>& problems,
           const markdown::Options& label_options);

// The problem of a line the line pass found malformed.
structure::dialect::Problem malformed_problem(const Malformed& record);

// The problem of a tab header written inside a list item: `text` is the line from the
// paragraph's start column on.
structure::dialect::Problem list_item_problem(std::string_view text, std::size_t line,
                                              std::size_t column);

}  // namespace quarnel::tabs
