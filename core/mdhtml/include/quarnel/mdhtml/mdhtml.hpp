#pragma once
// Markdown inside HTML: a div or section opening tag that carries the attribute "markdown"
// has its content parsed as Markdown and wrapped in a container (plain, grid or cards).
//
// Three steps around the parse: the line pass swaps each paired opening and closing line
// for a comment marker (line for line, so every line number stays the author's); the tree
// pass cuts raw HTML blocks that swallowed a marker and parses the Markdown inside them;
// the assembly wraps what lies between two markers in a container and shows every tag it
// could not pair as the text the author wrote.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarnel/markdown/node.hpp"
#include "quarnel/markdown/parser.hpp"
#include "quarnel/structure/dialect.hpp"

namespace quarnel::mdhtml {

// The elements that can carry Markdown.
struct Tag {
  enum Name : std::uint8_t { Div, Section };
  Name name = Div;

  // ASCII-case-insensitive: "DIV" and "Section" are tags too.
  static std::optional<Tag> of(std::string_view element);
  friend bool operator==(Tag, Tag) = default;
};

enum class Layout : std::uint8_t { Plain = 0, Grid = 1, Cards = 2 };

inline constexpr std::string_view kStartMarker = "<!--qnv-md-->";
inline constexpr std::string_view kEndMarker = "<!--qnv-md-end-->";
// Regions and admonition bodies nested deeper than this stay raw HTML.
inline constexpr std::size_t kMaxDepth = 16;

struct Opener {
  Tag tag;
  Layout layout = Layout::Plain;
  friend bool operator==(const Opener&, const Opener&) = default;
};

// One paired opener and closer.
struct Region {
  std::string opener;     // the opening line, trimmed
  std::string closer;     // the closing line, trimmed
  std::size_t depth = 0;  // regions and admonition bodies around this one
  std::size_t open_line = 0;
  std::size_t close_line = 0;
  Layout layout = Layout::Plain;
  friend bool operator==(const Region&, const Region&) = default;
};

struct Unclosed {
  std::size_t line = 0;
  std::string opener;  // trimmed
  friend bool operator==(const Unclosed&, const Unclosed&) = default;
};

// What the line pass found, nested invocations included.
struct Found {
  std::vector<Region> regions;  // in the order the openers were rewritten
  std::vector<Unclosed> unclosed;
  bool empty() const { return regions.empty() && unclosed.empty(); }
};

// Document line -> the tag text the author wrote there. Only these lines are markers; a
// marker comment typed on any other line is ordinary text.
using MarkerMap = std::unordered_map<std::size_t, std::string_view>;

// Normalized label -> every definition line (and title line) with that label, each
// followed by "\n", in document order.
using LinkDefinitions = std::map<std::string, std::string, std::less<>>;

// --- The line pass

// Rewrites `lines` (each with its own ending; the last may have none), whose first entry
// is document line `first_line`, at nesting `depth`; appends to `found`. One output line
// per input line.
std::vector<std::string> rewrite_lines(std::span<const std::string_view> lines,
                                       std::size_t first_line, std::size_t depth, Found& found);

// The line pass over a whole document (its lines cut after every line feed, the first
// being line 1): the rewritten text, or none when it found nothing.
std::optional<std::string> rewrite_text(std::string_view text, Found& found);

// Rewrites the body of the admonition whose header is lines[start] and whose last body
// line is lines[end], one indentation level down, into out[start + 1 .. end].
void rewrite_body(std::span<const std::string_view> lines, std::size_t start, std::size_t end,
                  std::size_t first_line, std::size_t depth, Found& found,
                  std::span<std::string> out);

// The line tests, each on a line without its ending.
std::optional<Opener> opener(std::string_view line);
std::optional<Tag> closer(std::string_view line);
// A line that starts a raw-text block (CommonMark HTML block types 1 to 5) which does not
// end on it: the text that ends the block.
std::optional<std::string_view> raw_block_end(std::string_view line);

// --- The tree steps

// The marker map of what the line pass found.
MarkerMap marker_map(const Found& found);

// True when `text`, trimmed, is exactly a marker and `line` is a marker line.
bool marker_line(std::string_view text, std::size_t line, const MarkerMap& markers);

// Splits at Unicode white space, joins the pieces with one space, Unicode-lowercases.
std::string normalized(std::string_view label);

// Cuts raw HTML blocks that swallowed a marker and parses the Markdown between markers as
// fragments with `options` (the document's own). `text` is the text that was parsed.
void split_swallowed(markdown::Arena& arena, markdown::Node* root, const MarkerMap& markers,
                     std::string_view text, const markdown::Options& options);

// Parses one run of lines as a document of its own in `arena`; reference links resolve
// through `definitions`, footnotes show as the text written. Positions count from the
// fragment's first line.
markdown::Node* parse_fragment(markdown::Arena& arena, std::string_view fragment,
                               const markdown::Options& options,
                               const LinkDefinitions& definitions);

// A footnote definition of the text: normalized label, first line and its lines.
struct FootnoteDefinition {
  std::string label;
  std::size_t line = 0;
  std::string text;
};
std::vector<FootnoteDefinition> footnote_definitions(std::string_view text);
// The normalized label of a line (without ending) that starts a footnote definition.
std::optional<std::string> footnote_definition_label(std::string_view line);

// Wraps every region's blocks in its container, innermost first, turns stranded markers
// back into the tags written and appends a problem for each region it could not build.
void build(markdown::Arena& arena, markdown::Node* root, std::span<const Region> regions,
           std::span<const Unclosed> unclosed, const MarkerMap& markers,
           std::vector<structure::dialect::Problem>& problems);

// The problem of an opener never closed by a line of its own.
structure::dialect::Problem unclosed_problem(const Unclosed& unclosed);

// --- The containers

// A detached named container node for a layout (fence length and offset 0).
markdown::Node directive(Layout layout);
std::string_view container_name(Layout layout);
// The layout of a container this feature made; none for every other node.
std::optional<Layout> layout(const markdown::Node* node);

}  // namespace quarnel::mdhtml
