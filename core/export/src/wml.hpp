#pragma once
// A small WordprocessingML model: what the Word export writes and nothing more. Serialised
// by hand, because no library on the platform writes it, and in the child order the schema
// fixes (Word refuses a package whose property elements stand out of order, while most
// other readers accept it, so nothing downstream would catch a slip).
//
// Every text held here is already cleaned of characters XML cannot carry; the serialiser
// escapes it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarnel::exports::docx::wml {

struct Fonts {
  std::string name;  // the same face in the ASCII, high-ANSI, East Asian and complex slots
  friend bool operator==(const Fonts&, const Fonts&) = default;
};

struct RunProps {
  std::optional<std::string> style;  // character style id
  std::optional<Fonts> fonts;
  bool bold = false;
  bool italic = false;
  bool strike = false;
  bool no_proof = false;
  std::optional<std::string> color;    // six hexadecimal digits
  std::optional<unsigned> size;        // half-points, both sz and szCs
  std::optional<std::string> shading;  // fill colour, pattern clear
  bool underline = false;
  bool superscript = false;
  friend bool operator==(const RunProps&, const RunProps&) = default;
};

// A picture as it stands in a run. The serialiser gives it its drawing id.
struct Picture {
  std::size_t media = 0;  // index into Document::media
  std::uint64_t cx = 0;   // EMU
  std::uint64_t cy = 0;
  std::string description;
  friend bool operator==(const Picture&, const Picture&) = default;
};

struct Text {
  std::string text;
  friend bool operator==(const Text&, const Text&) = default;
};
struct Break {
  friend bool operator==(const Break&, const Break&) = default;
};
struct Tab {
  friend bool operator==(const Tab&, const Tab&) = default;
};
struct Field {
  enum class Kind { Page, NumPages };
  Kind kind = Kind::Page;
  friend bool operator==(const Field&, const Field&) = default;
};
struct FootnoteReference {
  std::size_t note = 0;  // index into Document::footnotes
  friend bool operator==(const FootnoteReference&, const FootnoteReference&) = default;
};
// The mark that opens a footnote's own text.
struct FootnoteMark {
  friend bool operator==(const FootnoteMark&, const FootnoteMark&) = default;
};
// Raw, already well-formed run content (the watermark's VML).
struct RawXml {
  std::string xml;
  friend bool operator==(const RawXml&, const RawXml&) = default;
};

using RunItem =
    std::variant<Text, Break, Tab, Field, FootnoteReference, FootnoteMark, Picture, RawXml>;

struct Run {
  RunProps props;
  std::vector<RunItem> items;
  friend bool operator==(const Run&, const Run&) = default;
};

struct Hyperlink {
  std::optional<std::string> url;     // external target
  std::optional<std::string> anchor;  // bookmark name
  std::vector<Run> runs;
  friend bool operator==(const Hyperlink&, const Hyperlink&) = default;
};
struct BookmarkStart {
  std::uint32_t id = 0;
  std::string name;
  friend bool operator==(const BookmarkStart&, const BookmarkStart&) = default;
};
struct BookmarkEnd {
  std::uint32_t id = 0;
  friend bool operator==(const BookmarkEnd&, const BookmarkEnd&) = default;
};

using ParagraphChild = std::variant<Run, Hyperlink, BookmarkStart, BookmarkEnd>;

enum class Justify { Left, Center, Right, Both };

struct NumberingRef {
  unsigned id = 0;
  unsigned level = 0;
  friend bool operator==(const NumberingRef&, const NumberingRef&) = default;
};

struct ParagraphProps {
  std::optional<std::string> style;
  bool keep_next = false;
  std::optional<NumberingRef> numbering;
  std::vector<std::pair<bool, unsigned>> tabs;  // (right rather than center, position)
  std::optional<unsigned> spacing_before, spacing_after, spacing_line;
  std::optional<std::int32_t> indent_left;
  std::optional<unsigned> hanging;
  std::optional<Justify> justify;
  std::optional<unsigned> outline_level;
  friend bool operator==(const ParagraphProps&, const ParagraphProps&) = default;
};

struct Paragraph {
  ParagraphProps props;
  std::vector<ParagraphChild> children;
  friend bool operator==(const Paragraph&, const Paragraph&) = default;
};

struct Cell {
  std::vector<Paragraph> paragraphs;  // never empty when serialised
};
struct Row {
  std::vector<Cell> cells;
  bool header = false;  // repeats at the top of every page and never splits
};
struct Table {
  std::size_t columns = 1;
  std::vector<Row> rows;
};

using Block = std::variant<Paragraph, Table>;

struct Style {
  enum class Type { Paragraph, Character };
  Type type = Type::Paragraph;
  std::string id;
  std::string name;
  std::optional<std::string> based_on;
  ParagraphProps paragraph;
  RunProps run;
};

struct Level {
  std::string format;  // "bullet", "decimal", ...
  std::string text;    // "%1." or the bullet
  unsigned start = 1;
  unsigned left = 0;
  unsigned hanging = 0;
};
struct AbstractNumbering {
  unsigned id = 0;
  std::vector<Level> levels;
};
struct Numbering {
  unsigned id = 0;
  unsigned abstract = 0;
  std::optional<std::uint64_t> start_override;  // level 0
};

struct Footnote {
  std::vector<Paragraph> paragraphs;
};

struct Media {
  std::string png;
};

struct Section {
  unsigned width = 12240, height = 15840;  // twips
  unsigned top = 1360, left = 1303, bottom = 1474, right = 1303, header = 680, footer = 680;
};

struct Properties {
  std::string title;
  std::optional<std::string> creator;
  std::vector<std::string> keywords;                        // joined by ", "
  std::optional<std::string> date;                          // "YYYY-MM-DDT00:00:00Z"
  std::vector<std::pair<std::string, std::string>> custom;  // written in this order
};

struct Document {
  std::vector<Block> body;
  Section section;
  std::string default_font;
  unsigned default_size = 22;
  std::vector<Style> styles;
  std::vector<AbstractNumbering> abstract_numberings;
  std::vector<Numbering> numberings;
  std::vector<Footnote> footnotes;
  std::vector<Media> media;
  std::optional<std::vector<Paragraph>> header;
  std::optional<std::vector<Paragraph>> footer;
  bool header_needs_vml = false;  // the watermark's shape namespaces
  Properties properties;
};

// One part of the package: its name in the archive and its bytes.
struct Part {
  std::string name;
  std::string bytes;
};

// Every part of the package, in archive order, directories included (empty bytes, a name
// ending in "/").
std::vector<Part> serialise(const Document& document);

}  // namespace quarnel::exports::docx::wml
