#pragma once
// The road from a document's text to the parse tree every later stage reads: the line
// passes, the CommonMark/GFM parse and the tree passes, in a fixed order.

#include <cstdint>
#include <string_view>
#include <vector>

#include "quarnel/markdown/node.hpp"
#include "quarnel/markdown/parser.hpp"
#include "quarnel/render/records.hpp"
#include "quarnel/util/format.hpp"

namespace quarnel::render::parse {

// Parses the text in its format; the problems the passes find are dropped. Never fails.
markdown::Node* parse_as(markdown::Arena& arena, std::string_view text, util::format::Format format,
                         const structure::dialect::Dialect& dialect);

// The Markdown road; problems are appended to `problems` in the order found.
markdown::Node* parse_reporting(markdown::Arena& arena, std::string_view text,
                                const structure::dialect::Dialect& dialect,
                                std::vector<structure::dialect::Problem>& problems);

// The parser settings of every render (description lists off; the parse decides).
markdown::Options options();

// Lines whose first byte after leading spaces, tabs and ">" is ":" or "~" followed by a
// space or a tab. Past 2000 the parse leaves description lists off.
std::uint64_t definition_markers(std::string_view text);
inline constexpr std::uint64_t kMaxDefinitionMarkers = 2000;

// Whether the word "markdown" stands in `text`, in any case (as in a markdown="1"
// attribute): the Markdown-in-HTML steps have nothing to do in a text without it.
bool mentions_markdown(std::string_view text);

// The lines of a text without their breaks (LF, CR LF or a lone CR); a last piece is a
// line only when it is not empty.
std::vector<std::string_view> source_lines(std::string_view text);

// Unwraps containers deeper than 16 levels and inline elements inside 32 others, so
// every later walk is bounded; their content moves to where they stood.
void cap_nesting(markdown::Node* root);
inline constexpr unsigned kMaxContainerDepth = 16;
inline constexpr unsigned kMaxInlineDepth = 32;

}  // namespace quarnel::render::parse

namespace quarnel::render::markers {

// Value rules of the sanitiser's marker attributes.
inline bool any(std::string_view) { return true; }
inline bool empty(std::string_view value) { return value.empty(); }

}  // namespace quarnel::render::markers
