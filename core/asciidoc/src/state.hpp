#pragma once
// The state of one parse: the lines, the document attributes, the counters and the budget
// of text that attribute references may still add.

#include <cstddef>
#include <cstdint>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quarnel/asciidoc/document.hpp"
#include "quarnel/util/siphash.hpp"

namespace quarnel::asciidoc::detail {

struct Line {
  std::string_view text;  // without its line feed
  std::uint32_t number = 0;
};

// Where one line of a built content text came from. Each segment but the first starts
// right after a line feed of the content.
struct Segment {
  std::size_t offset = 0;  // in the content
  std::uint32_t line = 0;
  std::uint32_t column = 0;  // of the segment's first character
};

// What the lines before a block said of it.
struct Meta {
  std::string_view title;
  AttributeList attributes;
  std::optional<std::string> id;
  bool any = false;
  std::string style() const;
};

// Where a block stands: what ends it and what may start inside it.
struct Context {
  std::size_t end = 0;     // the line index where the enclosing block's content ends
  int section_level = -1;  // the enclosing section's level; -1 outside sections
  bool sections = false;   // section titles start sections (top level only)
  bool in_list = false;    // list markers end paragraphs
  unsigned depth = 0;
};

// The preprocessor's conditionals (ifdef, ifndef, ifeval, endif), read as the lines are
// split, with the attributes the lines before have set.
struct Conditionals {
  std::vector<bool> open;    // each open conditional, whether its lines are kept
  std::size_t on_count = 0;  // how many of them keep their lines
  std::set<std::string, std::less<>> defined{"backend-html5", "basebackend-html",
                                             "safe-mode-secure", "doctype-article", "embedded"};
  // Whether `line` stays, and as what (a one-line conditional stays as its content).
  bool keep(std::string_view line, std::string_view& kept) {
    // Only a directive ("ifdef::", "endif::", ...) or an attribute entry concerns this.
    if (line.empty() || (line[0] != 'i' && line[0] != 'e' && line[0] != ':')) return all_kept;
    const bool stays = keep_directive(line, kept);
    all_kept = open.size() == on_count;
    return stays;
  }

 private:
  bool keep_directive(std::string_view line, std::string_view& kept);
  // Whether every open conditional keeps its lines, as of the last directive: asked of
  // every line, and changed only by the few directives.
  bool all_kept = true;
};

// Vectors that the nested calls of a recursive walk gather their results in, one per call
// in progress and kept for the whole parse: the results then move once into a vector of
// their exact size, so the tree holds no spare capacity and is not copied as it grows.
template <class T>
struct Gathering {
  // Each level on its own, so that it stays put while deeper ones are added; a vector of
  // them, since a deque's look-up costs a division, and a walk enters a level per call.
  std::vector<std::unique_ptr<std::vector<T>>> levels;
  std::size_t nest = 0;

  std::vector<T>& enter() {
    if (nest == levels.size()) levels.push_back(std::make_unique<std::vector<T>>());
    return *levels[nest++];
  }
  // Moves what `level` gathered to the end of `out`, and leaves the level.
  template <class Out>
  void leave(std::vector<T>& level, Out& out) {
    out.reserve(out.size() + level.size());
    for (T& x : level) out.push_back(std::move(x));
    level.clear();
    --nest;
  }
};

// The blocks the calls of the walk gather before they move into the tree: the parser's
// vectors for the whole parse (Gathering), not the tree's.
using Gathered = std::vector<Block>;

class Parser {
 public:
  // With `borrow`, a source that needs no repair is viewed, not copied.
  Parser(std::string_view source, bool borrow);
  Document run();

  // Blocks (blocks.cpp).
  void parse_blocks(std::size_t& i, const Context& cx, Blocks& out);
  void parse_blocks_into(std::size_t& i, const Context& cx, Gathered& out);
  // One block at line i (after blank lines and metadata); false when nothing starts there.
  bool parse_block(std::size_t& i, const Context& cx, Meta& meta, Gathered& out);
  bool read_meta(std::size_t& i, Meta& meta);
  bool section_at(std::size_t i, const Context& cx, std::uint32_t& level, std::size_t& at,
                  bool& two_lines);
  void paragraph(std::size_t& i, const Context& cx, Meta& meta, Gathered& out, bool literal);

  // Lists (lists.cpp).
  bool list_marker(std::string_view line, std::string& signature, std::size_t& text_at) const;
  bool read_list_marker(std::string_view line, std::string& signature, std::size_t& text_at) const;
  void parse_list(std::size_t& i, const Context& cx, Meta& meta, Gathered& out,
                  std::vector<std::string>& open);

  // Tables (tables.cpp).
  void parse_table(std::size_t& i, std::size_t close, const Context& cx, Meta& meta, Gathered& out,
                   char separator_hint);

  // Attributes (attributes.cpp).
  AttributeList attribute_list(std::string_view inside);
  bool attribute_entry(std::size_t& i, std::string& name, std::string& value, bool& unset);
  void set_attribute(const std::string& name, std::string value, bool unset);
  // The value of a reference `{inside}`, or none to leave it as written; counters change.
  std::optional<std::string> reference(std::string_view inside);
  // Attribute references replaced, within the expansion budget.
  std::string substitute(std::string_view s);

  // Inlines (inlines.cpp): `content` must outlive the document (it is one of its texts).
  Inlines inlines(std::string_view content, const std::vector<Segment>& segments);
  // A content text made from lines: each line trimmed at its end and, with `dedent`, the
  // given number of leading characters removed.
  std::string_view content(std::size_t first, std::size_t last, std::vector<Segment>& segments,
                           std::size_t from_byte, std::size_t dedent, bool strip_leading);
  Inlines inline_text(std::string_view text, std::uint32_t line, std::uint32_t column);
  std::string title_html(std::string_view title, std::uint32_t line, std::uint32_t column);

  // Locations.
  Location span(std::size_t first, std::size_t last, std::size_t from_byte = 0) const;
  // The block's location that span gives, and where its text ends when the lines tell it.
  void place(Block& b, std::size_t first, std::size_t last, std::size_t from_byte = 0) const;
  std::uint32_t column_at(std::size_t line, std::size_t byte) const;
  std::string_view keep(std::string text);
  // What `node` names, made on first use.
  InlineRefs& refs_of(Inline& node) {
    if (node.refs == nullptr) node.refs = &doc.inline_refs.emplace_back();
    return *node.refs;
  }
  // The same, for a text that is often empty: an empty one is kept as no text at all.
  std::string_view keep_some(std::string text) {
    return text.empty() ? std::string_view() : keep(std::move(text));
  }

  // A free id for a section of that title, counted as used from now on.
  std::string section_id(std::string_view title_html);

  std::string_view src;
  std::vector<Line> lines;
  Document doc;
  std::map<std::string, std::string, std::less<>> attributes;
  std::uint64_t attributes_version = 0;  // how many times `attributes` changed
  // What `attributes` said of section ids when it was at `version`.
  struct IdSettings {
    std::uint64_t version = UINT64_MAX;
    bool off = false;
    std::string prefix;
    std::string separator;
  };
  IdSettings id_settings;
  std::map<std::string, std::string, std::less<>> counters;
  // Ids taken, and the next number to try for each generated one: only ever added to and
  // asked of, never walked in order, and a document has a section every few lines. The
  // document chooses the names: the hash is keyed, so that no document can collide them.
  std::unordered_set<std::string, util::siphash::KeyedHash, std::equal_to<>> ids;
  std::unordered_map<std::string, std::uint32_t, util::siphash::KeyedHash, std::equal_to<>>
      next_number;
  std::size_t budget = 0;  // bytes attribute references may still add
  Gathering<Block> block_levels;
  // The last column counted (column_at): its line index, byte in the line and column.
  struct ColumnCount {
    std::size_t line = SIZE_MAX;
    std::size_t byte = 0;
    std::uint32_t column = 1;
  };
  mutable ColumnCount column_cache;
  // The last lines read for a list marker: a list asks of each of its lines several times
  // (does it end the text, start an item, open a nested list), once at every level.
  struct MarkerRead {
    const char* line = nullptr;
    std::size_t size = 0;
    bool found = false;
    std::string signature;
    std::size_t text_at = 0;
  };
  mutable std::array<MarkerRead, 2> marker_reads;
  mutable std::size_t next_marker_read = 0;
  Gathering<Inline> inline_levels;
  // The segments of the content being read, kept for the next one: a document has a content
  // per paragraph, list item and table cell, and each read needs them only while it runs.
  std::vector<Segment> segment_buffer;
  // The pieces of lines a content is made of (content), kept for the next one likewise.
  struct Piece {
    std::string_view text;
    std::size_t skip = 0;  // bytes of the line before the piece
  };
  std::vector<Piece> piece_buffer;
  std::vector<Segment>& fresh_segments() {
    segment_buffer.clear();
    return segment_buffer;
  }
};

// Delimiter lines: the block kind a line opens, or none.
enum class Delimiter : std::uint8_t {
  None,
  Listing,
  Literal,
  Example,
  Sidebar,
  Quote,
  Open,
  Pass,
  Comment,
  Table,
  Fence
};
Delimiter delimiter(std::string_view line, char& table_separator);

}  // namespace quarnel::asciidoc::detail
