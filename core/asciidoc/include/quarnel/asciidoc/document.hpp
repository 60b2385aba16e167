#pragma once
// What the AsciiDoc parser gives its readers: a document header and a tree of blocks and
// inline nodes, each with the source text it covers. Plain data; every view points into
// text the document owns (or, for a borrowing parse, the caller's text), so a document may
// be moved freely.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/asciidoc/tree_memory.hpp"

namespace quarnel::asciidoc {

// The text a block or inline covers, where it starts (line and column from 1, columns in
// characters). The text views into the owning document.
struct Location {
  std::string_view text;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

// The bracketed list before a block, or of a macro: positional values (the first is the
// style) and named ones, as written after attribute references are replaced.
struct AttributeList {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> named;
  bool present = false;  // a list was written, even an empty one

  // Position counted from 1.
  const std::string* at(std::size_t position) const {
    return position >= 1 && position <= positional.size() ? &positional[position - 1] : nullptr;
  }
  const std::string* get(std::string_view name) const {
    for (auto it = named.rbegin(); it != named.rend(); ++it)
      if (it->first == name) return &it->second;
    return nullptr;
  }
  bool has_option(std::string_view option) const;
};

enum class InlineKind : std::uint8_t {
  Text,         // `text`
  Replacement,  // a special character or a replacement: `text` is one character or a reference
  Passthrough,  // `text` is HTML
  Styled,       // `style` says which; `children`
  Link,         // a link or (with `xref`) a cross reference; `target`, `children`
  Image,        // `target`, `alt`
  Footnote,     // `id` (may be empty), `children`
  Anchor,       // `id`
  UiMacro,      // keyboard, button or menu: `text` is the rendered HTML
  IndexTerm,    // `text` is the rendered HTML, empty for a concealed term
  Callout,      // `text` is the number
  Stem,         // `text` is the formula
  LineBreak,
};

enum class Style : std::uint8_t {
  None,
  Strong,
  Emphasis,
  Monospace,
  DoubleQuotes,
  SingleQuotes,
  Mark,
  Superscript,
  Subscript,
  Span,
};

// What links, images, footnotes and anchors name. Held by the document beside the nodes,
// since most nodes are text and name nothing.
struct InlineRefs {
  std::string_view target;
  std::string_view alt;
  std::string_view id;
};

struct Inline;
// The tree's vectors are allocated as the parse makes them (tree_memory.hpp).
using Inlines = std::vector<Inline, memory::Allocator<Inline>>;

// Every text member views into the document's texts or is a constant: a document holds
// hundreds of thousands of inline nodes, and views move and free as plain bytes.
struct Inline {
  InlineKind kind = InlineKind::Text;
  Style style = Style::None;
  bool xref = false;
  // Where the text of `location` ends, when the parser recorded it (0 when not): the column
  // of its last character, on its first line, where every node with a recorded end ends.
  // Line feeds and carriage returns at the end of the text are not counted. Held in what
  // would be the padding before `location`.
  std::uint32_t end_column = 0;
  Location location;
  std::string_view text;
  InlineRefs* refs = nullptr;  // the document's, or none
  Inlines children;

  std::string_view target() const { return refs ? refs->target : std::string_view(); }
  std::string_view alt() const { return refs ? refs->alt : std::string_view(); }
  std::string_view id() const { return refs ? refs->id : std::string_view(); }
};

enum class BlockKind : std::uint8_t {
  Paragraph,       // `inlines`; `verbatim` with `source` for a literal or source paragraph
  Media,           // `media`, `target`
  Section,         // `level`, `title_location`, `children`; `discrete` for a heading alone
  List,            // `list`; `children` are list items
  Definitions,     // `children` are list items with `marker`
  ListItem,        // `task`; `children`; `marker` for a definition term
  Raw,             // listing, literal, passthrough or comment: `source`
  Compound,        // example, open or sidebar: `children`
  Admonition,      // `name`; `inlines` (paragraph form) or `children`
  Quote,           // quote or verse: `inlines` and/or `children`, `attribution`
  Table,           // `table`
  Preamble,        // `children`
  Break,           // `page` for a page break
  AttributeEntry,  // `name`, `source` is the value (also the table-of-contents macro, `toc`)
};

enum class ListKind : std::uint8_t { Unordered, Ordered, Callout };
enum class MediaKind : std::uint8_t { Image, Video, Audio };
enum class Task : std::uint8_t { None, Open, Done };
enum class HAlign : std::uint8_t { Left, Center, Right };

struct Block;
using Blocks = std::vector<Block, memory::Allocator<Block>>;

struct Cell {
  Location location;        // from the cell's specifier, if any, to the end of its text
  Inlines inlines;          // for any cell but an AsciiDoc one
  std::string_view source;  // the cell's text as written
  bool asciidoc = false;    // an "a" cell: its content is blocks, given as source text
  char style = 0;           // the cell's style letter, 0 for the column's
  std::uint32_t colspan = 1;
  std::uint32_t rowspan = 1;
  std::optional<HAlign> halign;
};

struct Row {
  std::vector<Cell> cells;
};

struct Column {
  HAlign halign = HAlign::Left;
  char style = 0;
  std::uint32_t width = 1;
};

struct Table {
  std::vector<Column> columns;
  std::optional<Row> header;
  std::vector<Row> body;
  std::optional<Row> footer;
};

// What few blocks have: held beside the block, so that the blocks a document has most of
// (paragraphs and list items) stay small and cheap to move.
struct BlockDetails {
  // Any block, when given.
  std::optional<std::string> id;
  AttributeList attributes;

  // Sections.
  Location title_location;

  // Lists and their items.
  std::optional<std::int64_t> start;
  std::optional<Inlines> marker;  // a definition item's term
  Location marker_location;

  // Media, admonitions, quotes, breaks, entries.
  std::string target;
  std::string name;         // admonition name in lower case ("note", ...), entry name
  std::string attribution;  // HTML, empty for none
};

struct Block {
  BlockKind kind = BlockKind::Paragraph;
  // The one-byte members come together so that a block, of which a document has one per
  // list item and paragraph, holds no padding between them.
  bool verbatim = false;  // with `source`, for a literal or source paragraph
  bool discrete = false;  // sections
  ListKind list = ListKind::Unordered;
  Task task = Task::None;
  MediaKind media = MediaKind::Image;
  bool page = false;
  bool toc = false;
  std::uint32_t level = 0;  // sections
  // Where the text of `location` ends, when the parser recorded it (end_line is then not 0):
  // the line of its last character and, on the first line, that character's column, on a
  // later line its count of characters from the line's start. Line feeds and carriage
  // returns at the end of the text are not counted.
  std::uint32_t end_line = 0;
  std::uint32_t end_column = 0;

  Location location;
  // The texts view into the document's texts, or are constants.
  std::string_view title;    // HTML; empty for none
  std::string_view style;    // the declared style (first positional attribute's style part)
  std::string_view context;  // the raw context: "paragraph", "listing", "literal", "pass", ...
  Blocks children;

  Inlines inlines;
  std::string_view source;  // verbatim text (raw blocks, literal paragraphs, entry values)

  std::unique_ptr<Table> table;

  // The block's details, empty ones when it has none.
  const BlockDetails& details() const {
    static const BlockDetails none;
    return details_ ? *details_ : none;
  }
  // The details to fill in, made on first use.
  BlockDetails& own_details() {
    if (!details_) details_.reset(memory::make<BlockDetails>());
    return *details_;
  }

  // The block's id and attribute list, which few blocks have (details).
  const std::optional<std::string>& id() const { return details().id; }
  const AttributeList& attributes() const { return details().attributes; }
  AttributeList& own_attributes() { return own_details().attributes; }
  void set_id(std::optional<std::string> id) {
    if (id || details_) own_details().id = std::move(id);
  }
  void set_attributes(AttributeList list) {
    if (list.present || !list.positional.empty() || !list.named.empty() || details_)
      own_details().attributes = std::move(list);
  }

  // Frees what the block holds (children, inlines, table and details) and keeps its plain
  // members: a reader done with a block frees it so, without building an empty one to
  // move over it.
  void release() noexcept {
    Blocks().swap(children);
    Inlines().swap(inlines);
    table.reset();
    details_.reset();
  }

  Block() = default;
  Block(Block&&) noexcept = default;
  Block& operator=(Block&&) noexcept = default;

 private:
  std::unique_ptr<BlockDetails, memory::Delete<BlockDetails>> details_;
};

struct Header {
  std::string title;  // HTML; empty when there is none
  std::optional<Location> title_location;
  std::vector<std::string> authors;
  std::string revision;
};

struct Document {
  Header header;
  Blocks blocks;
  // The document attributes in force at the end of the header and of the body.
  std::vector<std::pair<std::string, std::string>> attributes;

  // The source text the locations view into: the repaired source, first of `texts`, or
  // the caller's own text when it needed no repair and the parse was told to borrow it.
  std::string_view source;
  // The offsets of the line feeds in `source`, in order; none for a source of 4 GB or more.
  std::vector<std::uint32_t> line_feeds;
  // Owned texts the locations view into: the repaired source and built contents.
  std::vector<std::unique_ptr<std::string>> texts;
  // What the inline nodes name; a deque, so that each stays where a node points to it.
  std::deque<InlineRefs> inline_refs;
};

}  // namespace quarnel::asciidoc
